#pragma once
// Tools that turn content roots into other content roots, for authors and for whoever puts a root on a web
// server:
//
//   publish  a root ready for any static host or CDN: every file but the catalog under a name that holds its
//            digest ("m0/arrows.json" becomes "m0/arrows.<20 hex digits>.json"), so it never changes and may
//            be cached for a year; the catalog is the one small file that changes. Publishing again writes
//            only what changed, and keeps the files an older catalog names (a visitor who fetched it still
//            finds them) until --prune-older-than removes those no catalog has named for that long.
//   merge    several roots joined into one: files of the same path must be the same file, an asset key (and a
//            match) may come from one root only, unless both entries are the same. Nothing is written
//            unless the whole joined root is in order, and the result replaces the output folder at once,
//            keeping every file and folder there that no catalog names (SwapInRoot).
//
// Every input root is checked by the content validator first: a root with any problem is not published or
// merged, and the validator's lines say why. An output folder given as a symbolic link is followed: the link
// stays, and the folder it leads to is written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/FolderWriting.h"
#include "platform/assets/Catalog.h"
#include "platform/core/Result.h"

namespace pw {

// The catalog as JSON text, in the documented layout (files, then assets), two-space indented.
std::string CatalogJson(const std::vector<CatalogFile>& files, const std::vector<CatalogAsset>& assets);

// "m0/arrows.json" with digest D: "m0/arrows.<first 20 of D>.json"; a name already holding that digest stays.
std::string ContentAddressedPath(std::string_view path, std::string_view sha256);

// The open file `path` beneath the open root folder rootFd: a path a catalog may name, opened beneath the
// root (no symbolic link leads out of it), a regular file within the content file limit.
Result<Fd> OpenContentFile(int rootFd, const std::string& path);

struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;
};
// The size and SHA-256 of that file, read through.
Result<FileDigest> DigestOfContentFile(int rootFd, const std::string& path);

// The files a record names, as its reader takes them: a hotspot's "audioClip" and the "texture" of each
// sprite
// ("finalCardSprite", "hotspotSprite", "playerImage"), in the record's order. No other text is a file's
// name, however much it looks like one. Fails on a record that is not JSON.
Result<std::vector<std::string>> FilesNamedByRecord(std::string_view json);

// The match ids a catalog defines: every M for which an ArrowsData asset has the key "Marrow" and the label M.
std::vector<std::string> MatchIds(const std::vector<CatalogAsset>& assets);

// The match ids of the local root's catalog.
Result<std::vector<std::string>> MatchIdsOfRoot(const std::string& root);

struct PublishOptions {
  std::string root;  // a local content root
  std::string out;   // the published root (created when absent)
  std::optional<double> pruneOlderThanSeconds;
  double now = 0.0;  // seconds since the epoch; 0: the clock's
};

struct PublishReport {
  std::size_t files = 0;      // files the new catalog names
  std::size_t written = 0;    // of those, written by this run
  std::size_t unchanged = 0;  // already in place with the right content
  std::size_t pruned = 0;     // older files removed
  std::uint64_t bytesWritten = 0;
  std::vector<std::string> notes;  // files the record names that pruning kept, and why
};

// Writes the files first and the catalog last (each through a temporary file and a rename), so that a server
// reading the folder meanwhile offers either the old catalog or the new one, and every file either names.
// Also writes "nginx-pitchwalk.conf" (the caching rules for nginx) and ".pitchwalk-publish.json" (when each
// published file was last named by a catalog; keep it beside the root, do not upload it). Every path beneath
// the output is opened beneath it; the temporary files lie in ".pitchwalk-part-PID/" (upload nothing named
// ".pitchwalk-*"), and what killed publishes left there is removed. The record is outside input: a path in
// it that a catalog could not name refuses the publish, and pruning removes only a regular file whose name
// holds the digest of what it holds.
Result<PublishReport> PublishContent(const PublishOptions& options);

struct MergeOptions {
  std::vector<std::string> roots;  // local content roots; the output may be one of them
  std::string out;
  // A match the later roots bring anew: its assets and the files only they use are taken out of the earlier
  // roots first (an import with --force). Empty: a match in two roots is a conflict.
  std::string replaceMatch;
};

struct MergeReport {
  std::vector<std::string> matches;
  std::size_t assets = 0;
  std::size_t files = 0;
  std::vector<std::string> notes;
};

Result<MergeReport> MergeContent(const MergeOptions& options);

}  // namespace pw
