// Thai broken between its words: the table of tests/fixtures/text/thai-breaks.txt with the system's
// dictionary and with the words a publish would carry for those texts alone (the browser's way), how a run is
// cut where the list is small, and word lists refused.
#include "platform/render/WordBreak.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/core/Utf8.h"

namespace pw {
namespace {

struct Case {
  std::string marked;  // the text with "|" where a line may end inside it
  std::vector<char32_t> text;
};

std::vector<Case> ReadTable() {
  std::ifstream in(std::string(PW_TEXT_FIXTURES) + "/thai-breaks.txt");
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string plain;
    for (char c : line)
      if (c != '|') plain += c;
    cases.push_back({line, DecodeUtf8(plain)});
  }
  return cases;
}

// The text with "|" after every character a line may end after (but the last).
std::string Marked(const std::vector<char32_t>& text, const std::vector<const WordList*>& lists) {
  std::vector<LineBreak> breaks = LineBreaks(text);
  BreakThaiWords(text, lists, breaks);
  std::u32string marked;
  for (std::size_t i = 0; i < text.size(); ++i) {
    marked += text[i];
    if (i + 1 < text.size() && breaks[i] != LineBreak::None) marked += U'|';
  }
  std::string out;
  for (char32_t cp : marked) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

TEST(WordBreak, ThaiBreaksBetweenTheWordsOfTheSystemsDictionaryAndOfWhatAPublishCarries) {
  const std::vector<Case> cases = ReadTable();
  ASSERT_GE(cases.size(), 8u) << "the table is read";
  const std::shared_ptr<const WordList> system = SystemThaiWords();
  ASSERT_NE(system, nullptr) << "libthai-data is installed (" << SystemThaiWordsPath() << ")";
  EXPECT_GT(system->Size(), 20000u);
  // What publishing carries: the dictionary's words that occur in the texts, written out and read back.
  std::vector<std::u32string> carried;
  for (const Case& c : cases)
    for (std::u32string& w : system->WordsIn(c.text)) carried.push_back(std::move(w));
  auto published = WordList::Parse(WordList(carried).Text());
  ASSERT_TRUE(published.ok()) << published.error();
  EXPECT_LT(published->Size(), 200u);
  for (const Case& c : cases) {
    EXPECT_EQ(Marked(c.text, {system.get()}), c.marked) << "with the system's dictionary";
    EXPECT_EQ(Marked(c.text, {&*published}), c.marked) << "with the published words alone";
  }
  // Without a dictionary Thai breaks at its spaces only.
  EXPECT_EQ(Marked(DecodeUtf8("ฟุตบอลโลก ไทย"), {}), "ฟุตบอลโลก |ไทย");
}

TEST(WordBreak, ARunIsCutIntoTheFewestWordsNeverBeforeAMarkOrAfterALeadingVowel) {
  const auto list = [](std::vector<std::u32string> words) { return WordList(std::move(words)); };
  struct Row {
    const char* what;
    WordList words;
    std::string text;
    std::string marked;
  };
  const Row rows[] = {
      // กิน could be ก and then ิน, but a line never starts with the vowel sign ิ.
      {"a vowel sign stays on its consonant", list({U"ก", U"กิน", U"ข้าว"}), "กินข้าว", "กิน|ข้าว"},
      {"the fewest words", list({U"ตา", U"กลม", U"ตากลม", U"ตาก", U"ลม"}), "ตากลม", "ตากลม"},
      // เ is written before its consonant: เ and ขา cannot be two words of เขา.
      {"a leading vowel goes with what follows", list({U"เ", U"ขา", U"ยิง"}), "ยิงเขา", "ยิงเขา"},
      // Letters in no word (a name) stay with the words around them: a break beside them could cut the name.
      {"letters in no word", list({U"เขา", U"ยิง", U"ประตู"}), "เขายิงกขคประตู", "เขา|ยิงกขคประตู"},
      {"a name that holds a word", list({U"พล", U"การ"}), "ณัฐพลการ", "ณัฐพล|การ"},
      {"nothing known", list({U"ยิง"}), "กขค", "กขค"},
      // ๆ repeats the word before it, ฯ cuts it short: both end that word.
      {"maiyamok and paiyannoi end the word before", list({U"เด็ก", U"เล่น", U"กรุงเทพ"}), "เด็กๆเล่นกรุงเทพฯเล่น",
       "เด็กๆ|เล่น|กรุงเทพฯ|เล่น"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(Marked(DecodeUtf8(r.text), {&r.words}), r.marked);
  }
}

TEST(WordBreak, AWordListIsRefusedNamingTheLineAtFault) {
  struct Row {
    std::string text;
    std::string error;  // empty: read
    std::size_t words = 0;
  };
  const Row rows[] = {
      {"ก\nข\r\nค\n", "", 3},
      {"ก\nข", "", 2},
      {"", "", 0},
      {"ก\nข\nก\n",
       "line 3: not after the word before it (the words are in the order of their code points, each once)",
       0},
      {"ข\nก\n",
       "line 2: not after the word before it (the words are in the order of their code points, each once)",
       0},
      {"ก\nabc\n", "line 2: U+0061 is not a Thai letter", 0},
      {"ก\n\nข\n", "line 2: empty (one word a line)", 0},
      {"\xE0\xB8\n", "line 1: not UTF-8", 0},
      {"\xEF\xBB\xBFก\n", "line 1: U+FEFF is not a Thai letter", 0},
      {"ก ข\n", "line 1: U+0020 is not a Thai letter", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    auto read = WordList::Parse(r.text);
    if (r.error.empty()) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(read->Size(), r.words);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), r.error);
    }
  }
  std::string longWord;
  for (int i = 0; i < 65; ++i) longWord += "ก";
  auto tooLong = WordList::Parse(longWord + "\n");
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error(), "line 1: a word of 65 characters; at most 64");
  // What Text writes, Parse reads back as the same words.
  const WordList words({U"ข้าว", U"กิน", U"ก"});
  auto again = WordList::Parse(words.Text());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->Text(), words.Text());
  EXPECT_EQ(words.Text(), "ก\nกิน\nข้าว\n");
  EXPECT_TRUE(words.Contains(U"กิน"));
  EXPECT_FALSE(words.Contains(U"กิ"));
}

}  // namespace
}  // namespace pw
