#pragma once
// The pictures an import makes: player portraits (shirt in the team colour, initials and number), hotspot
// cards (the minute and a caption) and the final card (the score), drawn on the CPU with a 5 x 7 bitmap font,
// so that a text in its letters (Latin, accents folded) gives the same bytes on every machine. A text the
// bitmap font cannot draw (a name in Arabic, Korean, Chinese...) is drawn in its own script by the text
// engine (platform/render/Font.h: the built-in face and the system's), as tall as the bitmap font's capitals.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace pw::importer {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// RGBA8 pixels, rows top-down, opaque.
class Canvas {
 public:
  Canvas(int width, int height, Rgb fill);

  int Width() const { return _width; }
  int Height() const { return _height; }
  const std::vector<std::uint8_t>& Pixels() const { return _rgba; }
  Rgb At(int x, int y) const;

  void FillRect(int x0, int y0, int x1, int y1, Rgb colour);
  void Disc(float cx, float cy, float radius, Rgb colour);
  void Ring(float cx, float cy, float radius, float thickness, Rgb colour);
  // Fills the polygon (even-odd rule, sampled at pixel centres).
  void Polygon(const std::vector<std::pair<float, float>>& points, Rgb colour);
  // Upper-case text in the bitmap font, each font pixel a scale × scale block; (x, y) is the top-left. A text
  // the bitmap font cannot draw is drawn by the text engine, its baseline where the capitals would end.
  void Text(int x, int y, std::string_view utf8, int scale, Rgb colour);
  void TextCentred(float cx, int y, std::string_view utf8, int scale, Rgb colour);
  static int TextWidth(std::string_view utf8, int scale);
  // Text in centred lines as wide as lineChars letters of the bitmap font, at most maxLines of them, lineStep
  // apart (the bitmap font's lines break between words; the text engine's where the Unicode rules allow, its
  // lines as far apart as its faces have them).
  void TextBlock(float cx, int y, std::string_view utf8, int scale, int lineChars, int maxLines, int lineStep,
                 Rgb colour);
  void Paste(const Canvas& other, int x0, int y0);

  Result<std::vector<std::uint8_t>> EncodePng() const;

 private:
  void Blend(int x, int y, Rgb colour, float alpha);
  // Through the text engine, in a box from left that is width wide (0: as wide as the text), centred; false
  // where there is no text engine (the built-in face cannot be read).
  bool EngineText(float left, int y, std::string_view utf8, int scale, float width, int maxLines, Rgb colour);

  int _width;
  int _height;
  std::vector<std::uint8_t> _rgba;
};

// The text folded to the bitmap font's letters: upper case, accented Latin letters folded to their base
// letter, anything else the font lacks as '?'.
std::string FoldForFont(std::string_view utf8);
// "Kwabe Lindqvist" gives "KL", "Neymar" gives "N". A name the bitmap font cannot draw keeps its own letters,
// kept apart by a zero-width non-joiner: each with the marks on it ("손흥민" gives "손", "三笘 薫" "三"
// U+200C "薫"), an Arabic word's after its article al- ("كريم الحداد" "ك" U+200C "ح"), a Thai word's first
// consonant.
std::string Initials(std::string_view name);

Rgb Shade(Rgb colour, double factor);

inline constexpr int kPortraitSize = 128;
Canvas DrawPortrait(std::string_view name, int number, Rgb shirt, Rgb background);
Canvas DrawHotspotCard(Rgb colour, std::string_view minute, std::string_view caption);
// header: "FULL TIME" over a match's score.
Canvas DrawFinalCard(Rgb colour, std::string_view header, std::string_view score, std::string_view caption);

}  // namespace pw::importer
