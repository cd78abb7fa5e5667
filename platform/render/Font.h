#pragma once
// A font face for drawing text: UTF-8 decoding, line layout with word wrapping, and glyph bitmaps for the
// renderer's atlas. Needs no GL, so the canvas can measure text without a renderer. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Result.h"
#include "platform/render/RenderFrame.h"

namespace pw {

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Decodes UTF-8 into code points; a malformed or truncated sequence becomes U+FFFD, one per bad byte.
std::vector<char32_t> DecodeUtf8(std::string_view text);

struct PlacedGlyph {
  std::uint32_t glyphIndex = 0;  // the face's glyph index
  int pixelSize = 0;
  glm::vec2 origin{0.0f};  // pen position on the baseline, relative to the text box's top-left corner
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  glm::vec2 size{0.0f};  // width of the widest line, height of all lines
  int lineCount = 0;
  float lineHeight = 0.0f;
};

struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;                        // from the pen position to the bitmap's left edge
  int top = 0;                         // from the baseline up to the bitmap's top row
  std::vector<std::uint8_t> coverage;  // width * height, rows top-down
};

class Font {
 public:
  static Result<std::unique_ptr<Font>> Load(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Pixel sizes are rounded to whole pixels and clamped to 1..512.
  static int PixelSize(float fontSize);

  // Lays out text at fontSize; wrapWidth > 0 breaks lines between words (and inside a word wider than the
  // width) and aligns each line within wrapWidth, otherwise within the widest line. maxLines > 0 keeps only
  // that many lines; when text is cut, the last kept line ends in an ellipsis ("…") within the width.
  TextLayout Layout(std::string_view utf8, float fontSize, float wrapWidth = 0.0f,
                    RenderTextAlign align = RenderTextAlign::Left, int maxLines = 0);
  glm::vec2 Measure(std::string_view utf8, float fontSize, float wrapWidth = 0.0f, int maxLines = 0) {
    return Layout(utf8, fontSize, wrapWidth, RenderTextAlign::Left, maxLines).size;
  }
  // The height of one line at fontSize, in pixels.
  float LineHeight(float fontSize);

  GlyphBitmap Rasterize(std::uint32_t glyphIndex, int pixelSize);

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace pw
