#pragma once
// Raycasts from a screen point against what the device tracks, a world service:
// world.GetService<ARRaycastManager>(). The ray goes from the main camera through the screen point (pixels,
// origin bottom-left).
#include <vector>

#include "platform/ar/ARTrackable.h"
#include "platform/scene/Ref.h"

namespace pw {

class ARPlane;

struct ARRaycastHit {
  Pose pose;              // world position and rotation of the hit (up along the surface normal)
  float distance = 0.0f;  // from the camera, along the ray
  TrackableType hitType = TrackableType::None;  // the one kind that matched
  TrackableId trackableId;                      // invalid for an estimated plane
  Ref<ARTrackable> trackable;  // the plane hit, or another kind; empty for an estimated plane

  ARPlane* Plane() const;  // the trackable when it is a plane, else nullptr
  // A hit of `kind` on a tracked plane at `point` (world), `distance` along the ray, facing as the plane does.
  static ARRaycastHit OnPlane(ARPlane& plane, const Vec3& point, float distance, TrackableType kind);
};

class ARRaycastManager {
 public:
  virtual ~ARRaycastManager() = default;

  // Clears `hits` and fills it with what the ray meets among the trackable kinds of `mask`, nearest first; each
  // trackable gives at most one hit, of the most specific kind the mask asks for. True when anything was hit.
  // A point off the screen, a mask without plane kinds, or a session that does not track gives no hits. Reuses
  // the capacity of `hits`, so a list kept from frame to frame costs no allocation.
  virtual bool Raycast(const Vec2& screenPoint, std::vector<ARRaycastHit>& hits,
                       TrackableType mask = TrackableType::All) = 0;
};

}  // namespace pw
