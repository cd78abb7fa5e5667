#pragma once
// An anchor: a scene object that the tracking service keeps fixed to the real world. Anchors are created by
// the anchor service attached to a plane; the component carries what the service knows of it. Whoever holds
// the anchor may destroy its object (World::Destroy); the service then forgets it.
#include "platform/ar/ARTrackable.h"

namespace pw {

class ARAnchor : public ARTrackable {
 public:
  TrackableId attachedPlaneId;  // the plane it is attached to (invalid when free)
  Pose WorldPose() const;       // the world pose of its object
};

}  // namespace pw
