#include "entry/LaunchLink.h"

#include <algorithm>
#include <optional>

namespace pw {
namespace {

// Where the value of the query's first parameter named `name` begins (its "=" passed), if there is one. The
// query runs from the first "?" to the first "#" after it; its parameters are split at "&".
std::optional<std::size_t> ParameterValue(std::string_view address, std::string_view name) {
  const std::size_t query = address.find('?');
  if (query == std::string_view::npos) return std::nullopt;
  const std::size_t end = std::min(address.find('#', query), address.size());
  for (std::size_t at = query + 1; at < end;) {
    std::size_t next = address.find('&', at);
    if (next == std::string_view::npos || next > end) next = end;
    const std::string_view piece = address.substr(at, next - at);
    if (piece.size() > name.size() && piece.substr(0, name.size()) == name && piece[name.size()] == '=')
      return at + name.size() + 1;
    at = next + 1;
  }
  return std::nullopt;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded once; a "%" that starts no escape stays as it is.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string LaunchLinkOf(std::string_view address) {
  const auto value = ParameterValue(address, "link");
  if (!value) return std::string(address);
  const std::string_view rest = address.substr(*value);
  const std::string_view first = rest.substr(0, rest.find('&'));
  // Written out, the link brings its own query: everything after "link=" is the link's.
  if (first.find('?') != std::string_view::npos) return std::string(rest);
  return PercentDecoded(first);
}

bool NamesALink(std::string_view address) {
  return ParameterValue(address, "scene").has_value() || ParameterValue(address, "link").has_value();
}

}  // namespace pw
