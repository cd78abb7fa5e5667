#pragma once
// A player portrait on the field: the player's picture on the template's portrait surface (child 1 of child
// 0), drawn with the built-in "PlayerMat" material, and the player's name in a text display.
//
// The picture arrives as a sprite, a rectangle of a possibly larger texture; the surface draws whole
// textures, so the portrait cuts the rectangle out into a texture of its own (textureFromSprite).
#include <memory>

#include "content/Records.h"
#include "platform/canvas/Canvas.h"
#include "platform/core/Result.h"
#include "platform/media/Sprite.h"
#include "platform/media/Texture.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class PlayerRenderer : public Component {
 public:
  Ref<Text> PlayerName;  // authoring data: the name display
  // The player shown (non-owning; the player loader's operation owns the record).
  const PlayerData* playerData = nullptr;

  // Keeps the record, shows the name, stands at (x, 0, -z) and puts the picture on the portrait surface.
  void Init(const PlayerData& playerData);

  // A texture holding exactly the sprite's picture: the sprite's own texture when the sprite covers all of
  // it, otherwise a new texture of the sprite's size with the block at its texture rectangle copied in.
  // nullptr when the picture cannot be made (see CopySpriteTexture for the reason).
  static std::shared_ptr<Texture> textureFromSprite(const Sprite& sprite);
  // The same, with the reason when it fails: no texture, a texture rectangle of another size than the sprite
  // (trimmed in packing), pixels that cannot be read, a block outside the texture.
  static Result<std::shared_ptr<Texture>> CopySpriteTexture(const Sprite& sprite);

 private:
  void RenderPlayerImage(const std::shared_ptr<Sprite>& playerImage);
};

}  // namespace pw
