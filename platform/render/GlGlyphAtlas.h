#pragma once
// The drawing core's glyph atlas. Part of the GL backend: only its own .cpp files include this header (it
// brings in the GL header).
#include "platform/render/GlApi.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/Font.h"

namespace pw::gl {

// Glyphs baked on first use at their face and pixel size, packed in shelves into one single-channel texture.
// When it is full the caller flushes what it has drawn and asks for room: below its bound the atlas doubles and
// keeps every glyph it has (a copy of its pixels is kept for that); at its bound it is emptied and the glyphs
// bake again as they are used.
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

  // Makes the texture (or remakes it at this size) and empties the atlas; it grows up to bound pixels a side.
  void Create(int size, int bound);
  void Destroy();

  // Makes room: doubles the atlas, keeping its glyphs, while below its bound; at its bound empties it and
  // returns false.
  bool MakeRoom();

  GLuint Texture() const { return _texture; }
  int Size() const { return _size; }

  // The glyph's place in the atlas, baking it when new; nullptr when the atlas has no room left.
  const Entry* Find(Font& font, const PlacedGlyph& glyph);
  // Glyphs written into the texture so far, and textures made or grown: while it reads the same, GL was given
  // nothing.
  std::uint64_t Bakes() const { return _bakes; }

 private:
  void Upload();

  static constexpr int kPadding = 1;
  GLuint _texture = 0;
  int _size = 0;
  int _bound = 0;
  std::vector<std::uint8_t> _pixels;  // the texture's copy, rows top-down, for growing
  int _shelfX = 0;
  int _shelfY = 0;
  int _shelfHeight = 0;
  std::uint64_t _bakes = 0;
  std::unordered_map<std::uint64_t, Entry> _entries;
};

}  // namespace pw::gl
