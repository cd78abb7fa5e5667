#pragma once
// Paths inside a content root. Every path a catalog names (an asset's file, its dependencies, the files list)
// passes ValidateContentPath before anything opens, fetches or caches it, so no catalog can reach a file
// outside its root, locally or in the download cache.
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace pw {

// Succeeds for a relative path of forward-slash separated, non-empty segments that stays inside the root.
// Refused, each with its reason: the empty path, an absolute path ("/x"), a drive or scheme prefix ("C:/x",
// "http://x"), a backslash, a NUL or other control character (C0, DEL, C1), a bidirectional formatting
// character (U+202E and its kin), an empty segment ("a//b", "a/"), a "." or ".."
// segment, and any percent-escape ("%2e%2e", "%2F"): catalog paths are plain names, never URL-encoded.
Result<void> ValidateContentPath(std::string_view path);

// The path with every byte outside the URL-unreserved set (and '/') percent-encoded, for building a URL.
std::string PercentEncodePath(std::string_view path);

// A root's URL as it may be printed: a password in it shown as "***" ("https://user:***@host/pitchwalk"), and
// a user part without a password (often a token) as "***" too. Anything that is not such a URL (a
// directory) comes back as it is.
std::string WithoutCredentials(std::string_view url);

// The extension of the last segment, with its dot, in ASCII lower case: "pack/Photos.PNG" gives ".png".
std::string LowerExtension(std::string_view path);

}  // namespace pw
