#pragma once
// Anchors, a world service: world.GetService<ARAnchorManager>().
#include <vector>

#include "platform/ar/ARAnchor.h"
#include "platform/scene/Ref.h"

namespace pw {

class ARPlane;

class ARAnchorManager {
 public:
  virtual ~ARAnchorManager() = default;

  // Creates an anchor attached to `plane` at the world pose `pose`: a new top-level scene object carrying an
  // ARAnchor, which the service keeps fixed to the real world. Empty when the plane is not tracked.
  // The scene owns the object; destroying it ends the anchor.
  virtual Ref<ARAnchor> AttachAnchor(ARPlane& plane, const Pose& pose) = 0;
  // The anchors alive now, oldest first.
  virtual std::vector<ARAnchor*> Trackables() const = 0;
};

}  // namespace pw
