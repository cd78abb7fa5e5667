#pragma once
// The main camera's object, for the widgets that follow it.
#include "platform/scene/Camera.h"
#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw::widgets_detail {

inline Ref<SceneObject> MainCameraObject(World& world) {
  Camera* camera = world.MainCamera();
  return camera ? Ref<SceneObject>(camera->Object()) : Ref<SceneObject>();
}

}  // namespace pw::widgets_detail
