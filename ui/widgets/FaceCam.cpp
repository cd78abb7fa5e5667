#include "ui/widgets/FaceCam.h"

#include "platform/scene/SceneObject.h"
#include "ui/widgets/MainCameraObject.h"

namespace pw {

void FaceCam::OnStarted() {
  cam = widgets_detail::MainCameraObject(GetWorld());
}

void FaceCam::OnFrame() {
  // The camera's local position (relative to its parent) is used as a world point.
  if (SceneObject* c = cam.Get()) Object().LookAt(c->LocalPosition(), kWorldUp);
}

}  // namespace pw
