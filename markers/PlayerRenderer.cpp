#include "markers/PlayerRenderer.h"

#include <cmath>
#include <string>

#include "platform/media/Drawable.h"
#include "platform/media/ResourceStore.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {
namespace {

constexpr const char* kPortraitMaterial = "PlayerMat";

// A rectangle value truncated toward zero to whole pixels; nothing for values no texture could have.
bool ToWholePixels(float value, int& out) {
  if (!std::isfinite(value) || std::fabs(value) > static_cast<float>(Texture::kMaxSize) * 4.0f) return false;
  out = static_cast<int>(value);
  return true;
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

void PlayerRenderer::Init(const PlayerData& data) {
  playerData = &data;
  if (Text* name = PlayerName.Get()) {
    name->text = data.playerName;
  } else {
    GetWorld().GetLog().Error("PlayerRenderer " + Object().Name() + ": no name display is set");
  }
  Object().SetLocalPosition(FieldPoint(data.x, 0.0f, data.z));
  RenderPlayerImage(data.playerImage);
}

void PlayerRenderer::RenderPlayerImage(const std::shared_ptr<Sprite>& playerImage) {
  Log& log = GetWorld().GetLog();
  const std::string who = "PlayerRenderer " + Object().Name() + ": ";
  SceneObject* frame = Object().Child(0);
  SceneObject* surfaceObject = frame ? frame->Child(1) : nullptr;
  Drawable* surface = surfaceObject ? surfaceObject->GetComponent<Drawable>() : nullptr;
  if (!surface) {
    log.Error(who + "the portrait surface (a drawn child 1 of child 0) is missing");
    return;
  }
  ResourceStore* resources = GetWorld().GetService<ResourceStore>();
  if (!resources) {
    log.Error(who + "no resource store to look up \"" + kPortraitMaterial + "\"");
    return;
  }
  std::shared_ptr<Material> material = resources->FindMaterial(kPortraitMaterial);
  if (!material) {
    log.Error(who + "no built-in material \"" + kPortraitMaterial + "\"");
    return;
  }
  surface->SetMaterial(material);
  if (!playerImage) {
    log.Error(who + "the player record has no picture; the portrait stays without one");
    return;
  }
  auto picture = CopySpriteTexture(*playerImage);
  if (!picture) {
    log.Error(who + picture.error() + "; the portrait stays without a picture");
    return;
  }
  log.Info("PlayerFrame: resource found ");
  // The first GetMaterial after SetMaterial copies "PlayerMat" for this surface alone, so each portrait keeps
  // its own picture and the shared material is never changed.
  surface->GetMaterial().SetMainTexture(std::move(picture).value());
}

std::shared_ptr<Texture> PlayerRenderer::textureFromSprite(const Sprite& sprite) {
  auto picture = CopySpriteTexture(sprite);
  return picture ? std::move(picture).value() : nullptr;
}

Result<std::shared_ptr<Texture>> PlayerRenderer::CopySpriteTexture(const Sprite& sprite) {
  using R = Result<std::shared_ptr<Texture>>;
  const std::string what = "sprite '" + sprite.Name() + "'";
  const std::shared_ptr<Texture>& texture = sprite.GetTexture();
  if (!texture) return R::Fail(what + " has no texture");
  const Rect& rect = sprite.GetRect();
  // Our own decision: the texture itself serves only when the sprite covers it in width AND height. Comparing
  // the widths alone would show the whole texture for a sprite that is a full-width strip of it.
  if (rect.width == static_cast<float>(texture->Width()) &&
      rect.height == static_cast<float>(texture->Height()))
    return texture;

  const Rect& block = sprite.TextureRect();
  int width = 0, height = 0, x = 0, y = 0, blockWidth = 0, blockHeight = 0;
  if (!ToWholePixels(rect.width, width) || !ToWholePixels(rect.height, height) ||
      !ToWholePixels(block.x, x) || !ToWholePixels(block.y, y) || !ToWholePixels(block.width, blockWidth) ||
      !ToWholePixels(block.height, blockHeight))
    return R::Fail(what + " has a rectangle no texture can hold");
  if (width <= 0 || height <= 0 || width > Texture::kMaxSize || height > Texture::kMaxSize)
    return R::Fail(what + " has an unusable size " + SizeText(width, height));
  if (blockWidth != width || blockHeight != height)
    return R::Fail(what + ": its texture rectangle (" + SizeText(blockWidth, blockHeight) +
                   ") differs in size from the sprite (" + SizeText(width, height) +
                   "), as when packing trimmed its border; the picture cannot be copied");
  // The block's rows, copied as bytes.
  auto copy = Texture::Create(width, height);
  if (auto copied = copy->CopyPixelsFrom(*texture, x, y, 0); !copied)
    return R::Fail(what + ": " + copied.error());
  copy->SetName(sprite.Name().empty() ? texture->Name() + " (sprite)" : sprite.Name());
  copy->Apply();
  return copy;
}

}  // namespace pw
