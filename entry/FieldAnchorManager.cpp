#include "entry/FieldAnchorManager.h"

#include <cmath>

#include "channels/Tags.h"
#include "entry/ARModelManager.h"
#include "platform/ar/ARAnchorManager.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void FieldAnchorManager::OnStarted() {
  World& world = GetWorld();
  if (!_arPlaneManager) _arPlaneManager = world.GetService<ARPlaneManager>();
  if (!_arAnchorManager) _arAnchorManager = world.GetService<ARAnchorManager>();
  if (!_raycastManager) _raycastManager = world.GetService<ARRaycastManager>();
  if (_prefabIndicator) {
    SceneObject& indicator = world.Instantiate(_prefabIndicator);
    indicator.SetActive(false);
    _planeIndicator = Ref<SceneObject>(indicator);
  } else {
    world.GetLog().Error("FieldAnchorManager: no placement indicator template is set");
  }
}

void FieldAnchorManager::OnFrame() {
  ARModelManager* model = _modelManager.Get();
  if (model && model->IsModelAnchored()) {
    // UpdatePlacementIndicator no longer runs from here on, so without this the indicator would
    // stay visible at its last pose.
    if (SceneObject* indicator = _planeIndicator.Get()) indicator->SetActive(false);
    return;
  }
  UpdateCenterHitPose();
  UpdatePlacementIndicator();
  HandleTouch();
}

void FieldAnchorManager::UpdateCenterHitPose() {
  World& world = GetWorld();
  Camera* camera = world.MainCamera();
  Vec3 screen =
      camera ? camera->ViewportToScreenPoint({0.5f, 0.5f, 0.0f}) : Vec3(world.ScreenSize() * 0.5f, 0.0f);
  if (_raycastManager)
    _raycastManager->Raycast({screen.x, screen.y}, hits, TrackableType::Planes);
  else
    hits.clear();
  _floorHeight = hits.empty() ? std::nullopt : FindFloorHeight();
  placementPoseValid = false;
  // Nearest first: the first hit on the floor's plane, unless a surface that is not the floor (a table top, a
  // wall, within its outline or as the device's estimate) stands in front of it.
  for (const ARRaycastHit& hit : hits) {
    const bool floor = OnTheFloor(hit);
    if (floor && hit.Plane()) {
      placementPoseValid = true;
      hitCenter = hit;
      break;
    }
    if (!floor &&
        (hit.hitType == TrackableType::PlaneWithinPolygon || hit.hitType == TrackableType::PlaneEstimated))
      break;
  }
}

std::optional<float> FieldAnchorManager::FindFloorHeight() {
  if (_arPlaneManager)
    _arPlaneManager->GetTrackables(_planes);
  else
    _planes.clear();
  const float level = std::cos(glm::radians(kFloorTiltDegrees));
  std::optional<float> lowestLarge, lowest;
  for (const ARPlane* plane : _planes) {
    // Its alignment says which way a level plane faces; its normal may point either way.
    if (plane->alignment != PlaneAlignment::HorizontalUp ||
        std::fabs(glm::dot(plane->Normal(), kWorldUp)) < level)
      continue;
    const float height = plane->Centre().y;
    if (!lowest || height < *lowest) lowest = height;
    if (4.0f * plane->extents.x * plane->extents.y >= kLargePlaneArea &&
        (!lowestLarge || height < *lowestLarge))
      lowestLarge = height;
  }
  if (lowestLarge) return lowestLarge;
  if (auto reference = _arPlaneManager ? _arPlaneManager->ReferenceFloorHeight() : std::nullopt)
    return reference;
  return lowest;
}

bool FieldAnchorManager::OnTheFloor(const ARRaycastHit& hit) const {
  // The hit faces up (its pose's up axis is the surface's normal toward the viewer) on a level plane facing up.
  const float level = std::cos(glm::radians(kFloorTiltDegrees));
  if (glm::dot(hit.pose.Up(), kWorldUp) < level) return false;
  if (const ARPlane* plane = hit.Plane(); plane && (plane->alignment != PlaneAlignment::HorizontalUp ||
                                                    std::fabs(glm::dot(plane->Normal(), kWorldUp)) < level))
    return false;
  return _floorHeight && std::fabs(hit.pose.position.y - *_floorHeight) <= kFloorHeightTolerance;
}

void FieldAnchorManager::UpdatePlacementIndicator() {
  SceneObject* indicator = _planeIndicator.Get();
  if (!indicator) return;
  if (placementPoseValid) {
    indicator->SetActive(true);
    indicator->SetPositionAndRotation(hitCenter.pose.position, hitCenter.pose.rotation);
  } else {
    indicator->SetActive(false);
  }
}

void FieldAnchorManager::HandleTouch() {
  World& world = GetWorld();
  Input& input = world.GetInput();
  // Only the first touch counts, and only in the frame in which it begins.
  if (input.TouchCount() == 0) return;
  Touch touch = input.GetTouch(0);
  if (touch.phase != TouchPhase::Began) return;
  Log& log = world.GetLog();
  log.Info("touched ");

  Camera* camera = world.MainCamera();
  PhysicsSystem* physics = world.GetService<PhysicsSystem>();
  RaycastHit hit;
  if (!camera || !physics ||
      !physics->Raycast(camera->ScreenPointToRay({touch.position.x, touch.position.y, 0.0f}), hit)) {
    log.Error("Not hit an object");
    return;
  }
  log.Info("hitObject tag" + hit.object->Tag());
  if (!hit.object->CompareTag(tags::kTapHere)) return;

  // The anchor goes where the indicator stands (the centre hit), not where the finger touched.
  ARPlane* plane = hitCenter.Plane();
  if (!plane) return;
  ARModelManager* model = _modelManager.Get();
  if (!_arAnchorManager || !model) {
    log.Error("FieldAnchorManager: no anchor service or anchoring controller to place the field with");
    return;
  }
  Ref<ARAnchor> anchor = _arAnchorManager->AttachAnchor(*plane, hitCenter.pose);
  model->OnUserAnchored(anchor.Get());
}

}  // namespace pw
