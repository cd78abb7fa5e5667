/*
 * Dresses one frame for one coordinate entry. Creation finds the quad and the label and writes a
 * placeholder text; Init then stores the entry's address, and the pose, picture and name steps
 * read from it, returning early while none is set. The name step writes to the label found at
 * creation, so OnCreated has to run before Init, whereas the picture step looks up its quad
 * afresh.
 */
#include "coordinates/PlayerFrame.h"

#include <memory>
#include <variant>

#include "coordinates/PipelineSupport.h"
#include "platform/media/Drawable.h"
#include "platform/media/ResourceStore.h"
#include "platform/scene/World.h"

namespace pw {

void PlayerFrame::OnCreated() {
  Log& log = GetWorld().GetLog();
  _playerImageQuad = Ref<SceneObject>(Descendant(Object(), {0, 1}));
  SceneObject* labelObject = Descendant(Object(), {0, 1, 0, 0});
  _playerName = Ref<Text>(labelObject ? labelObject->GetComponent<Text>() : nullptr);
  if (Text* label = _playerName.Get()) {
    log.Info("PlayerName is valid ");
    label->text = "Text";
  } else {
    log.Info("playerName is null");
  }
}

void PlayerFrame::Init(const CoordinateData& cd) {
  _cd = &cd;
  SetLocationAndRotation();
  RenderPlayerImage();
  RenderPlayerName();
}

void PlayerFrame::SetLocationAndRotation() {
  if (!_cd) return;
  Object().SetLocalPosition({_cd->GetX(), 0.1f, _cd->GetZ()});
  Object().SetLocalRotation(AngleAxis(_cd->GetRotateY(), kWorldUp));
}

void PlayerFrame::RenderPlayerImage() {
  Log& log = GetWorld().GetLog();
  log.Info("PlayerFrame: RenderPlayerImage");
  if (!_cd) return;
  SceneObject* quad = Descendant(Object(), {0, 1});
  if (quad) log.Info("PlayerFrame: Child quad found");
  Drawable* renderer = quad ? quad->GetComponent<Drawable>() : nullptr;
  if (!renderer)
    FailStep("PlayerFrame: \"" + Object().Name() + "\" has no picture quad (a Drawable on child 0, child 1)");

  ResourceStore* store = Resources(GetWorld());
  std::shared_ptr<Material> material;
  // A monostate result, meaning nothing was found, passes and leaves the material null; only a
  // resource of another type fails.
  if (store) {
    Resource found = store->Find(kMaterialName);
    if (auto* m = std::get_if<std::shared_ptr<Material>>(&found))
      material = *m;
    else if (!std::holds_alternative<std::monostate>(found))
      FailStep(std::string("PlayerFrame: the resource \"") + kMaterialName + "\" is not a material");
  }
  renderer->SetMaterial(std::move(material));  // shared until the frame takes its own copy below

  const std::string assetName = _cd->GetPlayerImageAssetName();
  log.Info("PlayerFrame: playerAssetName found " + assetName);
  std::shared_ptr<Texture> picture;
  // More lenient than the material look-up: a resource of another type is no error here, and
  // picture stays null just as for a missing one.
  if (store) {
    Resource found = store->Find(assetName);
    if (auto* texture = std::get_if<std::shared_ptr<Texture>>(&found)) picture = *texture;
  }
  log.Info("PlayerFrame: resource found ");
  renderer->GetMaterial().SetMainTexture(std::move(picture));  // each frame's own copy of "PlayerMat"
}

void PlayerFrame::RenderPlayerName() {
  if (!_cd) return;
  Text* label = _playerName.Get();
  if (!label) FailStep("PlayerFrame: \"" + Object().Name() + "\" has no name label to write on");
  const std::optional<std::string>& name = _cd->GetPlayerName();
  // The first test guards the dereference, so an absent name never reaches empty(); an empty
  // string gives "no name" too.
  label->text = name && !name->empty() ? *name : "no name";
}

}  // namespace pw
