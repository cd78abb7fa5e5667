#pragma once
// The main camera's object, for the widgets that follow it.
#include "platform/scene/Ref.h"

namespace pw {
class SceneObject;
class World;
}  // namespace pw

namespace pw::widgets_detail {

// Empty when the world has no main camera.
Ref<SceneObject> MainCameraObject(World& world);

}  // namespace pw::widgets_detail
