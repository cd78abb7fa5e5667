#pragma once
// UTF-8 decoding and counting of characters (code points).
#include <cstddef>
#include <string_view>
#include <vector>

namespace pw {

// Decodes UTF-8 into code points; a malformed or truncated sequence becomes U+FFFD, one per bad byte.
std::vector<char32_t> DecodeUtf8(std::string_view text);

// The number of characters (code points) in UTF-8 text, each malformed byte counted as one. A letter and the
// combining marks on it are counted each.
std::size_t CountCharacters(std::string_view utf8);

}  // namespace pw
