#pragma once
// Makes its object ride with the main camera.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class SceneObject;

class PlayerContainer : public Component {
 public:
  Ref<SceneObject> cam;  // the main camera's object, found before the first frame

  void OnStarted() override;
  void OnFrame() override;
};

}  // namespace pw
