#include "platform/render/GlGlyphAtlas.h"

#include <vector>

namespace pw::gl {

void GlyphAtlas::Create(int size) {
  _size = size;
  if (_texture == 0) glGenTextures(1, &_texture);
  glBindTexture(GL_TEXTURE_2D, _texture);
  std::vector<std::uint8_t> zeros(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  _entries.clear();
  _shelfX = kPadding;
  _shelfY = kPadding;
  _shelfHeight = 0;
  ++_bakes;
}

void GlyphAtlas::Destroy() {
  if (_texture != 0) glDeleteTextures(1, &_texture);
  _texture = 0;
}

const GlyphAtlas::Entry* GlyphAtlas::Find(Font& font, std::uint32_t glyph, int pixelSize) {
  const std::uint64_t key =
      (static_cast<std::uint64_t>(glyph) << 16) | static_cast<std::uint64_t>(pixelSize);
  if (auto it = _entries.find(key); it != _entries.end()) return &it->second;
  const GlyphBitmap bitmap = font.Rasterize(glyph, pixelSize);
  Entry entry;
  entry.width = bitmap.width;
  entry.height = bitmap.height;
  entry.left = bitmap.left;
  entry.top = bitmap.top;
  if (bitmap.width > 0 && bitmap.height > 0) {
    if (bitmap.width + 2 * kPadding > _size || bitmap.height + 2 * kPadding > _size) {
      entry.width = entry.height = 0;  // larger than the whole atlas: drawn as nothing
    } else {
      if (_shelfX + bitmap.width + kPadding > _size) {
        _shelfX = kPadding;
        _shelfY += _shelfHeight + kPadding;
        _shelfHeight = 0;
      }
      if (_shelfY + bitmap.height + kPadding > _size) return nullptr;
      glBindTexture(GL_TEXTURE_2D, _texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, _shelfX, _shelfY, bitmap.width, bitmap.height, GL_RED,
                      GL_UNSIGNED_BYTE, bitmap.coverage.data());
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      ++_bakes;
      const float scale = 1.0f / static_cast<float>(_size);
      entry.uv0 = glm::vec2(static_cast<float>(_shelfX), static_cast<float>(_shelfY)) * scale;
      entry.uv1 = glm::vec2(static_cast<float>(_shelfX + bitmap.width),
                            static_cast<float>(_shelfY + bitmap.height)) *
                  scale;
      _shelfX += bitmap.width + kPadding;
      _shelfHeight = std::max(_shelfHeight, bitmap.height);
    }
  }
  return &_entries.emplace(key, entry).first->second;
}

}  // namespace pw::gl
