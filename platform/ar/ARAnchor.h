#pragma once
// An anchor: a scene object that the tracking service keeps fixed to the real world. Anchors are created by
// the anchor service attached to a plane; the component carries what the service knows of it. Whoever holds
// the anchor may destroy its object (World::Destroy); the service then forgets it.
// Its trackingState is Tracking while the service keeps it fixed to the room. Any other state means the service
// has lost it for now (a phone that stopped tracking it, an anchor WebXR no longer lists among its tracked
// anchors): its object keeps the last pose it was given, which may be wrong, and it may be tracked again later.
#include "platform/ar/ARTrackable.h"

namespace pw {

class ARAnchor : public ARTrackable {
 public:
  TrackableId attachedPlaneId;  // the plane it is attached to (invalid when free)
  // The tracking session that kept it has ended: it will never be tracked again (a new session knows nothing of
  // it), so there is no use waiting for it to come back.
  bool sessionEnded = false;
  Pose WorldPose() const;  // the world pose of its object
};

}  // namespace pw
