// The author is told of texts no font covers, and the fonts a match needs are cut to its characters and
// published beside it.
#include "content/TextCoverage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "content/FontSubsets.h"
#include "content/Readers.h"
#include "content/RootTools.h"
#include "content/Validate.h"
#include "platform/assets/Catalog.h"
#include "platform/core/FileRead.h"
#include "platform/render/WordBreak.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

// A match whose hotspot has this title and subtitle and whose one player this name.
void MatchWithTexts(testing::ContentRoot& r, const std::string& title, const std::string& subtitle,
                    const std::string& player) {
  r.AddFile("A1/arrows.json", R"({"arrowDatas": [{"x": 0, "y": 0, "z": 0}, {"x": 0, "y": 0, "z": 1},
                                                 {"x": 0, "y": 0, "z": 2}]})");
  r.AddAsset("A1arrow", {"A1"}, "ArrowsData", "A1/arrows.json");
  r.AddFile("A1/sheet.png", testing::PngBytes(256, 128));
  r.AddFile("A1/p.json", R"({"playerName": ")" + player + R"(", "playerImage": {"texture": "A1/sheet.png",
                            "textureRect": [128, 0, 128, 128]}, "x": 0, "z": 0})");
  r.AddAsset("A1/player/1", {"player", "A1"}, "PlayerData", "A1/p.json", {"A1/sheet.png"});
  r.AddFile("A1/n.wav", testing::WavBytes());
  r.AddFile("A1/hotspot-2.json", R"({"hotspotSprite": {"texture": "A1/sheet.png"}, "title": ")" + title +
                                     R"(", "subtitle": ")" + subtitle + R"(", "x": 0, "z": 0, "xTrigger": 0,
                                     "zTrigger": 0, "yRotation": 0, "audioClip": "A1/n.wav"})");
  r.AddAsset("A1/hotspot/2", {"hotspot", "A1"}, "HotspotData", "A1/hotspot-2.json",
             {"A1/sheet.png", "A1/n.wav"});
  r.AddFile("A1/distances.json", R"({"distanceDatas": []})");
  r.AddAsset("A1distance", {"A1"}, "DistancesData", "A1/distances.json");
  r.AddFile("field.png", testing::PngBytes(8, 8));
  r.AddAsset("field", {}, "Texture", "field.png");
  r.WriteCatalog();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(TextCoverage, ValidateNamesEveryTextNoFontCovers) {
  testing::ContentRoot r;
  // U+1E290 is a Toto letter, which no font of the set-up has; the Arabic and the Korean are covered.
  MatchWithTexts(r, "\xF0\x9E\x8A\x90 goal", "محمد صلاح", "손흥민 \xF0\x9E\x8A\x90\xF0\x9E\x8A\x91");
  std::ostringstream out;
  EXPECT_EQ(ValidateContent(r.Root(), out), 1);
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 3u) << out.str();
  EXPECT_EQ(lines[0], "A1/p.json: playerName: no font covers U+1E290 (Toto) and 1 other character");
  EXPECT_EQ(lines[1], "A1/hotspot-2.json: title: no font covers U+1E290 (Toto)");
  EXPECT_EQ(lines[2].rfind(r.Root() + ": 2 problems", 0), 0u) << lines[2];
}

TEST(TextCoverage, TheFontsAMatchNeedsAreCutToItsCharacters) {
  testing::ContentRoot r;
  MatchWithTexts(r, "هدف محمد صلاح 11", "Минута 12: 손흥민", "武磊");
  auto subsets = MakeFontSubsets(r.Root());
  ASSERT_TRUE(subsets.ok()) << subsets.error();
  std::map<std::string, const FontSubset*> byScript;
  for (const FontSubset& s : *subsets) {
    EXPECT_EQ(s.match, "A1");
    for (const std::string& script : s.scripts) byScript[script] = &s;
    EXPECT_LT(s.bytes.size() * 10, s.sourceBytes) << s.path << ": far smaller than the whole font";
  }
  // Arabic and its digits from the Arabic face; Hangul and Han from the CJK faces; Cyrillic, which the page's
  // cut of the built-in face leaves out, from the built-in face's file. Latin needs nothing.
  ASSERT_TRUE(byScript.count("Arabic"));
  EXPECT_EQ(byScript["Arabic"]->path, "A1/fonts/NotoSansArabic-Regular.ttf");
  ASSERT_TRUE(byScript.count("Hangul"));
  ASSERT_TRUE(byScript.count("Han"));
  ASSERT_TRUE(byScript.count("Cyrillic"));
  EXPECT_EQ(byScript["Cyrillic"]->path, "A1/fonts/DejaVuSans.ttf");
  EXPECT_EQ(byScript["Cyrillic"]->characters, 6u);  // М и н у т а
  EXPECT_FALSE(byScript.count("Latin"));

  // The cut fonts alone (with the page's cut of the built-in face) cover every text, as the page has them.
  auto font = Font::Load(kDefaultFontPath);
  ASSERT_TRUE(font.ok());
  (*font)->SetSystemFonts(nullptr);
  (*font)->LimitBuiltInFace(PageFontRanges());
  EXPECT_FALSE((*font)->Cover("Минута").covered[0]) << "the page's cut has no Cyrillic";
  for (const FontSubset& s : *subsets) ASSERT_TRUE((*font)->AddFallback(s.path, s.bytes).ok());
  auto system = Font::Load(kDefaultFontPath);
  ASSERT_TRUE(system.ok());
  for (const std::string text : {"هدف محمد صلاح 11", "Минута 12: 손흥민", "武磊"}) {
    const Font::Coverage c = (*font)->Cover(text);
    for (std::size_t i = 0; i < c.characters.size(); ++i) EXPECT_TRUE(c.covered[i]) << text << " at " << i;
    // And they lay it out as the whole faces do: the spaces between the words come with them.
    EXPECT_EQ((*font)->Measure(text, 24.0f).x, (*system)->Measure(text, 24.0f).x) << text;
  }
}

TEST(TextCoverage, ACutFontKeepsTheCharactersTheShaperSplitsOthersInto) {
  // HarfBuzz writes Thai's sara am (ำ) as nikhahit and sara aa, and a Bengali two-part vowel sign (ো) as its
  // two parts: a font cut to the text's characters alone draws a missing glyph in their place.
  testing::ContentRoot r;
  MatchWithTexts(r, "ทำประตู", "গোল", "P");
  auto subsets = MakeFontSubsets(r.Root());
  ASSERT_TRUE(subsets.ok()) << subsets.error();
  auto font = Font::Load(kDefaultFontPath);
  ASSERT_TRUE(font.ok());
  (*font)->SetSystemFonts(nullptr);
  (*font)->LimitBuiltInFace(PageFontRanges());
  for (const FontSubset& s : *subsets) ASSERT_TRUE((*font)->AddFallback(s.path, s.bytes).ok());
  for (const std::string text : {"ทำประตู", "গোল"}) {
    const TextLayout layout = (*font)->Layout(text, 24.0f);
    ASSERT_FALSE(layout.glyphs.empty());
    for (const PlacedGlyph& g : layout.glyphs)
      EXPECT_NE(g.glyphIndex, 0u) << text << ": a missing glyph for the character at " << g.cluster;
  }
}

TEST(TextCoverage, PublishPublishesTheCutFontsAsFontAssetsOfTheMatch) {
  testing::ContentRoot r;
  MatchWithTexts(r, "هدف", "골", "武磊");
  const std::filesystem::path out = std::filesystem::path(::testing::TempDir()) / "published-fonts";
  std::filesystem::remove_all(out);
  auto subsets = MakeFontSubsets(r.Root());
  ASSERT_TRUE(subsets.ok()) << subsets.error();
  ASSERT_EQ(subsets->size(),
            3u);  // Arabic; Hangul from the Korean face of the CJK collection, Han from its Chinese one
  auto staged = StageRootWithFonts(r.Root(), *subsets, ::testing::TempDir());
  ASSERT_TRUE(staged.ok()) << staged.error();
  PublishOptions options;
  options.root = *staged;
  options.out = out.string();
  auto report = PublishContent(options);
  ASSERT_TRUE(report.ok()) << report.error();
  std::filesystem::remove_all(*staged);

  auto text = ReadWholeFile((out / kCatalogFileName).string(), kContentFileLimit);
  ASSERT_TRUE(text.ok());
  auto catalog = Catalog::Parse(*text);
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  int fonts = 0;
  for (const CatalogAsset& a : catalog->Assets()) {
    if (a.type != kFontType) continue;
    ++fonts;
    EXPECT_TRUE(a.Carries("A1"));
    EXPECT_EQ(a.key, "A1/font/" + std::to_string(fonts));
    EXPECT_TRUE(a.file.find(".ttf") != std::string::npos || a.file.find(".otf") != std::string::npos)
        << a.file;
    EXPECT_NE(a.file.rfind("A1/fonts/", 0), std::string::npos) << a.file << ": beside the match";
    EXPECT_TRUE(std::filesystem::is_regular_file(out / a.file)) << a.file;
  }
  EXPECT_EQ(fonts, 3);
  // The published root is in order, its texts covered by what it carries.
  std::ostringstream validated;
  EXPECT_EQ(ValidateContent(out.string(), validated), 0) << validated.str();
}

TEST(TextCoverage, APublishedMatchWhoseFontsLackACharacterIsTold) {
  testing::ContentRoot r;
  MatchWithTexts(r, "هدف", "Минута", "P");
  // A font that covers the Arabic only: the Cyrillic, beyond the page's cut, is covered by none it carries.
  auto subsets = MakeFontSubsets(r.Root());
  ASSERT_TRUE(subsets.ok()) << subsets.error();
  std::vector<FontSubset> arabicOnly;
  for (const FontSubset& s : *subsets) {
    if (s.scripts == std::vector<std::string>{"Arabic"}) arabicOnly.push_back(s);
  }
  ASSERT_EQ(arabicOnly.size(), 1u);
  auto staged = StageRootWithFonts(r.Root(), arabicOnly, ::testing::TempDir());
  ASSERT_TRUE(staged.ok()) << staged.error();
  std::ostringstream out;
  EXPECT_EQ(ValidateContent(*staged, out), 1);
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 2u) << out.str();
  EXPECT_EQ(lines[0],
            "A1/hotspot-2.json: subtitle: no published font covers U+041C (Cyrillic) and 5 other characters");
  std::filesystem::remove_all(*staged);
}

TEST(TextCoverage, PublishCarriesTheDictionarysWordsThatTheThaiTextsHoldAsAWordsAssetOfTheMatch) {
  testing::ContentRoot latin;
  MatchWithTexts(latin, "Goal", "A header", "P");
  auto none = MakeWordSubsets(latin.Root());
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->empty()) << "a match with no Thai carries no words";

  testing::ContentRoot r;
  MatchWithTexts(r, "ประตูชัย", "นักเตะทีมชาติไทยยิงประตูชัยในนาทีสุดท้าย", "ธีรศิลป์ แดงดา");
  auto words = MakeWordSubsets(r.Root());
  ASSERT_TRUE(words.ok()) << words.error();
  ASSERT_EQ(words->size(), 1u);
  const WordSubset& subset = (*words)[0];
  EXPECT_EQ(subset.match, "A1");
  EXPECT_EQ(subset.path, "A1/words/thai.txt");
  auto list = WordList::Parse(subset.text);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list->Size(), subset.words);
  for (const std::u32string word : {U"ประตู", U"ชัย", U"นาที", U"สุดท้าย", U"แดง"})
    EXPECT_TRUE(list->Contains(word));
  EXPECT_LT(subset.words * 100, subset.sourceWords) << DescribeSubset(subset);

  const std::filesystem::path out = std::filesystem::path(::testing::TempDir()) / "published-words";
  std::filesystem::remove_all(out);
  auto staged = StageRootWithFonts(r.Root(), {}, ::testing::TempDir(), *words);
  ASSERT_TRUE(staged.ok()) << staged.error();
  PublishOptions options;
  options.root = *staged;
  options.out = out.string();
  auto report = PublishContent(options);
  std::filesystem::remove_all(*staged);
  ASSERT_TRUE(report.ok()) << report.error();
  auto text = ReadWholeFile((out / kCatalogFileName).string(), kContentFileLimit);
  ASSERT_TRUE(text.ok());
  auto catalog = Catalog::Parse(*text);
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  std::vector<CatalogAsset> lists;
  for (const CatalogAsset& a : catalog->Assets())
    if (a.type == kWordsType) lists.push_back(a);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].key, "A1/words/1");
  EXPECT_TRUE(lists[0].Carries("A1"));
  EXPECT_EQ(lists[0].file.rfind("A1/words/thai.", 0), 0u) << lists[0].file;
  auto published = ReadWholeFile((out / lists[0].file).string(), kContentFileLimit);
  ASSERT_TRUE(published.ok());
  EXPECT_EQ(*published, subset.text);
  std::ostringstream validated;
  EXPECT_EQ(ValidateContent(out.string(), validated), 0) << validated.str();

  // A word list at fault is named by the validator, with its line.
  WordSubset bad = subset;
  bad.text = "ประตู\nGoal\n";
  auto spoilt = StageRootWithFonts(r.Root(), {}, ::testing::TempDir(), {bad});
  ASSERT_TRUE(spoilt.ok()) << spoilt.error();
  std::ostringstream refused;
  EXPECT_EQ(ValidateContent(*spoilt, refused), 1);
  std::filesystem::remove_all(*spoilt);
  EXPECT_NE(
      refused.str().find("asset \"A1/words/1\" (A1/words/thai.txt): not a word list: line 2: U+0047 is not a "
                         "Thai letter"),
      std::string::npos)
      << refused.str();
}

}  // namespace
}  // namespace pw
