#pragma once
// A tracked plane: a scene object whose pose is the plane's pose (its up axis is the plane's normal), with the
// plane's boundary as a convex polygon in the plane's own x-z frame, centred on the object's origin.
// The tracking service grows and refines it while tracking runs.
#include <vector>

#include "platform/ar/ARTrackable.h"

namespace pw {

class ARPlane : public ARTrackable {
 public:
  PlaneAlignment alignment = PlaneAlignment::HorizontalUp;
  std::vector<Vec2> boundary;  // convex, counter-clockwise in the (x, z) plane, in plane space
  Vec2 extents{0.0f};          // half the size of the boundary's bounding box, in plane space
  Vec2 boundsCentre{0.0f};     // centre of the boundary's bounding box, in plane space

  Pose CentrePose() const;  // the world pose of the plane's object
  Vec3 Centre() const;      // world position of the plane's centre
  Vec3 Normal() const;      // world up axis of the plane

  // Where a world point lies in plane space (x, z) and above the plane (y).
  Vec3 ToPlaneSpace(const Vec3& world) const;
  bool PolygonContains(const Vec2& planePoint) const;
  bool BoundsContains(const Vec2& planePoint) const;
  // The most specific plane kind of `mask` that a point of the plane (plane space) is: within the polygon,
  // within its bounds, on the infinite extension; None when the mask asks for none of those it is.
  TrackableType HitKind(const Vec2& planePoint, TrackableType mask) const;
  // Sets the boundary and recomputes the bounding box.
  void SetBoundary(std::vector<Vec2> polygon);
  // The same from `count` points, reusing the boundary's storage.
  void SetBoundary(const Vec2* points, std::size_t count);
};

}  // namespace pw
