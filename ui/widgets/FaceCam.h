#pragma once
// Turns its object toward the main camera.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class SceneObject;

class FaceCam : public Component {
 public:
  Ref<SceneObject> cam;    // the main camera's object, found before the first frame
  Vec3 targetAngle{0.0f};  // not read

  void OnStarted() override;
  void OnFrame() override;
};

}  // namespace pw
