#pragma once
// Shows turning about an object's own axes next to the world's.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class SceneObject;

class RotationSample : public Component {
 public:
  float xAngle = 0.0f;  // degrees per frame about each axis (authoring data)
  float yAngle = 0.0f;
  float zAngle = 0.0f;
  Ref<SceneObject> cube1;  // turns about its own axes ("Self")
  Ref<SceneObject> cube2;  // turns about the world axes ("World")

  void OnCreated() override;
  void OnFrame() override;
};

}  // namespace pw
