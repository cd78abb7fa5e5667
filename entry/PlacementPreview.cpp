/*
 * Poses the footprint anew in each frame from the targeting's current hit, the model's first arrow
 * and the scale factor. A single condition decides visibility, and the posing after it runs only
 * while that holds. No result is kept here between frames.
 */
#include "entry/PlacementPreview.h"

#include <cmath>

#include "entry/ARModelManager.h"
#include "entry/FieldAnchorManager.h"
#include "entry/ScaleManager.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void PlacementPreview::OnFrame() {
  SceneObject* footprint = _footprint.Get();
  if (!footprint) return;
  FieldAnchorManager* targeting = _targeting.Get();
  ARModelManager* model = _modelManager.Get();
  SceneObject* indicator = targeting ? targeting->_planeIndicator.Get() : nullptr;
  Camera* camera = GetWorld().MainCamera();
  // The order matters: each pointer is tested before the terms that read through it.
  const bool shown = targeting && model && !model->IsModelAnchored() && indicator &&
                     indicator->ActiveInHierarchy() && targeting->placementPoseValid && camera;
  if (footprint->ActiveSelf() != shown) footprint->SetActive(shown);
  if (!shown) return;
  ScaleManager* scaling = _scaleManager.Get();
  // A missing manager or a factor of zero or less gives 1, so the division below never has a zero
  // divisor.
  const float scale = scaling && scaling->_currentScaleFactor > 0.0f ? scaling->_currentScaleFactor : 1.0f;
  const Pose& at = targeting->hitCenter.pose;
  // The camera in the anchor's frame (which has the field's size), and the field slid so the first arrow
  // lies under it, in the floor's plane.
  const Vec3 c = glm::inverse(at.rotation) * (camera->Object().Position() - at.position) / scale;
  const Vec3 first = model->_firstArrowPosition;
  // With no rotation, the pose at (2, 0, 0), the camera at (2, 1.5, 1), scale 0.5 and first arrow
  // (1, 0, 4): c is (0, 3, 2), slide is (-1, 0, -2), the footprint goes to (1.5, 0, -1), and the
  // arrow lands at (2, 0, 1), under the camera.
  const Vec3 slide{c.x - first.x, 0.0f, c.z - first.z};
  if (!std::isfinite(slide.x) || !std::isfinite(slide.z)) return;
  footprint->SetPositionAndRotation(at.position + at.rotation * (slide * scale), at.rotation);
  if (footprint->LocalScale() != Vec3(scale)) footprint->SetLocalScale(Vec3(scale));
  if (SceneObject* arrow = _firstArrow.Get(); arrow && arrow->LocalPosition() != first)
    arrow->SetLocalPosition(first);
}

}  // namespace pw
