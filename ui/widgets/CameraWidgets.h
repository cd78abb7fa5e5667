#pragma once
// Small components that follow the main camera: FaceCam turns its object toward it, PlayerContainer makes its
// object ride with it, and RotationSample shows turning about an object's own axes next to the world's.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class SceneObject;

class FaceCam : public Component {
 public:
  Ref<SceneObject> cam;        // the main camera's object, found before the first frame
  Vec3 targetAngle{0.0f};      // not read

  void OnStarted() override;
  void OnFrame() override;
};

class PlayerContainer : public Component {
 public:
  Ref<SceneObject> cam;  // the main camera's object, found before the first frame

  void OnStarted() override;
  void OnFrame() override;
};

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
