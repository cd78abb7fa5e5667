#pragma once
// A sprite: a picture that is a rectangle of a (possibly larger, possibly shared) texture. It has its own
// rectangle, whose width and height are the sprite's size in pixels, and a texture rectangle, the area of the
// texture holding its pixels (in pixels, origin at the texture's bottom-left corner). The two have the same
// size unless packing trimmed a transparent border away, which leaves the texture rectangle smaller.
#include <memory>
#include <string>
#include <utility>

#include "platform/media/Texture.h"

namespace pw {

// A rectangle in pixels, (x, y) its bottom-left corner. Fractional values are allowed; users that need whole
// pixels truncate toward zero.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

class Sprite {
 public:
  Sprite() = default;
  // A sprite of `rect`'s area of `texture`, untrimmed: its texture rectangle is rect itself.
  Sprite(std::shared_ptr<Texture> texture, Rect rect, std::string name = {})
      : _name(std::move(name)), _rect(rect), _textureRect(rect), _texture(std::move(texture)) {}
  // A packed sprite whose pixels lie at textureRect, which may be smaller than its own rect.
  Sprite(std::shared_ptr<Texture> texture, Rect rect, Rect textureRect, std::string name = {})
      : _name(std::move(name)), _rect(rect), _textureRect(textureRect), _texture(std::move(texture)) {}

  // A sprite covering the whole of `texture`.
  static Sprite Whole(std::shared_ptr<Texture> texture, std::string name = {}) {
    Rect r{0.0f, 0.0f, texture ? static_cast<float>(texture->Width()) : 0.0f,
           texture ? static_cast<float>(texture->Height()) : 0.0f};
    return Sprite(std::move(texture), r, std::move(name));
  }

  const std::string& Name() const { return _name; }
  const Rect& GetRect() const { return _rect; }  // width and height: the sprite's own size
  const Rect& TextureRect() const { return _textureRect; }
  const std::shared_ptr<Texture>& GetTexture() const { return _texture; }

 private:
  std::string _name;
  Rect _rect;
  Rect _textureRect;
  std::shared_ptr<Texture> _texture;
};

}  // namespace pw
