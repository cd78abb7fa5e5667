#pragma once
// Floor targeting and tap-to-place. Every frame, until the field is anchored, a ray from the centre of the
// screen meets the tracked planes and the placement indicator stands where it hits; a touch that begins on the
// indicator (an object tagged "taphere") asks the anchor service for an anchor on the hit plane at the
// indicator's pose and hands it to the field anchoring controller.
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

  ARRaycastHit hitCenter;  // the latest successful centre hit; kept when a later frame finds none
  bool placementPoseValid = false;
  Ref<SceneObject> _planeIndicator;

  void OnStarted() override;
  void OnFrame() override;

 private:
  void UpdateCenterHitPose();
  void UpdatePlacementIndicator();
  void HandleTouch();
};

}  // namespace pw
