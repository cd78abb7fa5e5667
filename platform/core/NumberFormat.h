#pragma once
// The one way every number in a log line or a label is written: a 32-bit float with at most 7 significant
// digits, the locale's decimal separator, no grouping, no trailing zeros, a leading minus for negative values,
// and exponent notation only for magnitudes of 10 000 000 or more or below 0.0001 (1.234568E+07, 5E-05).
// The decimal separator is a process-wide setting, never the C locale of the process.
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

namespace pw {

std::string FormatNumber(float value);
std::string FormatNumber(double value) = delete;  // reduce to float explicitly: the format is a float's
std::string FormatCount(std::int64_t value);       // whole numbers: plain decimal
std::string FormatBool(bool value);                 // "True" / "False"
std::string FormatVector(const glm::vec3& v);       // "(x, y, z)" in the number format

// "." by default; "," for a decimal-comma locale (16,5).
void SetDecimalSeparator(std::string separator);
const std::string& DecimalSeparator();

// Picks the separator a locale name implies ("de_DE.UTF-8" -> ","; "C", "en_US" -> ".").
std::string DecimalSeparatorForLocale(const std::string& localeName);

}  // namespace pw
