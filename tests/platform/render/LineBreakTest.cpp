/*
 * Checks LineBreaks against the Unicode conformance file and LineClassOf against a small table.
 * Each data line is split into code points and the signs after them, so expected[i] says what may
 * happen after text[i], the indexing assumed of LineBreaks' result too. A missing data file fails
 * the test instead of skipping it.
 */
#include "platform/render/LineBreak.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace pw {
namespace {

// The Unicode Character Database's own conformance cases (Debian's unicode-data): each line is a text with
// "÷" where a line may end and "×" where it may not.
TEST(LineBreak, PassesTheUnicodeConformanceCases) {
  std::ifstream in("/usr/share/unicode/auxiliary/LineBreakTest.txt");
  ASSERT_TRUE(in) << "unicode-data is installed";
  const std::string allow = "\xC3\xB7";   // ÷
  const std::string forbid = "\xC3\x97";  // ×
  int cases = 0;
  int failures = 0;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream words(line);
    std::vector<char32_t> text;
    std::vector<LineBreak> expected;
    std::string word;
    // With the leading sign taken off, one sign follows each code point: "÷ 0020 × 0020 ÷" gives
    // two code points and expected {None, Allowed}.
    words >> word;  // the start, never a break
    while (words >> word) {
      if (word == allow || word == forbid) {
        if (!text.empty()) expected.push_back(word == allow ? LineBreak::Allowed : LineBreak::None);
        continue;
      }
      text.push_back(static_cast<char32_t>(std::stoul(word, nullptr, 16)));
    }
    ASSERT_EQ(expected.size(), text.size()) << line;
    const std::vector<LineBreak> actual = LineBreaks(text);
    bool same = true;
    // The last entry, at the end of the text, is not compared.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      // The data has one sign for a break, so any value but None counts as one.
      const bool mayEnd = actual[i] != LineBreak::None;
      same = same && mayEnd == (expected[i] == LineBreak::Allowed);
    }
    ++cases;
    if (!same) {
      ++failures;
      ADD_FAILURE() << line;
      if (failures > 20) return;
    }
  }
  // Guards against passing with few or no cases parsed.
  EXPECT_GT(cases, 7000);
}

TEST(LineBreak, ClassesOfEveryKindOfText) {
  struct Case {
    char32_t cp;
    LineClass expected;
  };
  const Case cases[] = {{U'a', LineClass::AL},   {U' ', LineClass::SP},     {0x4E2D, LineClass::ID},
                        {0x3002, LineClass::CL}, {0x30FC, LineClass::NS},  // CJ resolves to NS
                        {0x0E01, LineClass::AL}, {0x0E34, LineClass::CM},  // Thai letters and marks (SA)
                        {0xD55C, LineClass::H3}, {0xFF08, LineClass::OP30}, {U'(', LineClass::OP},
                        {0x05D0, LineClass::HL}, {0x10FFFF, LineClass::AL}};
  for (const Case& c : cases)
    EXPECT_EQ(LineClassOf(c.cp), c.expected) << std::hex << static_cast<unsigned>(c.cp);
}

}  // namespace
}  // namespace pw
