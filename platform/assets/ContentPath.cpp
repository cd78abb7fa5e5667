#include "platform/assets/ContentPath.h"

#include "platform/core/Printable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace pw {
namespace {

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

unsigned BidiControlAt(std::string_view s);

Result<void> Refuse(std::string_view path, std::string_view reason) {
  // Shown as the log shows outside text, and a bidirectional formatting character as its code point, so that
  // the name reads in the order it has.
  std::string shown;
  for (std::size_t i = 0; i < path.size();) {
    if (const unsigned bidi = BidiControlAt(path.substr(i)); bidi != 0) {
      char code[16];
      std::snprintf(code, sizeof code, "\\u%04x", bidi);
      shown += code;
      i += bidi == 0x061C ? 2 : 3;
      continue;
    }
    std::size_t next = i + 1;
    while (next < path.size() && BidiControlAt(path.substr(next)) == 0) ++next;
    shown += PrintableLine(path.substr(i, next - i));
    i = next;
  }
  return Result<void>::Fail("path \"" + shown + "\" is refused: " + std::string(reason));
}

// A C1 control (U+0080 to U+009F) at the start of s: a terminal obeys it like a C0 control.
bool C1ControlAt(std::string_view s) {
  return s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xC2 &&
         static_cast<unsigned char>(s[1]) <= 0x9F && static_cast<unsigned char>(s[1]) >= 0x80;
}

// The code point of a bidirectional formatting character (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069) at the start of s, else 0: it turns the text around it, so a name that shows as "gnp.exe" may
// end in ".png".
unsigned BidiControlAt(std::string_view s) {
  auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  if (byte(0) == 0xD8 && byte(1) == 0x9C) return 0x061C;
  const unsigned third = byte(2);
  if (byte(0) == 0xE2 && byte(1) == 0x80 &&
      (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE)))
    return 0x2000 + third - 0x80;
  if (byte(0) == 0xE2 && byte(1) == 0x81 && third >= 0xA6 && third <= 0xA9) return 0x2040 + third - 0x80;
  return 0;
}

}  // namespace

Result<void> ValidateContentPath(std::string_view path) {
  if (path.empty()) return Refuse(path, "it is empty");
  if (path.front() == '/') return Refuse(path, "it is absolute; paths are relative to the content root");
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '\0') return Refuse(path, "it contains a NUL byte");
    if (c == '\\') return Refuse(path, "it contains a backslash; use forward slashes");
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return Refuse(path, "it contains a control character");
    if (C1ControlAt(path.substr(i))) return Refuse(path, "it contains a control character");
    if (const unsigned bidi = BidiControlAt(path.substr(i)); bidi != 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", bidi);
      return Refuse(path, std::string("it contains a bidirectional formatting character (") + code +
                              "), which shows the name in another order than it has");
    }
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

std::string WithoutCredentials(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const std::size_t authority = scheme + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", authority), url.size());
  const std::size_t at = url.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(url);
  const std::string_view user = url.substr(authority, at - authority);
  const std::size_t colon = user.find(':');
  const std::string shown =
      colon == std::string_view::npos ? "***" : std::string(user.substr(0, colon)) + ":***";
  return std::string(url.substr(0, authority)) + shown + std::string(url.substr(at));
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
