/*
 * Glyph bitmaps are set left to right on shelves in a square of coverage bytes, kept both in
 * memory and in a GL texture. Find returns a known glyph or writes a new one into both copies.
 * When it returns null it has stored no entry, so the caller draws what it has batched, calls
 * MakeRoom and asks again. Texture coordinates read before MakeRoom are stale after it.
 */
#include "platform/render/GlGlyphAtlas.h"

namespace pw::gl {

void GlyphAtlas::Create(int size, int bound) {
  // Raised to 16 first, because std::clamp below needs its lower limit not to exceed its upper
  // one.
  _bound = std::max(bound, 16);
  _size = std::clamp(size, 16, _bound);
  _pixels.assign(static_cast<std::size_t>(_size) * static_cast<std::size_t>(_size), 0);
  Upload();
  _entries.clear();
  _shelfX = kPadding;
  _shelfY = kPadding;
  _shelfHeight = 0;
}

void GlyphAtlas::Upload() {
  if (_texture == 0) glGenTextures(1, &_texture);
  glBindTexture(GL_TEXTURE_2D, _texture);
  // Rows are one byte per pixel and tightly packed; GL's default alignment of 4 would misread
  // widths that are not multiples of four.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, _size, _size, 0, GL_RED, GL_UNSIGNED_BYTE, _pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  ++_bakes;
}

void GlyphAtlas::Destroy() {
  if (_texture != 0) glDeleteTextures(1, &_texture);
  _texture = 0;
}

bool GlyphAtlas::MakeRoom() {
  if (_size >= _bound) {
    Create(_size, _bound);
    return false;
  }
  // The old square becomes the top-left quarter of the new one; shelves go on below it, across the whole
  // width.
  const int old = _size;
  _size = std::min(_size * 2, _bound);
  std::vector<std::uint8_t> grown(static_cast<std::size_t>(_size) * static_cast<std::size_t>(_size), 0);
  for (int y = 0; y < old; ++y)
    std::copy_n(_pixels.begin() + static_cast<std::ptrdiff_t>(y) * old, old,
                grown.begin() + static_cast<std::ptrdiff_t>(y) * _size);
  _pixels = std::move(grown);
  // Glyphs keep their pixels, so their coordinates shrink: growing from 1024 to 2048 gives 0.5,
  // and pixel 256 goes from 0.25 to 0.125.
  const float scale = static_cast<float>(old) / static_cast<float>(_size);
  for (auto& [key, entry] : _entries) {
    entry.uv0 *= scale;
    entry.uv1 *= scale;
  }
  _shelfX = kPadding;
  _shelfY += _shelfHeight + kPadding;
  _shelfHeight = 0;
  Upload();
  return true;
}

const GlyphAtlas::Entry* GlyphAtlas::Find(Font& font, const PlacedGlyph& glyph) {
  // Face from bit 48, glyph index from bit 16, pixel size below; keys stay distinct while the size
  // fits 16 bits and the index 32.
  const std::uint64_t key = (static_cast<std::uint64_t>(glyph.face) << 48) |
                            (static_cast<std::uint64_t>(glyph.glyphIndex) << 16) |
                            static_cast<std::uint64_t>(glyph.pixelSize);
  if (auto it = _entries.find(key); it != _entries.end()) return &it->second;
  const GlyphBitmap bitmap = font.Rasterize(glyph.glyphIndex, glyph.pixelSize, glyph.face);
  Entry entry;
  entry.width = bitmap.width;
  entry.height = bitmap.height;
  entry.left = bitmap.left;
  entry.top = bitmap.top;
  if (bitmap.width > 0 && bitmap.height > 0) {
    // Without this test such a glyph would get null after every MakeRoom, and the retry in
    // DrawOverlayText would never end.
    if (bitmap.width + 2 * kPadding > _bound || bitmap.height + 2 * kPadding > _bound) {
      entry.width = entry.height = 0;  // larger than the atlas can ever be: drawn as nothing
    } else {
      // With a size of 1024, a glyph 30 wide at x 1000 needs 1031, so it starts a new shelf.
      if (_shelfX + bitmap.width + kPadding > _size) {
        _shelfX = kPadding;
        _shelfY += _shelfHeight + kPadding;
        _shelfHeight = 0;
      }
      if (_shelfY + bitmap.height + kPadding > _size || bitmap.width + 2 * kPadding > _size) return nullptr;
      for (int y = 0; y < bitmap.height; ++y)
        std::copy_n(bitmap.coverage.begin() + static_cast<std::ptrdiff_t>(y) * bitmap.width, bitmap.width,
                    _pixels.begin() + static_cast<std::ptrdiff_t>(_shelfY + y) * _size + _shelfX);
      glBindTexture(GL_TEXTURE_2D, _texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, _shelfX, _shelfY, bitmap.width, bitmap.height, GL_RED,
                      GL_UNSIGNED_BYTE, bitmap.coverage.data());
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      ++_bakes;
      const float scale = 1.0f / static_cast<float>(_size);
      entry.uv0 = glm::vec2(static_cast<float>(_shelfX), static_cast<float>(_shelfY)) * scale;
      entry.uv1 =
          glm::vec2(static_cast<float>(_shelfX + bitmap.width), static_cast<float>(_shelfY + bitmap.height)) *
          scale;
      _shelfX += bitmap.width + kPadding;
      _shelfHeight = std::max(_shelfHeight, bitmap.height);
    }
  }
  return &_entries.emplace(key, entry).first->second;
}

}  // namespace pw::gl
