/*
 * Pins down the text that numbers, counts, booleans and vectors turn into, and the decimal
 * separator chosen for a locale name. Most tests run a table of inputs and expected texts,
 * printing the input on failure. The separator is state that FormatNumber reads from outside its
 * arguments, so a test that changes it has to put it back. Locale lookup comes in two forms: one
 * returns a result with an error text, the other always gives a usable separator.
 */
#include <gtest/gtest.h>

#include "platform/core/NumberFormat.h"

namespace pw {
namespace {

// The table fixes seven significant digits with trailing zeros dropped, so 12345678 becomes
// 1.234568E+07. Plain notation holds from 0.0001 up to 9999999; 0.00005 and 10000000 take an
// exponent of at least two digits. Negative zero loses its sign.
TEST(NumberFormat, GeneralFormat) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {25.0f, "25"},
      {16.5f, "16.5"},
      {12.3456789f, "12.34568"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {-3.0f, "-3"},
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.3333333"},
      {0.0001f, "0.0001"},
      {0.00005f, "5E-05"},
      {9999999.0f, "9999999"},
      {10000000.0f, "1E+07"},
      {12345678.0f, "1.234568E+07"},
      {-2.5e-7f, "-2.5E-07"},
      {1.5f, "1.5"},
      {100.0f, "100"},
      {3.4f, "3.4"},
      {-5.25f, "-5.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

TEST(NumberFormat, DecimalCommaLocale) {
  SetDecimalSeparator(",");
  EXPECT_EQ(FormatNumber(16.5f), "16,5");
  EXPECT_EQ(FormatNumber(25.0f), "25");
  // Restores the full stop, which other tests in the same process expect, such as the one
  // formatting a vector as (0.5, 0.5, 0.5).
  SetDecimalSeparator(".");
  EXPECT_EQ(DecimalSeparatorForLocale("de_DE.UTF-8"), ",");
  EXPECT_EQ(DecimalSeparatorForLocale("en_US.UTF-8"), ".");
  EXPECT_EQ(DecimalSeparatorForLocale("C"), ".");
}

// The separator is the named locale's own radix character, not a guess from its language: Swiss German and
// Mexican Spanish write a full stop, Bulgarian, Lithuanian, Catalan and Estonian a comma.
TEST(NumberFormat, DecimalSeparatorFromTheLocaleData) {
  struct Case {
    const char* locale;
    const char* separator;
  } cases[] = {
      {"de_CH", "."},
      {"es_MX", "."},
      {"bg_BG", ","},
      {"lt_LT", ","},
      {"ca_ES", ","},
      {"et_EE", ","},
      {"de_CH.UTF-8", "."},
      {"bg_BG.UTF-8", ","},
      {"de_DE", ","},
      {"fr_FR.UTF-8", ","},
      {"en_US", "."},
      {"en_DK.UTF-8", ","},
      {"sr_RS@latin", ","},
      {"ps_AF", "\xD9\xAB"},  // U+066B ARABIC DECIMAL SEPARATOR
      // The C locale writes a full stop, whatever the process's own locale is.
      {"C", "."},
      {"POSIX", "."},
      {"C.UTF-8", "."},
      {"", "."},
  };
  for (const auto& c : cases) {
    Result<std::string> separator = DecimalSeparatorOfLocale(c.locale);
    // Stops before the dereference below, as a failed lookup holds no separator to read.
    ASSERT_TRUE(separator.ok()) << c.locale << ": " << separator.error()
                                << " (are the locales installed? scripts/setup.sh installs locales-all)";
    EXPECT_EQ(*separator, c.separator) << c.locale;
    EXPECT_EQ(DecimalSeparatorForLocale(c.locale), c.separator) << c.locale;
  }
}

TEST(NumberFormat, AnUnknownLocaleFallsBackToAFullStopAndSaysWhy) {
  struct Case {
    const char* locale;
    const char* why;
  } cases[] = {
      {"xx_YY", "the locale \"xx_YY\" is not known to this system"},
      {"de_XX.UTF-8", "the locale \"de_XX.UTF-8\" is not known to this system"},
      {"../../tmp/de_DE", "\"../../tmp/de_DE\" is not a locale name"},
      {"de DE", "\"de DE\" is not a locale name"},
  };
  for (const auto& c : cases) {
    Result<std::string> separator = DecimalSeparatorOfLocale(c.locale);
    ASSERT_FALSE(separator.ok()) << c.locale;
    // Looks for the reason anywhere in the error, so the message may say more around it.
    EXPECT_NE(separator.error().find(c.why), std::string::npos) << separator.error();
    // The same bad name yields no error here, just the full stop.
    EXPECT_EQ(DecimalSeparatorForLocale(c.locale), ".") << c.locale;
  }
}

TEST(NumberFormat, CountsBoolsVectors) {
  EXPECT_EQ(FormatCount(12), "12");
  EXPECT_EQ(FormatBool(true), "True");
  EXPECT_EQ(FormatBool(false), "False");
  EXPECT_EQ(FormatVector({0.5f, 0.5f, 0.5f}), "(0.5, 0.5, 0.5)");
}

}  // namespace
}  // namespace pw
