#include "platform/core/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pw {
namespace {

std::string& Separator() {
  static std::string separator = ".";
  return separator;
}

void TrimFraction(std::string& digits) {
  auto dot = digits.find('.');
  if (dot == std::string::npos) return;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (!digits.empty() && digits.back() == '.') digits.pop_back();
}

std::string WithSeparator(std::string text) {
  auto dot = text.find('.');
  if (dot != std::string::npos && Separator() != ".") text.replace(dot, 1, Separator());
  return text;
}

}  // namespace

std::string FormatNumber(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0.0f) return "0";  // also -0: it is not a negative value

  // Round to 7 significant digits first; the exponent of the rounded value decides the notation.
  char sci[32];
  std::snprintf(sci, sizeof sci, "%.6e", static_cast<double>(value));
  std::string_view s(sci);
  auto e = s.find('e');
  int exponent = std::atoi(sci + e + 1);

  if (exponent >= 7 || exponent < -4) {
    std::string mantissa(s.substr(0, e));
    TrimFraction(mantissa);
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return WithSeparator(mantissa + exp);
  }
  int decimals = 6 - exponent;
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%.*f", decimals, static_cast<double>(value));
  std::string out(fixed);
  TrimFraction(out);
  return WithSeparator(out);
}

std::string FormatCount(std::int64_t value) { return std::to_string(value); }

std::string FormatBool(bool value) { return value ? "True" : "False"; }

std::string FormatVector(const glm::vec3& v) {
  return "(" + FormatNumber(v.x) + ", " + FormatNumber(v.y) + ", " + FormatNumber(v.z) + ")";
}

void SetDecimalSeparator(std::string separator) { Separator() = std::move(separator); }
const std::string& DecimalSeparator() { return Separator(); }

std::string DecimalSeparatorForLocale(const std::string& localeName) {
  // Languages whose numbers use a decimal comma; everything else writes a full stop.
  static const char* kCommaLanguages[] = {"de", "fr", "es", "it", "nl", "pt", "ru", "pl", "tr", "sv", "da", "nb",
                                          "nn", "fi", "cs", "sk", "hu", "ro", "el", "uk", "id", "vi", "hr", "sl"};
  std::string lang = localeName.substr(0, localeName.find_first_of("_.@-"));
  for (const char* c : kCommaLanguages)
    if (lang == c) return ",";
  return ".";
}

}  // namespace pw
