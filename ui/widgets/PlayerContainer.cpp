/*
 * Copies the main camera's position and rotation to its object every frame; without a camera the
 * object stays put.
 */
#include "ui/widgets/PlayerContainer.h"

#include "platform/scene/SceneObject.h"
#include "ui/widgets/MainCameraObject.h"

namespace pw {

void PlayerContainer::OnStarted() {
  cam = widgets_detail::MainCameraObject(GetWorld());
}

void PlayerContainer::OnFrame() {
  if (SceneObject* c = cam.Get()) Object().SetPositionAndRotation(c->Position(), c->Rotation());
}

}  // namespace pw
