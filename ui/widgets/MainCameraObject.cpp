/*
 * Fetches the world's main camera at the moment of the call and hands back its object, or an empty
 * Ref when there is none.
 */
#include "ui/widgets/MainCameraObject.h"

#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw::widgets_detail {

Ref<SceneObject> MainCameraObject(World& world) {
  Camera* camera = world.MainCamera();
  return camera ? Ref<SceneObject>(camera->Object()) : Ref<SceneObject>();
}

}  // namespace pw::widgets_detail
