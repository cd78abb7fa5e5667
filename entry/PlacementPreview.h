#pragma once
// Shows, while the placement indicator does, where a tap would put the field and how large it would be: its
// footprint object (the authoring hangs the field's outline and first arrow under it, in field space) stands
// where the placement would stand the field, as the anchoring controller does it: at the indicator's pose,
// slid in the floor's plane so that the first arrow lies under the camera, at the size the scaling would give
// it. The first arrow's mark, under the footprint, stands where the path begins. Hidden while the indicator
// is, and once the field is placed.
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class ARModelManager;
class FieldAnchorManager;
class ScaleManager;
class SceneObject;

class PlacementPreview : public Component {
 public:
  // Authoring data.
  Ref<FieldAnchorManager> _targeting;
  Ref<ARModelManager> _modelManager;
  Ref<ScaleManager> _scaleManager;  // the size a placement would have; full size without one
  Ref<SceneObject> _footprint;
  Ref<SceneObject> _firstArrow;  // under the footprint

  // Runs after the targeting's own step in the frame (the authoring puts it behind it), on that frame's hit.
  void OnFrame() override;
};

}  // namespace pw
