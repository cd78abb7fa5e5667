#include "platform/core/Printable.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace pw {

std::string PrintableLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto escape = [&out](unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out += buf;
  };
  auto continuation = [&](std::size_t i) {
    return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f)
        escape(c);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence is kept as it is, except the C1 controls (U+0080 to U+009F, such as CSI),
    // which a terminal obeys as readily as the C0 ones; every byte that is not part of a well-formed
    // sequence is shown as \xNN too, since a terminal may read a lone 0x9b as CSI.
    std::size_t length = c >= 0xc2 && c <= 0xdf   ? 2
                         : c >= 0xe0 && c <= 0xef ? 3
                         : c >= 0xf0 && c <= 0xf4 ? 4
                                                  : 0;
    bool wellFormed = length != 0;
    for (std::size_t k = 1; wellFormed && k < length; ++k) wellFormed = continuation(i + k);
    if (wellFormed && length == 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      wellFormed = !(c == 0xe0 && second < 0xa0) && !(c == 0xed && second >= 0xa0);  // overlong, surrogate
    }
    if (wellFormed && length == 4) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      wellFormed =
          !(c == 0xf0 && second < 0x90) && !(c == 0xf4 && second >= 0x90);  // overlong, past U+10FFFF
    }
    if (!wellFormed) {
      escape(c);
      ++i;
      continue;
    }
    const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
    for (std::size_t k = 0; k < length; ++k) {
      if (c1)
        escape(static_cast<unsigned char>(text[i + k]));
      else
        out += text[i + k];
    }
    i += length;
  }
  return out;
}

std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace pw
