/*
 * Exercises the UTF-8 decoder on its own, then the text engine on the font the fixture loads:
 * measuring, wrapping, aligning, rasterizing and cutting. Most expected values come from the font
 * itself: a test measures a word first and then builds its wrap width or offset from that, so few
 * exact glyph metrics are written down. Glyph indices tie the calls together, since a layout
 * yields the index that the rasterizer takes and that identifies the ellipsis.
 */
#include "platform/render/Font.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/render/FontFixture.h"

namespace pw {
namespace {

TEST(DecodeUtf8, DecodesAndReplacesMalformedSequences) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<char32_t> expected;
  };
  // A malformed sequence costs one U+FFFD per byte, not one per sequence: the truncated E2 82
  // gives two, the surrogate ED A0 80 three. The lone continuation case splits its literal because
  // a hex escape takes every hex digit that follows, and "b" is one.
  const std::vector<Case> cases = {
      {"ascii", "Ab 1", {U'A', U'b', U' ', U'1'}},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8F\x86", {0xE9, 0x20AC, 0x1F3C6}},
      {"lone continuation byte",
       "a\x80"
       "b",
       {U'a', 0xFFFD, U'b'}},
      {"truncated at the end", "a\xE2\x82", {U'a', 0xFFFD, 0xFFFD}},
      {"overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}},
      {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.text), c.expected) << c.name;
  }
}

class FontTest : public testing::FontFixture {};

TEST_F(FontTest, MissingFileIsAnErrorNamingIt) {
  auto font = Font::Load("/nonexistent/Font.ttf");
  ASSERT_FALSE(font.ok());
  EXPECT_NE(font.error().find("/nonexistent/Font.ttf"), std::string::npos);
}

TEST_F(FontTest, MeasuresOneLineThatGrowsWithTextAndSize) {
  const glm::vec2 short24 = _font->Measure("Hotspot", 24.0f);
  const glm::vec2 long24 = _font->Measure("Hotspot reached", 24.0f);
  const glm::vec2 short48 = _font->Measure("Hotspot", 48.0f);
  EXPECT_GT(short24.x, 24.0f);
  EXPECT_GT(long24.x, short24.x);
  // Height follows the size and the line count, not the length of the text.
  EXPECT_EQ(long24.y, short24.y);
  EXPECT_NEAR(short48.x, 2.0f * short24.x, 0.1f * short24.x);
  EXPECT_GT(short48.y, 1.8f * short24.y);
  // Empty text measures zero in height too, not one line high.
  EXPECT_EQ(_font->Measure("", 24.0f), glm::vec2(0.0f));
}

TEST_F(FontTest, WrapsBetweenWordsAndKeepsLinesWithinTheWidth) {
  const float word = _font->Measure("distance", 20.0f).x;
  // At one and a half words, one word fits and two do not, so three words must give three lines.
  const TextLayout layout = _font->Layout("distance distance distance", 20.0f, word * 1.5f);
  EXPECT_EQ(layout.lineCount, 3);
  EXPECT_LE(layout.size.x, word * 1.5f);
  EXPECT_NEAR(layout.size.y, 3.0f * layout.lineHeight, 0.01f);
  // Each line starts at the left edge: no wrapped space leads a line.
  float minX = 1e9f;
  for (const PlacedGlyph& glyph : layout.glyphs) minX = std::min(minX, glyph.origin.x);
  EXPECT_EQ(minX, 0.0f);
  int lineStarts = 0;
  // The minimum alone would pass with a single line at the edge; counting the glyphs at exactly 0
  // requires one for each of the three lines.
  for (const PlacedGlyph& glyph : layout.glyphs) lineStarts += glyph.origin.x == 0.0f ? 1 : 0;
  EXPECT_EQ(lineStarts, 3);
}

TEST_F(FontTest, BreaksAWordWiderThanTheWidthAndHonoursNewlines) {
  const TextLayout broken = _font->Layout("abcdefghijklmnopqrstuvwxyz", 20.0f, 60.0f);
  EXPECT_GT(broken.lineCount, 2);
  EXPECT_LE(broken.size.x, 60.0f);
  EXPECT_EQ(broken.glyphs.size(), 26u);  // nothing lost at the breaks

  EXPECT_EQ(_font->Layout("one\ntwo", 20.0f).lineCount, 2);
  // The empty line between two newlines counts as a line.
  EXPECT_EQ(_font->Layout("one\n\nthree", 20.0f).lineCount, 3);
}

TEST_F(FontTest, AlignsLinesWithinTheWrapWidth) {
  const float width = _font->Measure("ab", 20.0f).x;
  auto firstX = [&](TextAlign align) {
    // The offset is taken within the 200 wrap width, so centring leaves half of the unused width
    // on the left.
    return _font->Layout("ab", 20.0f, 200.0f, align).glyphs.front().origin.x;
  };
  EXPECT_EQ(firstX(TextAlign::Left), 0.0f);
  EXPECT_NEAR(firstX(TextAlign::Center), (200.0f - width) / 2.0f, 1.0f);
  EXPECT_NEAR(firstX(TextAlign::Right), 200.0f - width, 1.0f);
}

TEST_F(FontTest, RasterizesCoverage) {
  const TextLayout layout = _font->Layout("W", 32.0f);
  ASSERT_EQ(layout.glyphs.size(), 1u);
  const GlyphBitmap bitmap = _font->Rasterize(layout.glyphs[0].glyphIndex, 32);
  ASSERT_GT(bitmap.width, 10);
  ASSERT_GT(bitmap.height, 10);
  EXPECT_GT(bitmap.top, 10);  // stands on the baseline
  // The size asserts come first because max_element on an empty range returns end, which must not
  // be dereferenced.
  EXPECT_EQ(*std::max_element(bitmap.coverage.begin(), bitmap.coverage.end()), 255);
}

TEST_F(FontTest, CutsWhatTheBoxCannotHoldWithAnEllipsis) {
  const float width = _font->Measure("distance distance", 20.0f).x;
  const std::string text = "distance distance distance distance distance distance distance distance";
  const TextLayout whole = _font->Layout(text, 20.0f, width);
  ASSERT_GT(whole.lineCount, 2);
  const TextLayout cut = _font->Layout(text, 20.0f, width, TextAlign::Left, 2);
  EXPECT_EQ(cut.lineCount, 2);
  EXPECT_NEAR(cut.size.y, 2.0f * cut.lineHeight, 0.01f);
  EXPECT_LE(cut.size.x, width);
  // The ellipsis character, U+2026, laid out alone gives the glyph index to look for at the end of
  // the cut text.
  const TextLayout dots = _font->Layout("\xE2\x80\xA6", 20.0f);
  ASSERT_EQ(dots.glyphs.size(), 1u);
  ASSERT_FALSE(cut.glyphs.empty());
  EXPECT_EQ(cut.glyphs.back().glyphIndex, dots.glyphs[0].glyphIndex)
      << "the last kept line ends in an ellipsis";
  // A text that fits is left whole.
  const TextLayout fits = _font->Layout("distance", 20.0f, width, TextAlign::Left, 2);
  EXPECT_EQ(fits.lineCount, 1);
  EXPECT_NE(fits.glyphs.back().glyphIndex, dots.glyphs[0].glyphIndex);
  // One unbroken word far wider than the box still ends within it.
  const TextLayout word = _font->Layout(std::string(2000, 'W'), 20.0f, width, TextAlign::Left, 1);
  // With no space to fall back to, the cut has to land inside the word.
  EXPECT_EQ(word.lineCount, 1);
  EXPECT_LE(word.size.x, width);
}

}  // namespace
}  // namespace pw
