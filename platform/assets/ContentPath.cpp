/*
 * Judges and rewrites content paths purely as text, without touching the file system, so it cannot
 * tell whether a path exists or is a symbolic link. Validation scans single bytes first and then
 * whole segments, and stops at the first reason to refuse.
 */
#include "platform/assets/ContentPath.h"

#include <cctype>

namespace pw {
namespace {

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Bytes below 0x20 are written as \x and two hex digits, so a newline shows as \x0a and cannot
// break the error line.
Result<void> Refuse(std::string_view path, std::string_view reason) {
  std::string shown;
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20) {
      static const char* kHex = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      shown += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      shown += c;
    }
  }
  return Result<void>::Fail("path \"" + shown + "\" is refused: " + std::string(reason));
}

}  // namespace

Result<void> ValidateContentPath(std::string_view path) {
  if (path.empty()) return Refuse(path, "it is empty");
  if (path.front() == '/') return Refuse(path, "it is absolute; paths are relative to the content root");
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    // Tested ahead of the control characters, which would otherwise claim it with a less exact
    // reason.
    if (c == '\0') return Refuse(path, "it contains a NUL byte");
    if (c == '\\') return Refuse(path, "it contains a backslash; use forward slashes");
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return Refuse(path, "it contains a control character");
    // Only a percent sign followed by two hex digits is refused: "50%ab" fails, "100%" passes.
    if (c == '%' && i + 2 < path.size() && IsHex(path[i + 1]) && IsHex(path[i + 2])) {
      return Refuse(path, "it contains a percent-escape; write names plainly");
    }
  }
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t end = path.find('/', start);
    std::string_view segment =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Must come before segment.back() below, which is undefined on an empty view. For "a/" the
    // second round starts at 2, the path's length, and finds the empty segment here.
    if (segment.empty()) return Refuse(path, "it has an empty segment");
    if (segment == ".") return Refuse(path, "it has a '.' segment");
    if (segment == "..") return Refuse(path, "it has a '..' segment, which would leave the content root");
    if (first && segment.back() == ':') return Refuse(path, "it starts with a drive or scheme prefix");
    first = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {};
}

// Works byte by byte, so a space becomes %20 and a two-byte UTF-8 letter becomes two escapes. A
// percent sign is encoded too, as %25, so encoding twice changes the result.
std::string PercentEncodePath(std::string_view path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string LowerExtension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".hidden", has no extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace pw
