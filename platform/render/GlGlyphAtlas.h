#pragma once
// The drawing core's glyph atlas. Part of the GL backend: only its own .cpp files include this header (it
// brings in the GL header).
#include "platform/render/GlApi.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include <glm/glm.hpp>

#include "platform/render/Font.h"

namespace pw::gl {

// Glyphs baked on first use at their pixel size, packed in shelves into one single-channel texture. When
// it is full the caller flushes what it has drawn, the atlas is emptied (grown up to a limit) and the
// glyphs bake again as they are used.
class GlyphAtlas {
 public:
  struct Entry {
    glm::vec2 uv0{0.0f};
    glm::vec2 uv1{0.0f};
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
  };

  // Makes the texture (or remakes it at this size) and empties the atlas.
  void Create(int size);
  void Destroy();

  // Empties the atlas, doubling it while below the limit.
  void Reset() { Create(std::min(_size * 2, kMaxSize)); }

  GLuint Texture() const { return _texture; }

  // The glyph's place in the atlas, baking it when new; nullptr when the atlas has no room left.
  const Entry* Find(Font& font, std::uint32_t glyph, int pixelSize);
  // Glyphs written into the texture so far (and atlases made): while it reads the same, GL was given nothing.
  std::uint64_t Bakes() const { return _bakes; }

 private:
  static constexpr int kPadding = 1;
  static constexpr int kMaxSize = 4096;
  GLuint _texture = 0;
  int _size = 0;
  int _shelfX = 0;
  int _shelfY = 0;
  int _shelfHeight = 0;
  std::uint64_t _bakes = 0;
  std::unordered_map<std::uint64_t, Entry> _entries;
};

}  // namespace pw::gl
