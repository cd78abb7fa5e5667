#pragma once
// The one way every number in a log line or a label is written: a 32-bit float with at most 7 significant
// digits, the locale's decimal separator, no grouping, no trailing zeros, a leading minus for negative
// values, and exponent notation only for magnitudes of 10 000 000 or more or below 0.0001 (1.234568E+07,
// 5E-05). The decimal separator is a process-wide setting, taken from the named locale's data, never from the
// C locale of the process.
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "platform/core/Result.h"

namespace pw {

std::string FormatNumber(float value);
std::string FormatNumber(double value) = delete;  // reduce to float explicitly: the format is a float's
std::string FormatCount(std::int64_t value);      // whole numbers: plain decimal
std::string FormatBool(bool value);               // "True" / "False"
std::string FormatVector(const glm::vec3& v);     // "(x, y, z)" in the number format

// "." by default; "," for a decimal-comma locale (16,5).
void SetDecimalSeparator(std::string separator);

// The decimal separator of a locale name, from the system's locale data: the radix character of the named
// locale's LC_NUMERIC category ("de_DE.UTF-8" -> ","; "de_CH", "en_US" -> "."). "C", "POSIX", "C.*" and the
// empty name give "." without asking the system. Fails, saying why, for a locale the system does not know
// (its data is not installed) or a name that is no locale name.
Result<std::string> DecimalSeparatorOfLocale(const std::string& localeName);
// The same, with "." for a locale the system does not know.
std::string DecimalSeparatorForLocale(const std::string& localeName);

}  // namespace pw
