// Text in every script: the glyphs our layout makes against HarfBuzz's own hb-shape on the same face, the
// visual order of mixed directions, where lines break, the fallback chain and the layout cache. The faces are
// the system's (Noto, as the set-up installs), found through fontconfig.
#include "platform/render/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/core/FileRead.h"
#include "platform/media/Png.h"
#include "platform/render/PngWriter.h"
#include "platform/render/WordBreak.h"
#include "tests/platform/render/FontFixture.h"

namespace pw {
namespace {

struct ShapedGlyph {
  std::uint32_t glyph;
  std::uint32_t cluster;
  bool operator==(const ShapedGlyph&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShapedGlyph& g) {
  return out << g.glyph << "=" << g.cluster;
}

// hb-shape's glyphs for text in a face ("[12=0|40=1]"), clusters in characters.
std::vector<ShapedGlyph> HbShape(const FontFile& file, const std::string& text, const std::string& extra) {
  const std::filesystem::path input = std::filesystem::path(::testing::TempDir()) / "hb-shape-input.txt";
  std::ofstream(input, std::ios::binary) << text;
  const std::string command =
      "hb-shape --no-glyph-names --no-positions --face-index=" + std::to_string(file.index) + " " + extra +
      " --text-file='" + input.string() + "' '" + file.path + "'";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  std::vector<ShapedGlyph> glyphs;
  std::string item;
  std::istringstream in(output.substr(output.find('[') + 1));
  while (std::getline(in, item, '|')) {
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) break;
    glyphs.push_back({static_cast<std::uint32_t>(std::stoul(item.substr(0, eq))),
                      static_cast<std::uint32_t>(std::stoul(item.substr(eq + 1)))});
  }
  return glyphs;
}

class TextScriptsTest : public testing::FontFixture {};

TEST_F(TextScriptsTest, EachScriptShapesAsHbShapeDoesOnTheFaceItFallsBackTo) {
  struct Case {
    const char* script;
    std::string text;
    const char* fontFile;  // the face the chain must pick, by file name
    const char* language;
  };
  const std::vector<Case> cases = {
      {"Latin with diacritics", "Ærøskøbing Ünal Żółć Đặng", "DejaVuSans.ttf", ""},
      {"Greek", "Γιώργος Καραγκούνης", "DejaVuSans.ttf", ""},
      {"Cyrillic", "Андрей Аршавин", "DejaVuSans.ttf", ""},
      {"Arabic", "محمد صلاح يسجل", "NotoSansArabic-Regular.ttf", "ar"},
      {"Hebrew", "ערן זהבי", "NotoSansHebrew-Regular.ttf", "he"},
      {"Devanagari", "सुनील छेत्री", "NotoSansDevanagari-Regular.ttf", "hi"},
      {"Thai", "ธีรศิลป์ แดงดา", "NotoSansThai-Regular.ttf", "th"},
      {"Chinese", "武磊进球", "NotoSansCJK-Regular.ttc", "zh-cn"},
      {"Japanese with kana and kanji", "三笘薫のゴール", "NotoSansCJK-Regular.ttc", "ja"},
      {"Korean", "손흥민 골", "NotoSansCJK-Regular.ttc", "ko"},
      // An emoji draws from an outline face that has it (colour fonts are not used).
      {"emoji", "\xF0\x9F\x8F\x86 \xF0\x9F\x8F\x86", "NotoSansSymbols2-Regular.ttf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const TextLayout layout = _font->Layout(c.text, 24.0f);
    ASSERT_FALSE(layout.glyphs.empty());
    std::set<std::uint16_t> faces;
    for (const PlacedGlyph& g : layout.glyphs) faces.insert(g.face);
    ASSERT_EQ(faces.size(), 1u) << "one face draws the whole text";
    const FontFile file = _font->FaceFile(*faces.begin());
    EXPECT_EQ(std::filesystem::path(file.path).filename(), c.fontFile);
    // The built-in face draws Latin as it always has: no ligatures, kerned from its table.
    const std::string extra = std::string(*faces.begin() == 0 ? "--features=-kern,-liga " : "") +
                              (*c.language != 0 ? std::string("--language=") + c.language : "");
    const std::vector<char32_t> chars = DecodeUtf8(c.text);
    std::vector<ShapedGlyph> expected;
    for (const ShapedGlyph& g : HbShape(file, c.text, extra)) {
      if (!NeedsNoGlyph(chars[g.cluster])) expected.push_back(g);  // a space only moves the pen
    }
    ASSERT_FALSE(expected.empty()) << "hb-shape (libharfbuzz-bin) ran";
    std::vector<ShapedGlyph> ours;
    for (const PlacedGlyph& g : layout.glyphs) ours.push_back({g.glyphIndex, g.cluster});
    EXPECT_EQ(ours, expected);
    // Left to right on the line, as hb-shape lists them.
    for (std::size_t i = 1; i < layout.glyphs.size(); ++i)
      EXPECT_GE(layout.glyphs[i].origin.x, layout.glyphs[i - 1].origin.x - 12.0f);
  }
}

// The clusters of a one-line layout from left to right.
std::vector<std::uint32_t> VisualClusters(const TextLayout& layout) {
  std::vector<PlacedGlyph> glyphs = layout.glyphs;
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const PlacedGlyph& a, const PlacedGlyph& b) { return a.origin.x < b.origin.x; });
  std::vector<std::uint32_t> clusters;
  for (const PlacedGlyph& g : glyphs) {
    if (clusters.empty() || clusters.back() != g.cluster) clusters.push_back(g.cluster);
  }
  return clusters;
}

TEST_F(TextScriptsTest, MixedDirectionsComeInTheBidiAlgorithmsVisualOrder) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::uint32_t> leftToRight;  // clusters, spaces left out
  };
  const std::vector<Case> cases = {
      // هدف = 0-2, "11" = 4-5, قوي = 7-9
      {"a number inside Arabic keeps its own order", "هدف 11 قوي", {9, 8, 7, 4, 5, 2, 1, 0}},
      // هدف = 0-2, "Salah" = 4-8, "11" = 10-11, قوي = 13-15: the number after a Latin name goes with it
      {"a Latin name inside Arabic keeps its own order",
       "هدف Salah 11 قوي",
       {15, 14, 13, 4, 5, 6, 7, 8, 10, 11, 2, 1, 0}},
      // the number after Hebrew stands to its left, at the paragraph's end
      {"Hebrew inside Latin runs right to left", "Goal שער 2", {0, 1, 2, 3, 9, 7, 6, 5}},
      {"brackets mirror in a right-to-left paragraph", "ערן (9)", {6, 5, 4, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VisualClusters(_font->Layout(c.text, 24.0f)), c.leftToRight);
  }
}

TEST_F(TextScriptsTest, ARightToLeftParagraphAlignsToTheRight) {
  for (const std::string text : {"هدف رائع", "שער נהדר"}) {
    const TextLayout start = _font->Layout(text, 20.0f, 300.0f, TextAlign::Left);
    const TextLayout end = _font->Layout(text, 20.0f, 300.0f, TextAlign::Right);
    float startRight = 0.0f;
    for (const PlacedGlyph& g : start.glyphs) startRight = std::max(startRight, g.origin.x);
    float endLeft = 1e9f;
    for (const PlacedGlyph& g : end.glyphs) endLeft = std::min(endLeft, g.origin.x);
    EXPECT_GT(startRight, 300.0f - 30.0f) << "a right-to-left line starts at the right";
    EXPECT_LT(endLeft, 1.0f) << "and ends at the left";
  }
  // Left-to-right text keeps Left on the left.
  EXPECT_EQ(_font->Layout("Goal", 20.0f, 300.0f, TextAlign::Left).glyphs.front().origin.x, 0.0f);
}

// Which characters start each line of a layout (the smallest cluster on each baseline).
std::vector<std::uint32_t> LineStarts(const TextLayout& layout) {
  std::map<float, std::uint32_t> starts;
  for (const PlacedGlyph& g : layout.glyphs) {
    auto [it, added] = starts.emplace(g.origin.y, g.cluster);
    if (!added) it->second = std::min(it->second, g.cluster);
  }
  std::vector<std::uint32_t> out;
  for (const auto& [y, cluster] : starts) out.push_back(cluster);
  return out;
}

TEST_F(TextScriptsTest, LinesBreakWhereTheUnicodeRulesAllow) {
  const float han = _font->Measure("中", 20.0f).x;
  // Chinese wraps between any two characters: five to a line.
  const TextLayout chinese = _font->Layout("一二三四五六七八九十一二三四五", 20.0f, han * 5.5f);
  EXPECT_EQ(chinese.lineCount, 3);
  EXPECT_EQ(LineStarts(chinese), (std::vector<std::uint32_t>{0, 5, 10}));
  EXPECT_LE(chinese.size.x, han * 5.5f);
  // No line starts with a closing mark: the full stop at 5 takes the character before it to the next line.
  const TextLayout closing = _font->Layout("一二三四五。六七八九", 20.0f, han * 5.5f);
  EXPECT_EQ(LineStarts(closing), (std::vector<std::uint32_t>{0, 4, 9}));
  // Japanese: no line starts with a small kana or a prolonged sound mark (ー at 4).
  const TextLayout japanese = _font->Layout("ゴールゴールゴール", 20.0f, han * 4.5f);
  for (std::uint32_t start : LineStarts(japanese)) {
    EXPECT_NE(start, 1u);
    EXPECT_NE(start, 5u);
  }
  // Korean wraps at spaces and between syllables, as the default rules have it; Thai at its spaces.
  const float word = _font->Measure("손흥민", 20.0f).x;
  EXPECT_EQ(LineStarts(_font->Layout("손흥민 손흥민 손흥민", 20.0f, word * 1.5f)),
            (std::vector<std::uint32_t>{0, 5, 10}));
  const float thaiWord = _font->Measure("ธีรศิลป์", 20.0f).x;
  EXPECT_EQ(LineStarts(_font->Layout("ธีรศิลป์ แดงดา", 20.0f, thaiWord * 1.2f)),
            (std::vector<std::uint32_t>{0, 9}));
}

TEST_F(TextScriptsTest, ThaiWrapsBetweenItsWordsWithTheSystemsDictionaryOrTheWordsTheContentBrings) {
  // นัก|เตะ|ทีม|ชาติ|ไทย|ยิง|ประตู|ชัย: no spaces, so the lines start only where its words do.
  const std::string text = "นักเตะทีมชาติไทยยิงประตูชัย";
  const std::set<std::uint32_t> words = {0, 3, 6, 9, 13, 16, 19, 24};
  const float width = _font->Measure("ประตูชัย", 20.0f).x * 1.1f;
  auto starts = [&] { return LineStarts(_font->Layout(text, 20.0f, width)); };
  auto allWordStarts = [&](const std::vector<std::uint32_t>& at) {
    return std::all_of(at.begin(), at.end(), [&](std::uint32_t s) { return words.count(s) == 1; });
  };
  const std::vector<std::uint32_t> native = starts();
  EXPECT_GE(native.size(), 3u);
  EXPECT_TRUE(allWordStarts(native)) << ::testing::PrintToString(native);
  // Without a dictionary the text is one word wider than the line, cut between clusters.
  _font->UseSystemWords(false);
  EXPECT_FALSE(allWordStarts(starts())) << ::testing::PrintToString(starts());
  // The words a publish carries for the text break it as the system's dictionary does, as in the browser.
  const std::vector<char32_t> chars = DecodeUtf8(text);
  _font->AddWords(std::make_shared<const WordList>(SystemThaiWords()->WordsIn(chars)));
  EXPECT_EQ(starts(), native);
}

TEST_F(TextScriptsTest, AWordWiderThanTheLineBreaksBetweenClustersOnly) {
  // Thai vowel and tone marks sit on their consonant: a line never starts with one.
  const std::string thai = "ธีรศิลป์ธีรศิลป์ธีรศิลป์ธีรศิลป์";
  const std::vector<char32_t> chars = DecodeUtf8(thai);
  const TextLayout layout = _font->Layout(thai, 20.0f, 50.0f);
  ASSERT_GT(layout.lineCount, 2);
  EXPECT_LE(layout.size.x, 50.0f);
  for (std::uint32_t start : LineStarts(layout)) {
    const char32_t cp = chars[start];
    EXPECT_FALSE(cp == 0x0E35 || cp == 0x0E34 || cp == 0x0E4C)
        << "a line starts inside a cluster at " << start;
  }
}

TEST_F(TextScriptsTest, TheEllipsisNeverSplitsACluster) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string marks;
  for (int i = 0; i < 40; ++i) marks += "e\xCC\x81";  // e and a combining acute
  std::string devanagari;
  for (int i = 0; i < 20; ++i) devanagari += "क्षत्रि";
  const std::vector<Case> cases = {{"combining marks", marks},
                                   {"Devanagari conjuncts", devanagari},
                                   {"Korean", "손흥민손흥민손흥민손흥민손흥민손흥민손흥민"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextLayout whole = _font->Layout(c.text, 20.0f);
    const TextLayout cut = _font->Layout(c.text, 20.0f, 120.0f, TextAlign::Left, 1);
    ASSERT_EQ(cut.lineCount, 1);
    EXPECT_LE(cut.size.x, 120.0f);
    ASSERT_GE(cut.glyphs.size(), 2u);
    EXPECT_EQ(cut.glyphs.back().cluster, PlacedGlyph::kNoCluster) << "ends in the ellipsis";
    // What is kept is the start of the uncut text, glyph for glyph: a split cluster would shape otherwise.
    for (std::size_t i = 0; i + 1 < cut.glyphs.size(); ++i) {
      EXPECT_EQ(cut.glyphs[i].glyphIndex, whole.glyphs[i].glyphIndex) << i;
      EXPECT_EQ(cut.glyphs[i].cluster, whole.glyphs[i].cluster) << i;
    }
  }
  // In a right-to-left paragraph the ellipsis ends the line on its left.
  const TextLayout arabic =
      _font->Layout("هدف رائع هدف رائع هدف رائع هدف رائع", 20.0f, 90.0f, TextAlign::Left, 1);
  ASSERT_FALSE(arabic.glyphs.empty());
  const auto leftmost = std::min_element(arabic.glyphs.begin(), arabic.glyphs.end(),
                                         [](auto& a, auto& b) { return a.origin.x < b.origin.x; });
  EXPECT_EQ(leftmost->cluster, PlacedGlyph::kNoCluster);
}

TEST_F(TextScriptsTest, TheChainPrefersContentFontsAndTellsWhatNoFontCovers) {
  // With no system fonts, a CJK character falls to the built-in face, which has no glyph for it.
  _font->SetSystemFonts(nullptr);
  const Font::Coverage none = _font->Cover("Son 손");
  ASSERT_EQ(none.characters.size(), 5u);
  EXPECT_EQ(none.covered, (std::vector<bool>{true, true, true, true, false}));
  // Drawn anyway (as the missing-glyph box), and the first such character is told once.
  EXPECT_FALSE(_font->Layout("Son 손", 20.0f).glyphs.empty());
  EXPECT_EQ(_font->TakeUncovered(), std::optional<char32_t>(U'손'));
  EXPECT_EQ(_font->TakeUncovered(), std::nullopt);
  // A content font is the first choice for its script, before the system's.
  ASSERT_TRUE(_font->AddFallback("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc").ok());
  _font->SetSystemFonts(SystemFontFinder());
  const Font::Coverage content = _font->Cover("Son 손");
  EXPECT_EQ(content.covered, (std::vector<bool>(5, true)));
  EXPECT_EQ(content.faces[4], 1u);
  EXPECT_EQ(content.faces[0], 0u) << "the built-in face stays the first choice for Latin";
  // A digit or a mark common to every script, where the face before it has none (at the start of a line), is the
  // built-in face's: no face is looked for it.
  const Font::Coverage common = _font->Cover("12' هدف");
  EXPECT_EQ(common.faces[0], 0u);
  EXPECT_EQ(common.faces[2], 0u);
  EXPECT_NE(common.faces[4], 0u);
  // A font that is not one is refused with its name.
  auto bad = _font->AddFallback("broken.ttf", "not a font");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("broken.ttf"), std::string::npos);
}

TEST_F(TextScriptsTest, ALayoutIsShapedOnceAndKeptUntilTheChainChanges) {
  const TextLayout first = _font->Layout("손흥민 골", 24.0f, 200.0f);
  EXPECT_EQ(_font->CachedLayouts(), 1u);
  const TextLayout again = _font->Layout("손흥민 골", 24.0f, 200.0f);
  EXPECT_EQ(_font->CachedLayouts(), 1u);
  EXPECT_EQ(again.glyphs.size(), first.glyphs.size());
  _font->Layout("손흥민 골", 24.0f, 100.0f);
  EXPECT_EQ(_font->CachedLayouts(), 2u) << "another box is another layout";
  ASSERT_TRUE(_font->AddFallback("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf").ok());
  EXPECT_EQ(_font->CachedLayouts(), 0u);
}

// A text drawn by our layout and rasterizer, and by hb-view on the same face: ink in the same place, column
// by column. A reversed or unjoined Arabic word, or glyphs of the wrong face, would not match. Both pictures
// are kept in the test's folder (text-NAME-ours.png, text-NAME-hb-view.png) to look at.
struct Ink {
  int width = 0;
  std::vector<double> columns;  // ink per column over the inked width, in 64 bins
};

Ink InkOf(const std::vector<std::uint8_t>& coverage, int width, int height) {
  int x0 = width, x1 = -1;
  std::vector<double> sum(static_cast<std::size_t>(width), 0.0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double v = coverage[static_cast<std::size_t>(y * width + x)] / 255.0;
      sum[static_cast<std::size_t>(x)] += v;
      if (v > 0.2) x0 = std::min(x0, x), x1 = std::max(x1, x);
    }
  Ink ink;
  if (x1 < x0) return ink;
  ink.width = x1 - x0 + 1;
  ink.columns.assign(64, 0.0);
  for (int x = x0; x <= x1; ++x)
    ink.columns[static_cast<std::size_t>((x - x0) * 64 / ink.width)] += sum[static_cast<std::size_t>(x)];
  return ink;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(a.size()), mb /= static_cast<double>(b.size());
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - ma) * (b[i] - mb), aa += (a[i] - ma) * (a[i] - ma), bb += (b[i] - mb) * (b[i] - mb);
  }
  return ab / std::sqrt(aa * bb);
}

TEST_F(TextScriptsTest, DrawsAsHbViewDoes) {
  const std::filesystem::path dir = ::testing::TempDir();
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {{"arabic-title", "عرضية من زياد القباني"},
                        {"korean-title", "손흥민 볼 탈취"},
                        {"chinese-name", "黄涛"},
                        {"hebrew", "ערן זהבי"},
                        {"devanagari", "सुनील छेत्री"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextLayout layout = _font->Layout(c.text, 48.0f);
    ASSERT_FALSE(layout.glyphs.empty());
    const std::uint16_t face = layout.glyphs.back().face;
    const int width = static_cast<int>(layout.size.x) + 32, height = static_cast<int>(layout.size.y) + 32;
    std::vector<std::uint8_t> ours(static_cast<std::size_t>(width * height), 0);
    for (const PlacedGlyph& g : layout.glyphs) {
      const GlyphBitmap b = _font->Rasterize(g.glyphIndex, g.pixelSize, g.face);
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
          const int px = 16 + static_cast<int>(g.origin.x) + b.left + x,
                    py = 16 + static_cast<int>(g.origin.y) - b.top + y;
          if (px < 0 || py < 0 || px >= width || py >= height) continue;
          auto& v = ours[static_cast<std::size_t>(py * width + px)];
          v = std::max(v, b.coverage[static_cast<std::size_t>(y * b.width + x)]);
        }
    }
    std::vector<std::uint8_t> rgba;
    for (std::uint8_t v : ours)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(255 - v),
                               static_cast<std::uint8_t>(255 - v), 255});
    ASSERT_TRUE(
        WritePng((dir / (std::string("text-") + c.name + "-ours.png")).string(), width, height, rgba).ok());

    const FontFile file = _font->FaceFile(face);
    const std::filesystem::path input = dir / "hb-view-input.txt";
    const std::filesystem::path output = dir / (std::string("text-") + c.name + "-hb-view.png");
    std::ofstream(input, std::ios::binary) << c.text;
    const std::string command =
        "hb-view --font-size=48 --margin=16 --output-format=png --face-index=" + std::to_string(file.index) +
        " --text-file='" + input.string() + "' -o '" + output.string() + "' '" + file.path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto bytes = ReadWholeFile(output.string(), kContentFileLimit);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto image =
        DecodePngImage({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, "hb-view");
    ASSERT_TRUE(image.ok()) << image.error();
    std::vector<std::uint8_t> theirs(static_cast<std::size_t>(image->width * image->height));
    for (std::size_t i = 0; i < theirs.size(); ++i)
      theirs[i] = static_cast<std::uint8_t>(255 - image->rgba[i * 4 + 1]);

    const Ink a = InkOf(ours, width, height), b = InkOf(theirs, image->width, image->height);
    ASSERT_GT(a.width, 0);
    ASSERT_GT(b.width, 0);
    EXPECT_NEAR(a.width, b.width, 0.05 * b.width + 3) << "the same ink width";
    EXPECT_GT(Correlation(a.columns, b.columns), 0.9) << "the same ink column by column";
  }
}

TEST(TextCharacters, CountsCodePointsAndNamesScripts) {
  EXPECT_EQ(CountCharacters("Müller"), 6u);
  EXPECT_EQ(CountCharacters("손흥민"), 3u);
  EXPECT_EQ(CountCharacters("e\xCC\x81"), 2u);  // a letter and its mark are two
  EXPECT_EQ(CountCharacters("a\x80"), 2u);
  EXPECT_EQ(ScriptName(0x0F40), "Tibetan");
  EXPECT_EQ(ScriptName(U'م'), "Arabic");
  EXPECT_EQ(ScriptName(U'1'), "Common");
}

}  // namespace
}  // namespace pw
