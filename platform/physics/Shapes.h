#pragma once
// World-space collision shapes and their exact tests: oriented boxes and spheres, overlap between any two of
// them, rays against them, and their axis-aligned bounds. Everything here is plain value code with no state;
// the physics core (PhysicsCore.h) stores shapes in this form and calls these tests from its step.
//
// Touching counts as overlapping: two shapes whose surfaces meet at a point, an edge or a face overlap.
#include <optional>
#include <variant>

#include "platform/core/Math.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace pw {

// A box in world space: its centre, its rotation and half its size along each of its own axes.
struct OrientedBox {
  glm::vec3 centre{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 halfExtents{0.5f};
};

struct Sphere {
  glm::vec3 centre{0.0f};
  float radius = 0.5f;
};

using Shape = std::variant<OrientedBox, Sphere>;

// An axis-aligned box, min and max corners included.
struct Aabb {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
};

// A box with its rotation expanded to three unit axes (the columns of `axes`), the form the tests work on.
// Building it once per shape change keeps quaternion maths out of the step's inner loop.
struct BoxFrame {
  glm::vec3 centre{0.0f};
  glm::mat3 axes{1.0f};
  glm::vec3 halfExtents{0.0f};
};

// A ray from `origin` along `direction`; the direction need not be unit length (hits report distances along
// the normalised direction), and a zero or non-finite direction hits nothing.
// Ray is pw::Ray (platform/core/Math.h); its direction need not be unit length here.

// Where a ray meets a shape: the distance along the unit direction, the point and the outward surface normal.
struct ShapeHit {
  float distance = 0.0f;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
};

// --- Shapes from a collider under an object's world matrix -------------------------------------------------

// A box collider with local centre and full size, under `world` (rotation, translation and any scale,
// mirrored or not). A scale that is not uniform, or a shear inherited from the parents, turns the box into a
// parallelepiped; the result is the oriented box around it whose axes follow the matrix's first column, then
// the second (made orthogonal), which is exact whenever the matrix has no shear.
OrientedBox BoxFromCollider(const glm::mat4& world, const glm::vec3& localCentre, const glm::vec3& size);

// A sphere collider with local centre and radius under `world`: the radius grows by the largest absolute
// scale of the three axes, so the sphere always covers the scaled one.
Sphere SphereFromCollider(const glm::mat4& world, const glm::vec3& localCentre, float radius);

// --- Checks and conversions
// ---------------------------------------------------------------------------------

// True when every number is finite, the extents and radius are not negative and the rotation is not zero.
bool IsValidShape(const Shape& shape);

BoxFrame MakeBoxFrame(const OrientedBox& box);
Aabb BoundsOf(const BoxFrame& box);
Aabb BoundsOf(const Sphere& sphere);
Aabb BoundsOf(const Shape& shape);

inline bool AabbOverlap(const Aabb& a, const Aabb& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// True when `inner` lies wholly inside `outer`.
inline bool AabbContains(const Aabb& outer, const Aabb& inner) {
  return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
         inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}

// --- Exact overlap
// ------------------------------------------------------------------------------------------

bool Overlaps(const Sphere& a, const Sphere& b);
bool Overlaps(const Sphere& sphere, const BoxFrame& box);
// Separating-axis test on the 15 candidate axes. A small tolerance on the rotation terms keeps the
// cross-product axes of parallel (or nearly parallel) edges from reporting a false separation.
bool Overlaps(const BoxFrame& a, const BoxFrame& b);

bool Overlaps(const Sphere& sphere, const OrientedBox& box);
bool Overlaps(const OrientedBox& a, const OrientedBox& b);
bool Overlaps(const Shape& a, const Shape& b);

// --- Rays
// ---------------------------------------------------------------------------------------------------

// The first point where the ray enters the shape within [0, maxDistance]. A ray that starts strictly inside a
// shape does not hit it (it never crosses its surface from outside), so a volume around the ray's origin,
// such as the user's own volume around the camera, never hides what lies ahead.
std::optional<ShapeHit> RaycastShape(const Ray& ray, const Sphere& sphere, float maxDistance);
std::optional<ShapeHit> RaycastShape(const Ray& ray, const BoxFrame& box, float maxDistance);
std::optional<ShapeHit> RaycastShape(const Ray& ray, const Shape& shape, float maxDistance);

}  // namespace pw
