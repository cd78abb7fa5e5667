#include <gtest/gtest.h>

#include "platform/core/NumberFormat.h"

namespace pw {
namespace {

TEST(NumberFormat, GeneralFormat) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {25.0f, "25"},         {16.5f, "16.5"},          {12.3456789f, "12.34568"}, {0.0f, "0"},
      {-0.0f, "0"},          {-3.0f, "-3"},            {0.1f, "0.1"},             {1.0f / 3.0f, "0.3333333"},
      {0.0001f, "0.0001"},   {0.00005f, "5E-05"},      {9999999.0f, "9999999"},   {10000000.0f, "1E+07"},
      {12345678.0f, "1.234568E+07"}, {-2.5e-7f, "-2.5E-07"}, {1.5f, "1.5"},   {100.0f, "100"},
      {3.4f, "3.4"},         {-5.25f, "-5.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

TEST(NumberFormat, DecimalCommaLocale) {
  SetDecimalSeparator(",");
  EXPECT_EQ(FormatNumber(16.5f), "16,5");
  EXPECT_EQ(FormatNumber(25.0f), "25");
  SetDecimalSeparator(".");
  EXPECT_EQ(DecimalSeparatorForLocale("de_DE.UTF-8"), ",");
  EXPECT_EQ(DecimalSeparatorForLocale("en_US.UTF-8"), ".");
  EXPECT_EQ(DecimalSeparatorForLocale("C"), ".");
}

TEST(NumberFormat, CountsBoolsVectors) {
  EXPECT_EQ(FormatCount(12), "12");
  EXPECT_EQ(FormatBool(true), "True");
  EXPECT_EQ(FormatBool(false), "False");
  EXPECT_EQ(FormatVector({0.5f, 0.5f, 0.5f}), "(0.5, 0.5, 0.5)");
}

}  // namespace
}  // namespace pw
