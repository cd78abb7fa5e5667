/*
 * Holds the geometry of tracked planes and the wiring that makes the AR services reachable through
 * a world. A plane's boundary is stored in its own x-z frame, so a world point goes through
 * ToPlaneSpace first, and its x and z then form the Vec2 that the containment tests and HitKind
 * take. SetBoundary keeps the bounding box in step with the polygon. Install must run before an
 * ARSession is enabled, because the session looks up the tracking service at that moment and only
 * logs an error when there is none.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARAnchorManager.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/ar/ARServices.h"
#include "platform/ar/ARSession.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

std::string TrackableId::ToString() const {
  // Sixteen hex digits and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

Pose ARAnchor::WorldPose() const {
  return {Object().Position(), Object().Rotation()};
}

Pose ARPlane::CentrePose() const {
  return {Object().Position(), Object().Rotation()};
}
Vec3 ARPlane::Centre() const {
  return Object().Position();
}
Vec3 ARPlane::Normal() const {
  return Object().Up();
}

Vec3 ARPlane::ToPlaneSpace(const Vec3& world) const {
  // The origin is subtracted before the rotation is undone; the object's scale plays no part, so
  // lengths stay in world units.
  return glm::inverse(Object().Rotation()) * (world - Object().Position());
}

bool ARPlane::PolygonContains(const Vec2& p) const {
  // Convex and counter-clockwise in (x, z): a point inside (or on the edge) is never to the right of an edge.
  std::size_t n = boundary.size();
  if (n < 3) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2& a = boundary[i];
    const Vec2& b = boundary[(i + 1) % n];
    // Here y holds the plane's z. For the edge (0,0) to (1,0), the point (0.5,-1) gives -1 and
    // lies outside, while a point on the edge gives 0 and passes.
    float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (cross < 0.0f) return false;
  }
  return true;
}

bool ARPlane::BoundsContains(const Vec2& p) const {
  Vec2 d = p - boundsCentre;
  return std::fabs(d.x) <= extents.x && std::fabs(d.y) <= extents.y;
}

TrackableType ARPlane::HitKind(const Vec2& p, TrackableType mask) const {
  // Tested from narrowest to widest, since a point in the polygon is also within the bounds.
  if (HasAny(mask, TrackableType::PlaneWithinPolygon) && PolygonContains(p))
    return TrackableType::PlaneWithinPolygon;
  if (HasAny(mask, TrackableType::PlaneWithinBounds) && BoundsContains(p))
    return TrackableType::PlaneWithinBounds;
  if (HasAny(mask, TrackableType::PlaneWithinInfinity)) return TrackableType::PlaneWithinInfinity;
  return TrackableType::None;
}

void ARPlane::SetBoundary(std::vector<Vec2> polygon) {
  boundary = std::move(polygon);
  // The null pointer skips the copy, so only the box is recomputed from the points just moved in.
  SetBoundary(nullptr, 0);
}

void ARPlane::SetBoundary(const Vec2* points, std::size_t count) {
  // `points` must not point into `boundary` itself, which assign overwrites.
  if (points) boundary.assign(points, points + count);
  if (boundary.empty()) {
    extents = boundsCentre = Vec2(0.0f);
    return;
  }
  Vec2 lo = boundary.front(), hi = boundary.front();
  for (const Vec2& v : boundary) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  // Points with x from -1 to 3 give centre 1 and extent 2.
  boundsCentre = (lo + hi) * 0.5f;
  extents = (hi - lo) * 0.5f;
}

void ARServices::Install(World& world) const {
  world.SetService<ARSessionService>(session);
  world.SetService<ARPlaneManager>(planes);
  world.SetService<ARRaycastManager>(raycasts);
  world.SetService<ARAnchorManager>(anchors);
  world.SetService<ARCameraManager>(camera);
}

void ARServices::Uninstall(World& world) const {
  // Each slot is cleared only while it still holds this set's service, so one installed later by
  // someone else stays.
  if (world.GetService<ARSessionService>() == session) world.SetService<ARSessionService>(nullptr);
  if (world.GetService<ARPlaneManager>() == planes) world.SetService<ARPlaneManager>(nullptr);
  if (world.GetService<ARRaycastManager>() == raycasts) world.SetService<ARRaycastManager>(nullptr);
  if (world.GetService<ARAnchorManager>() == anchors) world.SetService<ARAnchorManager>(nullptr);
  if (world.GetService<ARCameraManager>() == camera) world.SetService<ARCameraManager>(nullptr);
}

ARPlane* ARRaycastHit::Plane() const {
  return dynamic_cast<ARPlane*>(trackable.Get());
}

ARRaycastHit ARRaycastHit::OnPlane(ARPlane& plane, const Vec3& point, float distance, TrackableType kind) {
  ARRaycastHit hit;
  hit.pose = {point, plane.Object().Rotation()};
  hit.distance = distance;
  hit.hitType = kind;
  hit.trackableId = plane.trackableId;
  hit.trackable = Ref<ARTrackable>(plane);
  return hit;
}

void ARSession::OnEnabled() {
  if (auto* service = GetWorld().GetService<ARSessionService>())
    service->SetTrackingEnabled(true);
  else
    GetWorld().GetLog().Error("ARSession: no tracking service is installed; tracking cannot start");
}

void ARSession::OnDisabled() {
  if (auto* service = GetWorld().GetService<ARSessionService>()) service->SetTrackingEnabled(false);
}

}  // namespace pw
