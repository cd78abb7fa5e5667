#pragma once
// The app's own component on the field model: it gives the pitch its picture.
#include "platform/assets/AssetClient.h"
#include "platform/media/Drawable.h"
#include "platform/media/Texture.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw::app {

// The key of the pitch's picture: every match's walk needs it beside the match's own content.
inline constexpr const char* kFieldAssetKey = "field";

// Gives the field model its pitch picture, delivered with the match content under the key "field".
class FieldModel : public Component {
 public:
  Ref<Drawable> pitch;
  void OnStarted() override;
  void OnDestroyed() override;

 private:
  Routine LoadPicture(AssetClient* client);
  AssetHandle<Texture> _handle;
};

}  // namespace pw::app
