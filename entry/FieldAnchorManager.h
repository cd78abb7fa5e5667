#pragma once
// Floor targeting and tap-to-place. Every frame, until the field is anchored, a ray from the centre of the
// screen meets the tracked planes and the placement indicator stands where it hits the floor; a touch that
// begins on the indicator (an object tagged "taphere") asks the anchor service for an anchor on the hit plane
// at the indicator's pose and hands it to the field anchoring controller.
//
// Only the floor takes the field: the nearest hit on a tracked plane that faces up, level within a few
// degrees, at the floor's height. The floor is the lowest large level plane tracked, else the floor the
// tracking service's own frame gives, else the lowest level plane. Walls, ceilings, tables and the device's
// estimates (which have no plane to anchor to) never show the indicator, and a surface that is not the floor
// in front of it hides the floor behind it. So the indicator shows exactly where a tap would place the field.
#include <optional>
#include <vector>

#include "platform/ar/ARRaycastManager.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class ARAnchorManager;
class ARModelManager;
class ARPlaneManager;
class SceneObject;

class FieldAnchorManager : public Component {
 public:
  // One list for the whole class, refilled by every centre raycast: kept from frame to frame, it costs no
  // allocation once it has grown to the room's planes.
  inline static std::vector<ARRaycastHit> hits;

  // Authoring data. The services fall back to the world's when left empty.
  ARPlaneManager* _arPlaneManager = nullptr;  // not used here
  ARAnchorManager* _arAnchorManager = nullptr;
  ARRaycastManager* _raycastManager = nullptr;
  Ref<ARModelManager> _modelManager;
  Template _prefabIndicator;

  ARRaycastHit hitCenter;           // the latest centre hit on the floor; kept when a later frame finds none
  bool placementPoseValid = false;  // this frame's centre ray met the floor
  Ref<SceneObject> _planeIndicator;

  // What counts as the floor: a plane facing up, within this many degrees of level, whose height is within
  // kFloorHeightTolerance metres of the floor's; a level plane at least kLargePlaneArea square metres large
  // (its bounds) may be the floor itself.
  static constexpr float kFloorTiltDegrees = 5.0f;
  static constexpr float kFloorHeightTolerance = 0.1f;
  static constexpr float kLargePlaneArea = 0.5f;

  void OnStarted() override;
  void OnFrame() override;

 private:
  void UpdateCenterHitPose();
  void UpdatePlacementIndicator();
  void HandleTouch();
  std::optional<float> FindFloorHeight();
  bool OnTheFloor(const ARRaycastHit& hit) const;

  std::optional<float> _floorHeight;
  std::vector<ARPlane*> _planes;  // the planes of this frame, kept from frame to frame
};

}  // namespace pw
