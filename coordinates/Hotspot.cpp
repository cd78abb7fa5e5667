/*
 * Turns one coordinate entry into a placed, textured and narrated object. Init stores the entry's
 * address before its three steps, which read it through _cd and return quietly while it is null.
 * The title and content getters read the same pointer later, so the entry must outlive the
 * hotspot.
 */
#include "coordinates/Hotspot.h"

#include <variant>

#include "coordinates/PipelineSupport.h"
#include "platform/media/Drawable.h"
#include "platform/media/ResourceStore.h"
#include "platform/scene/World.h"

namespace pw {

void Hotspot::Init(const CoordinateData& coordinateData) {
  _cd = &coordinateData;
  SetLocationAndRotation();
  RenderImage();
  SetupAudioClip();
}

void Hotspot::SetLocationAndRotation() {
  if (!_cd) return;
  Object().SetLocalPosition({_cd->GetX(), 0.0f, _cd->GetZ()});
  Object().SetLocalRotation(AngleAxis(_cd->GetRotateY(), kWorldUp));
}

void Hotspot::RenderImage() {
  if (!_cd) return;
  const std::string name = _cd->GetPlayerImageAssetName();
  SceneObject* surface = Object().Child(1);
  Drawable* renderer = surface ? surface->GetComponent<Drawable>() : nullptr;
  if (!renderer)
    FailStep("Hotspot: \"" + Object().Name() + "\" has no picture surface (a Drawable on child 1)");
  // Stays null without a store or when the name finds something other than a texture; it is still
  // assigned below, replacing whatever texture the material had.
  std::shared_ptr<Texture> picture;
  if (ResourceStore* store = Resources(GetWorld())) {
    Resource found = store->Find(name);
    if (auto* texture = std::get_if<std::shared_ptr<Texture>>(&found)) picture = *texture;
  }
  renderer->GetMaterial().SetMainTexture(std::move(picture));  // the hotspot's own material instance
}

void Hotspot::SetupAudioClip() {
  if (!_cd) return;
  const std::string name = _cd->GetAudioResName();
  // An empty name skips the lookup and leaves _audioClip as it was.
  if (name.empty()) return;
  if (ResourceStore* store = Resources(GetWorld())) _audioClip = store->FindClip(name);
}

std::optional<std::string> Hotspot::GetTitle() const {
  // Without an entry the result holds an empty string, unlike the nullopt of an entry whose title
  // is absent.
  return _cd ? _cd->title : std::optional<std::string>("");
}

std::optional<std::string> Hotspot::GetContent() const {
  return _cd ? _cd->subtitle : std::optional<std::string>("");
}

}  // namespace pw
