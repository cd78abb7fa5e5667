#pragma once
// The app's own component on the field model: it gives the pitch its picture.
#include "content/MatchKeys.h"
#include "platform/assets/AssetClient.h"
#include "platform/media/Drawable.h"
#include "platform/media/Texture.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw::app {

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
