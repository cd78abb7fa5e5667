/*
 * Stands in for the double forms of std::from_chars and std::to_chars where libc++ is older than
 * 16. Otherwise the header's inline wrappers are used and this compiles to nothing.
 */
#include "platform/core/CharConv.h"

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 160000
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pw {

std::from_chars_result FromChars(const char* first, const char* last, double& value) {
  // What from_chars reads and strtod would also take: no leading space, no plus sign, no hexadecimal.
  const char* digits = first != last && *first == '-' ? first + 1 : first;
  if (first == last || *first == ' ' || *first == '\t' || *first == '\n' || *first == '\r' || *first == '+' ||
      (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')))
    return {first, std::errc::invalid_argument};
  // strtod needs a terminated string, which the range need not be.
  const std::string text(first, last);
  char* end = nullptr;
  // strtod sets errno only on failure, so an old ERANGE must be cleared first.
  errno = 0;
  const double parsed = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  // Carries the offset in the copy back to the caller's range: "1.5x" stops at first + 3.
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
  value = parsed;
  return {stop, std::errc()};
}

std::to_chars_result ToChars(char* first, char* last, double value) {
  char buffer[40];
  int length = 0;
  // 0.1 reads back at one digit, and 17 digits are enough for a double. NaN equals nothing, so it
  // leaves at once.
  for (int precision = 1; precision <= 17; ++precision) {
    length = std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::isnan(value) || std::strtod(buffer, nullptr) == value) break;
  }
  if (length < 0 || length > last - first) return {last, std::errc::value_too_large};
  std::memcpy(first, buffer, static_cast<std::size_t>(length));
  return {first + length, std::errc()};
}

}  // namespace pw
#endif
