#pragma once
// The pictures an import makes: player portraits (shirt in the team colour, initials and number), hotspot
// cards (the minute and a caption) and the final card (the score), drawn on the CPU with a 5 x 7 bitmap font
// so that an import needs no font file and gives the same bytes on every machine.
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
  // Upper-case text in the bitmap font, each font pixel a scale × scale block; (x, y) is the top-left.
  void Text(int x, int y, std::string_view utf8, int scale, Rgb colour);
  void TextCentred(float cx, int y, std::string_view utf8, int scale, Rgb colour);
  static int TextWidth(std::string_view utf8, int scale);
  void Paste(const Canvas& other, int x0, int y0);

  Result<std::vector<std::uint8_t>> EncodePng() const;

 private:
  void Blend(int x, int y, Rgb colour, float alpha);

  int _width;
  int _height;
  std::vector<std::uint8_t> _rgba;
};

// The text as the bitmap font draws it: upper case, accented Latin letters folded to their base letter,
// anything else the font lacks as '?'.
std::string FoldForFont(std::string_view utf8);
// "Kwabe Lindqvist" gives "KL", "Neymar" gives "N".
std::string Initials(std::string_view name);

Rgb Shade(Rgb colour, double factor);

inline constexpr int kPortraitSize = 128;
Canvas DrawPortrait(std::string_view name, int number, Rgb shirt, Rgb background);
Canvas DrawHotspotCard(Rgb colour, std::string_view minute, std::string_view caption);
// header: "FULL TIME" over a match's score.
Canvas DrawFinalCard(Rgb colour, std::string_view header, std::string_view score, std::string_view caption);

}  // namespace pw::importer
