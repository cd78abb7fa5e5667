#include "platform/core/NumberFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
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

std::string FormatCount(std::int64_t value) {
  return std::to_string(value);
}

std::string FormatBool(bool value) {
  return value ? "True" : "False";
}

std::string FormatVector(const glm::vec3& v) {
  return "(" + FormatNumber(v.x) + ", " + FormatNumber(v.y) + ", " + FormatNumber(v.z) + ")";
}

void SetDecimalSeparator(std::string separator) {
  Separator() = std::move(separator);
}

namespace {

bool IsCLocale(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

bool ValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (lead < 0x80)
      length = 1;
    else if ((lead >> 5) == 0x6)
      length = 2;
    else if ((lead >> 4) == 0xE)
      length = 3;
    else if ((lead >> 3) == 0x1E)
      length = 4;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// The radix character of one locale name's LC_NUMERIC data, in UTF-8; empty when the system has no such
// locale or its radix is not UTF-8 (a name whose codeset is another one).
std::string RadixOf(const std::string& name) {
  locale_t locale = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return {};
  std::string radix = nl_langinfo_l(RADIXCHAR, locale);
  freelocale(locale);
  return ValidUtf8(radix) ? radix : std::string();
}

}  // namespace

Result<std::string> DecimalSeparatorOfLocale(const std::string& localeName) {
  using R = Result<std::string>;
  // The C locale writes a full stop, whatever the process's own locale is.
  if (IsCLocale(localeName)) return std::string(".");
  // A name, not a path to locale files: the system would read those too.
  const bool plain = localeName.size() <= 128 &&
                     std::all_of(localeName.begin(), localeName.end(),
                                 [](char c) { return c > 0x20 && c < 0x7f && c != '/' && c != '\\'; });
  if (!plain) return R::Fail("\"" + localeName + "\" is not a locale name");
  std::string radix = RadixOf(localeName);
  if (radix.empty() && localeName.find('.') == std::string::npos) {
    // A name without a codeset (de_CH, sr_RS@latin) may name data in a legacy codeset only: ask for UTF-8.
    std::string utf8 = localeName;
    utf8.insert(std::min(utf8.find('@'), utf8.size()), ".UTF-8");
    radix = RadixOf(utf8);
  }
  if (radix.empty())
    return R::Fail("the locale \"" + localeName +
                   "\" is not known to this system (no LC_NUMERIC data for it)");
  return radix;
}

std::string DecimalSeparatorForLocale(const std::string& localeName) {
  Result<std::string> separator = DecimalSeparatorOfLocale(localeName);
  return separator ? *separator : std::string(".");
}

}  // namespace pw
