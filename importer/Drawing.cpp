/*
 * Paints portraits and cards into an opaque RGBA pixel buffer and encodes it as PNG. Shapes and
 * text alike reach the pixels through Canvas::Blend, which does the clipping, so drawing may run
 * over the edges. Text takes one of two routes: the small bitmap font when it can draw every
 * character, otherwise a text engine shared by the process, with the bitmap font's '?' as the
 * fallback when that engine has no font. Measuring and drawing must choose the same route, or
 * centred text would shift. Both lock the engine's mutex themselves, so neither may be called with
 * it held.
 */
#include "importer/Drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <span>

#include "platform/core/Utf8.h"
#include "platform/media/Png.h"
#include "platform/render/Font.h"
#include "platform/render/LineBreak.h"

namespace pw::importer {
namespace {

// One character of the bitmap font: seven rows from the top down, five columns each, where '#' is
// a filled cell.
struct Glyph {
  char ch;
  std::array<const char*, 7> rows;
};

// 5 x 7 capitals, digits and the punctuation that names, minutes and scores use.
constexpr Glyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    {'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
};

// An unknown character is drawn as '?'. The recursion ends only because kFont holds '?', so that
// entry must stay.
const Glyph& GlyphOf(char ch) {
  for (const Glyph& g : kFont)
    if (g.ch == ch) return g;
  return GlyphOf('?');
}

// The base capital of U+00C0 to U+017F (Latin-1 letters and Latin Extended-A), '?' for the few non-letters.
constexpr std::string_view kLatinFold =
    "AAAAAAACEEEEIIIIDNOOOOO?OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO?"
    "OUUUUYTYAAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIII"
    "IIIIIIIIJJKKKLLLLLLLLLLNNNNNNNNNOOOOOOOORRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";

// Decodes one UTF-8 sequence at text[i], advancing i; a malformed byte gives U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  // Needs i < text.size() on entry. At least one byte is consumed each time, so loops over damaged
  // text still come to an end.
  const auto b = static_cast<unsigned char>(text[i++]);
  if (b < 0x80) return b;
  // The first byte tells how many continuation bytes follow; 0x80 to 0xBF is itself a continuation
  // byte and cannot start a sequence, hence -1.
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // Keeps the payload bits of the first byte: five for a two-byte sequence, four for three, three
  // for four. For C3 A9 this gives 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed, so the next call starts on it and a valid
    // character after a cut-off one is kept.
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  return cp;
}

// Maps a code point to the bitmap font's capitals: U+00E9 is entry 41 of kLatinFold, 'E'. ASCII
// other than a to z passes unchanged even when the font lacks it, so callers still have to check
// with InBitmapFont.
char FoldCodePoint(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return static_cast<char>(cp - 'a' + 'A');
  if (cp < 0x80) return static_cast<char>(cp);
  if (cp >= 0xC0 && cp < 0xC0 + kLatinFold.size()) return kLatinFold[cp - 0xC0];
  return '?';
}

float Clamp01(float v) {
  return v <= 0.0f ? 0.0f : v >= 1.0f ? 1.0f : v;
}

// Words of the caption in lines of at most `width` characters.
std::vector<std::string> WrapWords(std::string_view caption, std::size_t width) {
  std::vector<std::string> lines;
  std::string current;
  std::size_t i = 0;
  while (i < caption.size()) {
    std::size_t end = caption.find(' ', i);
    if (end == std::string_view::npos) end = caption.size();
    std::string word(caption.substr(i, end - i));
    i = end + 1;
    // Runs of spaces give empty words, which are dropped, so lines never start or end with a
    // space.
    if (word.empty()) continue;
    // The 1 is the joining space. At width 10, "late goal" (9) fits, but adding "wins" would make
    // 14 and starts a new line. A single word longer than the width is not cut and gets a line to
    // itself.
    if (!current.empty() && current.size() + 1 + word.size() > width) {
      lines.push_back(current);
      current = word;
    } else {
      current = current.empty() ? word : current + " " + word;
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

bool InBitmapFont(char c) {
  return std::any_of(std::begin(kFont), std::end(kFont), [c](const Glyph& g) { return g.ch == c; });
}

// Whether the bitmap font draws every character of the text (folded as FoldForFont folds it), none as '?'.
bool BitmapDraws(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, i);
    const char c = FoldCodePoint(cp);
    // A '?' that was typed is fine; a '?' that came from folding means the letter was lost, and
    // the text should go to the engine instead.
    if (!InBitmapFont(c) || (c == '?' && cp != U'?')) return false;
  }
  return true;
}

// The text engine (the built-in face, the system's faces behind it) for the texts the bitmap font cannot
// draw; one for the process, drawing one text at a time. Null where the built-in face cannot be read.
struct Engine {
  // A failed load is not an error here: font stays null, and the callers test for that and use the
  // bitmap font.
  Engine() {
    if (auto loaded = Font::Load(kDefaultFontPath)) font = std::move(*loaded);
  }
  // Guards font and must be held for as long as the font is in use.
  std::mutex mutex;
  std::unique_ptr<Font> font;
};
Engine& TextEngine() {
  // Built on first use, so a run whose texts all suit the bitmap font never loads the face. The
  // language makes this initialisation thread-safe; the mutex covers the use afterwards.
  static Engine engine;
  return engine;
}

// The text engine's size for text as tall as the bitmap font's capitals at scale (7 × scale pixels: the
// built-in face's capitals are 0.73 of its size).
float EngineSize(int scale) {
  // For example, scale 2 gives 14 / 0.73 = 19.2, rounded to 19.
  return std::round(7.0f * static_cast<float>(scale) / 0.73f);
}

}  // namespace

// Gives exactly one character per code point, whatever its length in UTF-8, so the result's size
// is the number of letter cells; TextWidth relies on that.
std::string FoldForFont(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    char c = FoldCodePoint(NextCodePoint(utf8, i));
    out += InBitmapFont(c) ? c : '?';
  }
  return out;
}

// One letter for a single word, two for more, and "?" for a name that is empty or only spaces.
// Middle words are ignored: "Rio de Oro" gives "RO".
std::string Initials(std::string_view name) {
  if (!BitmapDraws(name)) {
    // In the name's own letters: the first letter of its first word and of its last, each with the marks on
    // it.
    const std::vector<char32_t> cps = DecodeUtf8(name);
    // The index is taken by value, so moving it past vowels, articles or marks leaves the caller's
    // first and start as they were.
    auto letterAt = [&](std::size_t at) {
      // Thai and Lao initials are a word's first consonant: a vowel written before it is passed over, and
      // the marks on it are left out.
      const bool thaiOrLao = cps[at] >= 0x0E00 && cps[at] <= 0x0EFF;
      if (thaiOrLao) {
        // Stops at the last code point at the latest, so a text that ends in such a vowel returns
        // that vowel rather than reading past the end.
        while (at + 1 < cps.size() &&
               ((cps[at] >= 0x0E40 && cps[at] <= 0x0E44) || (cps[at] >= 0x0EC0 && cps[at] <= 0x0EC4)))
          ++at;
        return std::u32string(1, cps[at]);
      }
      // Arabic initials pass over the article al- (ال) that starts a word.
      if (cps[at] == 0x0627 && at + 2 < cps.size() && cps[at + 1] == 0x0644 && cps[at + 2] != U' ') at += 2;
      // Combining marks are separate code points after their letter; leaving them behind would
      // change or misspell the initial.
      std::u32string letter(1, cps[at]);
      while (++at < cps.size() && LineClassOf(cps[at]) == LineClass::CM) letter += cps[at];
      return letter;
    };
    // Besides the plain space, the ideographic space and the no-break space separate words.
    // Neither is in the bitmap font, so names that use them always come this way.
    auto space = [](char32_t cp) { return cp == U' ' || cp == 0x3000 || cp == 0xA0; };
    std::size_t first = 0;
    while (first < cps.size() && space(cps[first])) ++first;
    if (first == cps.size()) return "?";
    std::u32string out = letterAt(first);
    std::size_t last = cps.size();
    while (last > first && space(cps[last - 1])) --last;
    // Walks back from the end of the last word to its start. For a one-word name this arrives at
    // first, and no second letter is added.
    std::size_t start = last;
    while (start > first && !space(cps[start - 1])) --start;
    // A joiner-breaking mark keeps two Arabic letters apart, as initials are.
    if (start > first) out += U'\u200C' + letterAt(start);
    std::string utf8;
    // Encodes the code points back to UTF-8, the inverse of NextCodePoint: the joiner-breaking
    // U+200C becomes E2 80 8C.
    for (char32_t cp : out) {
      if (cp < 0x80) {
        utf8 += static_cast<char>(cp);
      } else if (cp < 0x800) {
        utf8 += static_cast<char>(0xC0 | (cp >> 6));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (cp >> 12));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        utf8 += static_cast<char>(0xF0 | (cp >> 18));
        utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    return utf8;
  }
  std::string folded = FoldForFont(name);
  std::string out;
  std::size_t first = folded.find_first_not_of(' ');
  if (first == std::string::npos) return "?";
  out += folded[first];
  // The search starts at the last non-space, so trailing spaces do not pass for the gap before a
  // last word.
  std::size_t lastSpace = folded.find_last_of(' ', folded.find_last_not_of(' '));
  // A space before first is only leading blank, so it must not bring in the same word's letter a
  // second time.
  if (lastSpace != std::string::npos && lastSpace > first && lastSpace + 1 < folded.size())
    out += folded[lastSpace + 1];
  return out;
}

// Scales each channel: a factor below 1 darkens, above 1 lightens. The clamp stops a bright
// channel from wrapping round when it is narrowed to a byte: 250 * 1.18 = 295 becomes 255.
Rgb Shade(Rgb colour, double factor) {
  auto one = [&](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(c * factor), 0L, 255L));
  };
  return {one(colour.r), one(colour.g), one(colour.b)};
}

// Pixels lie row by row from the top, four bytes each. The sizes must not be negative, as they are
// converted to unsigned before being multiplied.
Canvas::Canvas(int width, int height, Rgb fill)
    : _width(width),
      _height(height),
      _rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
  for (std::size_t i = 0; i < _rgba.size(); i += 4) {
    _rgba[i] = fill.r;
    _rgba[i + 1] = fill.g;
    _rgba[i + 2] = fill.b;
    // Alpha is set here once; Blend changes only the three colour bytes, so the picture stays
    // opaque.
    _rgba[i + 3] = 255;
  }
}

Rgb Canvas::At(int x, int y) const {
  // Outside the canvas a default Rgb comes back instead of a read past the buffer.
  if (x < 0 || y < 0 || x >= _width || y >= _height) return {};
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)) * 4;
  return {_rgba[i], _rgba[i + 1], _rgba[i + 2]};
}

// Mixes the colour over what is there: 200 over 100 at alpha 0.25 gives 125. Pixels outside the
// canvas are skipped, which the shapes and text rely on. Alpha above 1 is not limited here, so
// callers pass at most 1.
void Canvas::Blend(int x, int y, Rgb colour, float alpha) {
  if (alpha <= 0.0f || x < 0 || y < 0 || x >= _width || y >= _height) return;
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)) * 4;
  auto mix = [&](std::uint8_t under, std::uint8_t over) {
    return static_cast<std::uint8_t>(std::lround(under * (1.0f - alpha) + over * alpha));
  };
  _rgba[i] = mix(_rgba[i], colour.r);
  _rgba[i + 1] = mix(_rgba[i + 1], colour.g);
  _rgba[i + 2] = mix(_rgba[i + 2], colour.b);
}

// x1 and y1 are exclusive, so rectangles that share an edge neither overlap nor leave a gap. An
// empty or reversed rectangle draws nothing.
void Canvas::FillRect(int x0, int y0, int x1, int y1, Rgb colour) {
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(_width, x1);
  y1 = std::min(_height, y1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) Blend(x, y, colour, 1.0f);
}

// Coverage falls from 1 to 0 over one pixel across the edge, measured at pixel centres: with
// radius 50, a distance of 49.5 gives 1, 50 gives 0.5 and 50.5 gives 0. The loops reach a pixel
// beyond the radius to take in that soft edge.
void Canvas::Disc(float cx, float cy, float radius, Rgb colour) {
  for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y)
    for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x)
      Blend(x, y, colour,
            Clamp01(radius + 0.5f -
                    std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy)));
}

void Canvas::Ring(float cx, float cy, float radius, float thickness, Rgb colour) {
  const float outer = radius + thickness / 2;
  for (int y = static_cast<int>(cy - outer) - 1; y <= static_cast<int>(cy + outer) + 1; ++y)
    for (int x = static_cast<int>(cx - outer) - 1; x <= static_cast<int>(cx + outer) + 1; ++x) {
      // Signed distance to the edge of the band, negative inside it. With radius 35 and thickness
      // 4 the band runs from 33 to 37: at 36.5 the result is -0.5, full colour, and at 37 it is 0,
      // half colour.
      float d = std::fabs(std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy) -
                          radius) -
                thickness / 2;
      Blend(x, y, colour, Clamp01(0.5f - d));
    }
}

// Fills row by row with the even-odd rule and hard edges. The outline closes itself from the last
// point to the first, and fewer than three points draw nothing.
void Canvas::Polygon(const std::vector<std::pair<float, float>>& points, Rgb colour) {
  if (points.size() < 3) return;
  float minY = points[0].second, maxY = points[0].second;
  for (const auto& p : points) {
    minY = std::min(minY, p.second);
    maxY = std::max(maxY, p.second);
  }
  for (int y = std::max(0, static_cast<int>(minY)); y <= std::min(_height - 1, static_cast<int>(maxY)); ++y) {
    // Each row is sampled at the height of its pixel centres.
    const float py = static_cast<float>(y) + 0.5f;
    std::vector<float> crossings;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto& a = points[i];
      const auto& b = points[(i + 1) % points.size()];
      // Only an edge with its ends on different sides of the row counts. This leaves out
      // horizontal edges, so the division is never by zero, and counts a corner lying on the row
      // consistently, so crossings come in pairs.
      if ((a.second > py) != (b.second > py))
        crossings.push_back(a.first + (py - a.second) * (b.first - a.first) / (b.second - a.second));
    }
    // Edges are met in outline order; the pairs below are inside spans only once sorted from left
    // to right.
    std::sort(crossings.begin(), crossings.end());
    // A pixel belongs to the span when its centre does, with the right end left out: crossings at
    // 2.5 and 5.5 fill pixels 2, 3 and 4.
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
      for (int x = std::max(0, static_cast<int>(std::ceil(crossings[k] - 0.5f)));
           x < std::min(_width, static_cast<int>(std::ceil(crossings[k + 1] - 0.5f))); ++x)
        Blend(x, y, colour, 1.0f);
  }
}

// Returns false only when there is no font, which tells the caller to use the bitmap font. A text
// that lays out to no glyphs counts as done.
bool Canvas::EngineText(float left, int y, std::string_view utf8, int scale, float width, int maxLines,
                        Rgb colour) {
  Engine& engine = TextEngine();
  // Held until the last glyph is drawn, as layout and rasterising both use the shared font. The
  // mutex is not recursive, so nothing below may call TextWidth or Text.
  const std::lock_guard<std::mutex> lock(engine.mutex);
  if (engine.font == nullptr) return false;
  Font& font = *engine.font;
  const float size = EngineSize(scale);
  const TextLayout layout = font.Layout(utf8, size, width, TextAlign::Center, maxLines);
  if (layout.glyphs.empty()) return true;
  std::vector<GlyphBitmap> bitmaps;
  float firstBaseline = layout.glyphs[0].origin.y;
  // Starts as an impossible range, so text without any ink fails the inkBottom > inkTop test below
  // and keeps its baseline placement.
  float inkTop = 1e9f;
  float inkBottom = -1e9f;
  for (const PlacedGlyph& g : layout.glyphs) {
    // One bitmap is stored for every glyph, even an empty one, because the drawing loop pairs the
    // two lists by index.
    bitmaps.push_back(font.Rasterize(g.glyphIndex, g.pixelSize, g.face));
    firstBaseline = std::min(firstBaseline, g.origin.y);
    // Bitmaps without rows, as a space may have, would falsify the ink range. Since y grows
    // downwards and top counts up from the baseline, a glyph at y 20 with top 14 and height 18 has
    // ink from 6 to 24.
    if (bitmaps.back().height > 0) {
      inkTop = std::min(inkTop, g.origin.y - static_cast<float>(bitmaps.back().top));
      inkBottom =
          std::max(inkBottom, g.origin.y - static_cast<float>(bitmaps.back().top - bitmaps.back().height));
    }
  }
  // The first line's baseline where the bitmap font's capitals end; one line's ink (a descender, marks above
  // and below) is centred on the capitals' rows instead, so that it keeps clear of what is drawn below.
  const float capitals = static_cast<float>(7 * scale);
  // With y 52 and scale 4 the capitals end at 80; a first baseline at 30 in the layout gives top =
  // 50, which puts it on 80.
  float top = static_cast<float>(y) + capitals - firstBaseline;
  // Ink from 6 to 24 at scale 4 is 18 tall in 28 rows, so it starts 5 rows below y; subtracting
  // inkTop takes out the offset it already has in the layout.
  if (layout.lineCount == 1 && inkBottom > inkTop)
    top = static_cast<float>(y) + (capitals - (inkBottom - inkTop)) / 2.0f - inkTop;
  for (std::size_t k = 0; k < layout.glyphs.size(); ++k) {
    const PlacedGlyph& g = layout.glyphs[k];
    const GlyphBitmap& bitmap = bitmaps[k];
    // Positions are rounded to whole pixels because the bitmaps are copied cell by cell, without
    // resampling.
    const int x0 = static_cast<int>(std::lround(left + g.origin.x)) + bitmap.left;
    const int y0 = static_cast<int>(std::lround(top + g.origin.y)) - bitmap.top;
    for (int by = 0; by < bitmap.height; ++by)
      for (int bx = 0; bx < bitmap.width; ++bx)
        Blend(x0 + bx, y0 + by, colour,
              static_cast<float>(
                  bitmap.coverage[static_cast<std::size_t>(by) * static_cast<std::size_t>(bitmap.width) +
                                  static_cast<std::size_t>(bx)]) /
                  255.0f);
  }
  return true;
}

// x and y are the top left corner of the first capital, not a baseline.
void Canvas::Text(int x, int y, std::string_view utf8, int scale, Rgb colour) {
  // The engine is asked only for text the bitmap font cannot draw. If it has no font, the loop
  // below still draws the text, with '?' for the letters it lacks.
  if (!BitmapDraws(utf8) && EngineText(static_cast<float>(x), y, utf8, scale, 0.0f, 0, colour)) return;
  for (char c : FoldForFont(utf8)) {
    const Glyph& glyph = GlyphOf(c);
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx)
        if (glyph.rows[static_cast<std::size_t>(gy)][static_cast<std::size_t>(gx)] == '#')
          FillRect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, colour);
    // Five columns of letter and one of gap.
    x += 6 * scale;
  }
}

int Canvas::TextWidth(std::string_view utf8, int scale) {
  // Mirrors the choice of font made in Text, including the fall to the bitmap font when the engine
  // has none.
  if (!BitmapDraws(utf8)) {
    Engine& engine = TextEngine();
    // Released when this block ends, so TextCentred can measure first and then let Text take the
    // lock again.
    const std::lock_guard<std::mutex> lock(engine.mutex);
    if (engine.font != nullptr)
      return static_cast<int>(std::ceil(engine.font->Measure(utf8, EngineSize(scale)).x));
  }
  const int n = static_cast<int>(FoldForFont(utf8).size());
  // The last letter has no gap after it: two letters at scale 4 are 48 - 4 = 44 pixels wide. An
  // empty text would come out negative, hence the max.
  return std::max(0, n * 6 * scale - scale);
}

// Two bitmap letters at scale 4 around 64 start at 64 - 22 = 42.
void Canvas::TextCentred(float cx, int y, std::string_view utf8, int scale, Rgb colour) {
  Text(static_cast<int>(std::lround(cx - static_cast<float>(TextWidth(utf8, scale)) / 2.0f)), y, utf8, scale,
       colour);
}

void Canvas::TextBlock(float cx, int y, std::string_view utf8, int scale, int lineChars, int maxLines,
                       int lineStep, Rgb colour) {
  // The width of lineChars letters of the bitmap font.
  const int width = lineChars * 6 * scale - scale;
  // The engine wraps by pixel width and uses its own line spacing; lineStep serves only the bitmap
  // lines below. Ten letters at scale 2 make a block 118 pixels wide.
  if (!BitmapDraws(utf8) && EngineText(cx - static_cast<float>(width) / 2.0f, y, utf8, scale,
                                       static_cast<float>(width), maxLines, colour))
    return;
  const std::vector<std::string> lines = WrapWords(utf8, static_cast<std::size_t>(lineChars));
  // Lines beyond maxLines are dropped without any sign of the cut.
  for (std::size_t k = 0; k < lines.size() && k < static_cast<std::size_t>(maxLines); ++k)
    TextCentred(cx, y + static_cast<int>(k) * lineStep, lines[k], scale, colour);
}

// Copies opaquely, with no regard to alpha; whatever falls outside this canvas is clipped.
void Canvas::Paste(const Canvas& other, int x0, int y0) {
  for (int y = 0; y < other._height; ++y)
    for (int x = 0; x < other._width; ++x) Blend(x0 + x, y0 + y, other.At(x, y), 1.0f);
}

Result<std::vector<std::uint8_t>> Canvas::EncodePng() const {
  // The pw:: is needed, as the bare name would find this member function instead. TopDown matches
  // the row order of the buffer.
  return pw::EncodePng(std::span<const std::uint8_t>(_rgba), _width, _height, RowOrder::TopDown, 6);
}

// Painted from back to front, each step covering the last: stripes, shirt, collar, then lettering.
// The shirt's points are fixed pixels, symmetric about x = 64, where the text is centred too; a
// change of kPortraitSize does not scale them.
Canvas DrawPortrait(std::string_view name, int number, Rgb shirt, Rgb background) {
  Canvas canvas(kPortraitSize, kPortraitSize, background);
  const Rgb pale = Shade(background, 0.92);
  for (int y = 0; y < kPortraitSize; y += 16) canvas.FillRect(0, y, kPortraitSize, y + 8, pale);
  canvas.Polygon({{26, 34},
                  {48, 22},
                  {57, 29},
                  {71, 29},
                  {80, 22},
                  {102, 34},
                  {118, 60},
                  {99, 70},
                  {92, 61},
                  {92, 122},
                  {36, 122},
                  {36, 61},
                  {29, 70},
                  {10, 60}},
                 shirt);
  // Reuses the shirt's four neck points, so the darker collar meets its top edge exactly.
  canvas.Polygon({{48, 22}, {57, 29}, {71, 29}, {80, 22}, {74, 38}, {54, 38}}, Shade(shirt, 0.7));
  // Picks lettering that stands out: a red of 200, 30, 30 sums to 260 and gets white, a light grey
  // of 240 each sums to 720 and gets near-black. The bytes are added as int, so the sum cannot
  // wrap.
  const Rgb ink = shirt.r + shirt.g + shirt.b < 420 ? Rgb{255, 255, 255} : Rgb{20, 20, 30};
  canvas.TextCentred(64, 52, Initials(name), 4, ink);
  // A number of 0 or less means none is shown.
  if (number > 0) canvas.TextCentred(64, 90, std::to_string(number), 2, ink);
  return canvas;
}

Canvas DrawHotspotCard(Rgb colour, std::string_view minute, std::string_view caption) {
  const int w = 256, h = 160;
  Canvas canvas(w, h, colour);
  const Rgb light = Shade(colour, 1.18);
  // Diagonal stripes: x + y is constant along a diagonal, so sums 0 to 13 are light, 14 to 41 keep
  // the base colour, and 42 starts the next light one.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (((x + y) / 14) % 3 == 0) canvas.FillRect(x, y, x + 1, y + 1, light);
  const Rgb dark = Shade(colour, 0.55);
  canvas.FillRect(0, h - 16, w, h - 12, {250, 250, 250});
  canvas.FillRect(0, h - 9, w, h - 5, dark);
  // A ball in a white disc.
  canvas.Disc(66, 72, 50, {250, 250, 250});
  canvas.Ring(66, 72, 35, 4, dark);
  canvas.Polygon({{66, 58}, {79, 68}, {74, 84}, {58, 84}, {53, 68}}, dark);
  // Longer minutes get smaller letters: 45+2' has five characters, 116 pixels wide at scale 4,
  // while at scale 6 it would take 174 and run past the right edge.
  canvas.TextCentred(188, 18, minute, minute.size() > 4 ? 4 : 6, {255, 255, 255});
  // Up to three bitmap lines at y 76, 96 and 116, each 14 tall, end at 130, clear of the white
  // strip that starts at 144.
  canvas.TextBlock(188, 76, caption, 2, 10, 3, 20, {255, 255, 255});
  return canvas;
}

Canvas DrawFinalCard(Rgb colour, std::string_view header, std::string_view score, std::string_view caption) {
  const int w = 320, h = 200;
  Canvas canvas(w, h, Shade(colour, 0.8));
  // Stripes 20 wide in the full colour over the darker fill; the panel drawn next leaves them
  // showing only as a 14-pixel frame.
  for (int x = 0; x < w; x += 40) canvas.FillRect(x, 0, x + 20, h, colour);
  canvas.FillRect(14, 14, w - 14, h - 14, Shade(colour, 0.45));
  canvas.TextCentred(w / 2.0f, 30, header, 4, {255, 255, 255});
  // Takes the large size if it fits with 20 pixels free at each side: six bitmap characters at
  // scale 8 are exactly 280 wide and fit, seven would be 328 and drop to scale 5, 205 wide.
  canvas.TextCentred(w / 2.0f, 78, score, Canvas::TextWidth(score, 8) <= w - 40 ? 8 : 5, {255, 224, 90});
  // 24 letters at scale 2 are 286 pixels wide, just inside the 292 of the panel, and a second
  // bitmap line ends at 176, above the panel's edge at 186.
  canvas.TextBlock(w / 2.0f, 144, caption, 2, 24, 2, 18, {255, 255, 255});
  return canvas;
}

}  // namespace pw::importer
