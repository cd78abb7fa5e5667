/*
 * Turns UTF-8 text into positioned glyphs and single glyphs into 8-bit coverage bitmaps, using
 * FreeType. Layout decodes the text, maps code points to glyph indices, breaks them into lines and
 * places them; the index and pixel size it stores with a glyph are what Rasterize takes to draw
 * it. Both work through one FreeType face that holds a single current size and a single glyph
 * slot, so a method sets the size before it reads metrics. Even measuring changes that shared
 * state, so calls on one Font must not overlap.
 */
#include "platform/render/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace pw {

// A bad sequence yields one U+FFFD and skips one byte, not its claimed length, so decoding resumes
// at the next possible lead byte. The truncated pair E2 82 therefore gives two replacements.
std::vector<char32_t> DecodeUtf8(std::string_view text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, and is
    // rejected as overlong.
    char32_t minimum = 0;
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // never reads past it.
    bool valid = i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (!valid || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int currentSize = 0;
  bool hasKerning = false;
  // The size must fit in the low 16 bits or keys would collide; PixelSize caps it at 512. Glyph 5
  // at size 16 has key 5 * 65536 + 16 = 327696.
  std::unordered_map<std::uint64_t, float> advances;  // (glyph << 16 | size) -> pixels

  // The face goes first because closing the library also destroys its faces. The null checks let a
  // half-finished Load clean up through here.
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  void SetSize(int pixelSize) {
    if (pixelSize == currentSize) return;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    currentSize = pixelSize;
  }

  // FreeType reports 1/64 pixels, so 640 becomes 10. A glyph that fails to load is cached with
  // advance 0 and is not tried again.
  float Advance(std::uint32_t glyph, int pixelSize) {
    const std::uint64_t key =
        (static_cast<std::uint64_t>(glyph) << 16) | static_cast<std::uint64_t>(pixelSize);
    if (auto it = advances.find(key); it != advances.end()) return it->second;
    SetSize(pixelSize);
    float advance = 0.0f;
    // The same light hinting target as in Rasterize, so spacing matches the drawn shapes.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0) {
      advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
    }
    advances.emplace(key, advance);
    return advance;
  }

  float Kerning(std::uint32_t left, std::uint32_t right, int pixelSize) {
    // Index 0 is the missing-glyph box, which takes no part in kerning.
    if (!hasKerning || left == 0 || right == 0) return 0.0f;
    SetSize(pixelSize);
    FT_Vector delta{};
    if (FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &delta) != 0) return 0.0f;
    return static_cast<float>(delta.x) / 64.0f;
  }
};

Font::Font(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
Font::~Font() = default;

Result<std::unique_ptr<Font>> Font::Load(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) {
    return Result<std::unique_ptr<Font>>::Fail("font \"" + path + "\": FreeType did not initialise");
  }
  if (const FT_Error error = FT_New_Face(impl->library, path.c_str(), 0, &impl->face); error != 0) {
    return Result<std::unique_ptr<Font>>::Fail("font \"" + path + "\": cannot open face (FreeType error " +
                                               std::to_string(error) + ")");
  }
  if (FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE) != 0) {
    return Result<std::unique_ptr<Font>>::Fail("font \"" + path + "\": no Unicode character map");
  }
  impl->hasKerning = FT_HAS_KERNING(impl->face);
  impl->SetSize(16);
  return std::unique_ptr<Font>(new Font(std::move(impl)));
}

// Rounds to a whole size from 1 to 512: 12.4 gives 12, 12.5 gives 13, 900 gives 512.
int Font::PixelSize(float fontSize) {
  if (!(fontSize > 0.0f)) return 1;  // also catches NaN
  return static_cast<int>(std::clamp(std::lround(fontSize), 1L, 512L));
}

float Font::LineHeight(float fontSize) {
  const int pixelSize = PixelSize(fontSize);
  _impl->SetSize(pixelSize);
  return std::round(static_cast<float>(_impl->face->size->metrics.height) / 64.0f);
}

// Lines are broken first, then cut to maxLines, then measured and aligned, since the ellipsis
// changes the last line's width. A maxLines of zero or less means no limit.
TextLayout Font::Layout(std::string_view utf8, float fontSize, float wrapWidth, RenderTextAlign align,
                        int maxLines) {
  const int pixelSize = PixelSize(fontSize);
  Impl& impl = *_impl;
  impl.SetSize(pixelSize);
  const FT_Size_Metrics& metrics = impl.face->size->metrics;
  const float ascender = std::round(static_cast<float>(metrics.ascender) / 64.0f);
  const float lineHeight = std::round(static_cast<float>(metrics.height) / 64.0f);
  const bool wrap = wrapWidth > 0.0f && std::isfinite(wrapWidth);

  struct Item {
    char32_t cp;
    std::uint32_t glyph;
    float advance;
  };
  struct Line {
    std::vector<Item> items;
    float width = 0.0f;
  };
  auto isSpace = [](char32_t cp) { return cp == U' ' || cp == U'\t'; };

  std::vector<Line> lines;
  std::vector<Item> paragraph;
  auto flushParagraph = [&] {
    const std::size_t n = paragraph.size();
    std::size_t start = 0;
    // Runs at least once, so an empty paragraph still makes a line: "a\n\nb" has three.
    do {
      float x = 0.0f;
      std::size_t i = start;
      std::size_t lastBreak = start;  // a space at which the line may end; start means none
      bool broke = false;
      while (i < n) {
        float w = paragraph[i].advance;
        if (i > start) w += impl.Kerning(paragraph[i - 1].glyph, paragraph[i].glyph, pixelSize);
        // The first item of a line is accepted whatever its width, so a box narrower than a glyph
        // cannot stall the loop. Spaces may overhang, as they are trimmed below.
        if (wrap && i > start && !isSpace(paragraph[i].cp) && x + w > wrapWidth) {
          broke = true;
          break;
        }
        if (isSpace(paragraph[i].cp) && i > start) lastBreak = i;
        x += w;
        ++i;
      }
      std::size_t end = i;
      std::size_t next = i;
      // Ends the line at the last space, or mid-word if there was none. With advances of 10, no
      // kerning and a width of 50, "hello world" overflows at the w and goes back to the space,
      // giving "hello" and "world".
      if (broke && lastBreak > start) end = lastBreak, next = lastBreak;
      Line line;
      line.items.assign(paragraph.begin() + static_cast<std::ptrdiff_t>(start),
                        paragraph.begin() + static_cast<std::ptrdiff_t>(end));
      while (!line.items.empty() && isSpace(line.items.back().cp)) line.items.pop_back();
      lines.push_back(std::move(line));
      // The spaces at which a line wrapped do not start the next one.
      if (broke) {
        while (next < n && isSpace(paragraph[next].cp)) ++next;
      }
      start = next;
    } while (start < n);
    paragraph.clear();
  };

  for (char32_t cp : DecodeUtf8(utf8)) {
    if (cp == U'\r') continue;
    if (cp == U'\n') {
      flushParagraph();
      continue;
    }
    // A tab takes the space's glyph and advance but keeps its own code point, which isSpace also
    // accepts.
    const std::uint32_t glyph = FT_Get_Char_Index(impl.face, cp == U'\t' ? U' ' : cp);
    paragraph.push_back({cp, glyph, impl.Advance(glyph, pixelSize)});
  }
  // Text ending in a newline gets a final empty line; empty text gets no lines.
  if (!paragraph.empty() || !lines.empty()) flushParagraph();

  // What the box cannot hold is cut, and the last line kept says so with an ellipsis.
  if (maxLines > 0 && lines.size() > static_cast<std::size_t>(maxLines)) {
    lines.resize(static_cast<std::size_t>(maxLines));
    Line& last = lines.back();
    const std::uint32_t dots = FT_Get_Char_Index(impl.face, U'\u2026');
    const float dotsWidth = impl.Advance(dots, pixelSize);
    auto widthOf = [&](const std::vector<Item>& items) {
      float w = 0.0f;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) w += impl.Kerning(items[i - 1].glyph, items[i].glyph, pixelSize);
        w += items[i].advance;
      }
      return w;
    };
    // With advances of 10 and a width of 50, "hello" loses its o to make room for the dots. If
    // nothing else fits, the ellipsis stands alone, even when wider than the box.
    while (!last.items.empty() &&
           (isSpace(last.items.back().cp) || (wrap && widthOf(last.items) + dotsWidth > wrapWidth)))
      last.items.pop_back();
    last.items.push_back({U'\u2026', dots, dotsWidth});
  }

  TextLayout layout;
  layout.lineCount = static_cast<int>(lines.size());
  layout.lineHeight = lineHeight;
  for (Line& line : lines) {
    for (std::size_t i = 0; i < line.items.size(); ++i) {
      if (i > 0) line.width += impl.Kerning(line.items[i - 1].glyph, line.items[i].glyph, pixelSize);
      line.width += line.items[i].advance;
    }
    layout.size.x = std::max(layout.size.x, line.width);
  }
  layout.size.y = lineHeight * static_cast<float>(lines.size());
  // Without wrapping, lines align within the widest one.
  const float boxWidth = wrap ? wrapWidth : layout.size.x;
  const float alignFactor = align == RenderTextAlign::Left ? 0.0f : (align == RenderTextAlign::Center ? 0.5f : 1.0f);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    // Starts the line on a whole pixel: a 41 wide line centred in 100 starts at 30, not 29.5.
    float x = std::round((boxWidth - line.width) * alignFactor);
    const float baseline = ascender + lineHeight * static_cast<float>(l);
    for (std::size_t i = 0; i < line.items.size(); ++i) {
      const Item& item = line.items[i];
      if (i > 0) x += impl.Kerning(line.items[i - 1].glyph, item.glyph, pixelSize);
      // Spaces move the pen but emit no glyph. The position is the pen on the baseline, to which
      // Rasterize's left and top offsets apply.
      if (!isSpace(item.cp)) layout.glyphs.push_back({item.glyph, pixelSize, {x, baseline}});
      x += item.advance;
    }
  }
  return layout;
}

// A failed load or a bitmap that is not 8-bit grey returns the default GlyphBitmap.
GlyphBitmap Font::Rasterize(std::uint32_t glyphIndex, int pixelSize) {
  Impl& impl = *_impl;
  impl.SetSize(pixelSize);
  GlyphBitmap out;
  if (FT_Load_Glyph(impl.face, glyphIndex, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return out;
  const FT_GlyphSlot slot = impl.face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
  out.width = static_cast<int>(bitmap.width);
  out.height = static_cast<int>(bitmap.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    // Rows are pitch bytes apart in FreeType's buffer, which may exceed the width, but are packed
    // tightly in coverage. They are copied because the next glyph load reuses the slot.
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    std::copy(row, row + out.width, out.coverage.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  }
  return out;
}

}  // namespace pw
