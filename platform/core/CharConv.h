#pragma once
// Numbers to and from text without the locale: std::from_chars and std::to_chars, also for doubles where the
// standard library has only their integer forms (the libc++ of the web toolchain). There the double forms
// go through strtod and the shortest "%.*g" that reads back the same value, in the "C" locale the program
// keeps for its own text.
#include <charconv>
#include <system_error>

namespace pw {

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 160000
std::from_chars_result FromChars(const char* first, const char* last, double& value);
std::to_chars_result ToChars(char* first, char* last, double value);
#else
inline std::from_chars_result FromChars(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value);
}
inline std::to_chars_result ToChars(char* first, char* last, double value) {
  return std::to_chars(first, last, value);
}
#endif

}  // namespace pw
