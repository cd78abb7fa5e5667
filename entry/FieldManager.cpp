/*
 * Places, shifts, turns and hides one field object through its transform. AttachToAnchor comes
 * first, since MoveUnderCamera and TurnAboutAnchor then adjust the local pose it leaves under the
 * anchor. Without a field, no method changes anything.
 */
#include "entry/FieldManager.h"

#include <cmath>

#include "platform/ar/ARAnchor.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/Camera.h"
#include "platform/scene/World.h"

namespace pw {

void FieldManager::AddChild(SceneObject& child) {
  if (auto* field = _field.Get()) child.SetParent(field, true);
}

void FieldManager::AttachToAnchor(ARAnchor& arAnchor) {
  SceneObject* field = _field.Get();
  if (!field) return;
  field->SetActive(true);
  SceneObject& anchor = arAnchor.Object();
  field->SetParent(&anchor, true);
  // Parenting kept the world pose, so this step moves the field onto the anchor and drops any
  // earlier shift or turn.
  field->SetPositionAndRotation(anchor.Position(), anchor.Rotation());
}

void FieldManager::MoveUnderCamera(Vec3 firstArrowPosition) {
  Log& log = GetWorld().GetLog();
  log.Info("MoveUnderCamera");
  // Every step is checked; a failure is logged and the field keeps the pose it had.
  SceneObject* field = _field.Get();
  if (!field) {
    log.Error("moveundercamera exception the field is not set");
    return;
  }
  Camera* camera = GetWorld().MainCamera();
  if (!camera) {
    log.Error("moveundercamera exception there is no main camera");
    return;
  }
  // With p.x 0, the arrow at x 2 and the camera at x 5 in field space, the field moves to 3,
  // putting the arrow at 5. The sum assumes an unturned field of scale 1.
  Vec3 p = field->LocalPosition();
  Vec3 c = field->InverseTransformPoint(camera->Object().Position());
  if (!std::isfinite(c.x) || !std::isfinite(c.z)) {
    log.Error("moveundercamera exception the field's frame cannot be inverted");
    return;
  }
  log.Info("camerasLocal x,z " + FormatNumber(c.x) + " " + FormatNumber(c.z));
  // The field slides in the anchor's floor plane so that the first arrow ends up straight below the camera.
  field->SetLocalPosition({p.x - firstArrowPosition.x + c.x, p.y, p.z - firstArrowPosition.z + c.z});
}

void FieldManager::HideField() {
  SceneObject* field = _field.Get();
  if (!field) return;
  field->SetActive(false);
  field->SetLocalScale(Vec3(1.0f));
}

void FieldManager::TurnAboutAnchor(float degrees) {
  SceneObject* field = _field.Get();
  if (!field || !field->Parent() || !std::isfinite(degrees)) return;
  const Quat turn = AngleAxis(degrees, kWorldUp);
  // The position turns too because MoveUnderCamera may have left the field off the anchor's
  // origin; rotation alone would spin it in place.
  field->SetLocalPosition(turn * field->LocalPosition());
  field->SetLocalRotation(glm::normalize(turn * field->LocalRotation()));
}

}  // namespace pw
