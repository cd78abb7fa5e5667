/*
 * Loads the pitch texture by key in a routine and sets it on the drawable, holding the handle in
 * the component so that destruction can release it.
 */
#include "app/scenes/FieldModel.h"

#include <memory>

#include "content/MatchKeys.h"
#include "platform/scene/World.h"

namespace pw::app {

void FieldModel::OnStarted() {
  if (auto* client = GetWorld().GetService<AssetClient>()) StartRoutine(LoadPicture(client));
}

void FieldModel::OnDestroyed() {
  if (auto* client = GetWorld().GetService<AssetClient>(); client && _handle.IsValid())
    client->Release(_handle);
}

Routine FieldModel::LoadPicture(AssetClient* client) {
  _handle = client->LoadAssetAsync<Texture>(std::string(kFieldKey));
  co_await _handle;
  if (_handle.Status() != AsyncOperationStatus::Succeeded) {
    GetWorld().GetLog().Error("FieldModel: the pitch picture did not load: " + _handle.ExceptionText());
    co_return;
  }
  // Looked up only after the wait, as the drawable may have gone or never been set.
  if (Drawable* d = pitch.Get())
    d->GetMaterial().SetMainTexture(std::const_pointer_cast<Texture>(_handle.SharedResult()));
}

}  // namespace pw::app
