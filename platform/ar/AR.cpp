/*
 * Reads world poses straight from the scene object, tests points against a plane's boundary, and
 * turns the session component's enabled state into calls on the tracking service. A world point
 * goes through ToPlaneSpace first; its x and z then form the Vec2 that the containment tests take.
 * BoundsContains reads the box that SetBoundary derives, so the boundary has to be set through
 * SetBoundary.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/ar/ARSession.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

std::string TrackableId::ToString() const {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

Pose ARAnchor::WorldPose() const { return {Object().Position(), Object().Rotation()}; }

Pose ARPlane::CentrePose() const { return {Object().Position(), Object().Rotation()}; }
Vec3 ARPlane::Centre() const { return Object().Position(); }
Vec3 ARPlane::Normal() const { return Object().Up(); }

Vec3 ARPlane::ToPlaneSpace(const Vec3& world) const {
  return glm::inverse(Object().Rotation()) * (world - Object().Position());
}

bool ARPlane::PolygonContains(const Vec2& p) const {
  // Convex and counter-clockwise in (x, z): a point inside (or on the edge) is never to the right of an edge.
  std::size_t n = boundary.size();
  if (n < 3) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2& a = boundary[i];
    const Vec2& b = boundary[(i + 1) % n];
    // For the edge (0, 0) to (1, 0), the point (0.5, 0.2) gives 0.2 and passes, while (0.5, -0.2)
    // gives -0.2 and is outside. A clockwise polygon would turn these signs round.
    float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (cross < 0.0f) return false;
  }
  return true;
}

bool ARPlane::BoundsContains(const Vec2& p) const {
  Vec2 d = p - boundsCentre;
  return std::fabs(d.x) <= extents.x && std::fabs(d.y) <= extents.y;
}

void ARPlane::SetBoundary(std::vector<Vec2> polygon) {
  boundary = std::move(polygon);
  SetBoundary(nullptr, 0);
}

void ARPlane::SetBoundary(const Vec2* points, std::size_t count) {
  // Null points keep the boundary already stored, which is how the vector overload reuses the box
  // computation. Corners (-1, -2) and (3, 2) give centre (1, 0) and extents (2, 2).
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
  boundsCentre = (lo + hi) * 0.5f;
  extents = (hi - lo) * 0.5f;
}

ARPlane* ARRaycastHit::Plane() const { return dynamic_cast<ARPlane*>(trackable.Get()); }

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
