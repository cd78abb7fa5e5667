#include "platform/physics/Shapes.h"

#include <algorithm>
#include <cmath>

namespace pw {

namespace {

// Below this squared length a matrix column or a ray direction counts as zero.
constexpr float kTinySquared = 1e-20f;
// Added to every |cos| of the box-box rotation so that a cross-product axis of two parallel edges, which is
// the zero vector up to rounding, can never claim a separation.
constexpr float kParallelTolerance = 1e-6f;

bool Finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Any unit vector perpendicular to the unit vector n.
glm::vec3 AnyPerpendicular(const glm::vec3& n) {
  const glm::vec3 other = std::abs(n.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
  return glm::normalize(glm::cross(n, other));
}

// The unit direction of a ray, or nothing for a zero or non-finite one.
std::optional<glm::vec3> UnitDirection(const Ray& ray) {
  if (!Finite(ray.origin) || !Finite(ray.direction)) return std::nullopt;
  const float lengthSquared = glm::dot(ray.direction, ray.direction);
  if (!(lengthSquared > kTinySquared) || !std::isfinite(lengthSquared)) return std::nullopt;
  return ray.direction / std::sqrt(lengthSquared);
}

}  // namespace

OrientedBox BoxFromCollider(const glm::mat4& world, const glm::vec3& localCentre, const glm::vec3& size) {
  const glm::vec3 c0(world[0]);
  const glm::vec3 c1(world[1]);
  const glm::vec3 c2(world[2]);
  const glm::vec3 half = glm::abs(size) * 0.5f;

  // Orthonormal axes following the first column, then the second; a zero column (a zero scale) borrows a
  // direction from the others so the box stays a valid, flat box.
  glm::vec3 u0;
  if (glm::dot(c0, c0) > kTinySquared) {
    u0 = glm::normalize(c0);
  } else if (const glm::vec3 n = glm::cross(c1, c2); glm::dot(n, n) > kTinySquared) {
    u0 = glm::normalize(n);
  } else {
    u0 = glm::vec3(1.0f, 0.0f, 0.0f);
  }
  glm::vec3 u1;
  if (const glm::vec3 v = c1 - glm::dot(c1, u0) * u0; glm::dot(v, v) > kTinySquared) {
    u1 = glm::normalize(v);
  } else if (const glm::vec3 w = c2 - glm::dot(c2, u0) * u0; glm::dot(w, w) > kTinySquared) {
    u1 = glm::normalize(glm::cross(w, u0));
  } else {
    u1 = AnyPerpendicular(u0);
  }
  const glm::vec3 u2 = glm::cross(u0, u1);  // a proper rotation even under a mirroring scale

  // Half extents along the new axes: the projection of the scaled box's three edge vectors. Without shear
  // this is exactly |column| * half; with shear it is the tightest box in these axes that holds the
  // parallelepiped.
  const glm::vec3 e0 = c0 * half.x;
  const glm::vec3 e1 = c1 * half.y;
  const glm::vec3 e2 = c2 * half.z;
  auto extentAlong = [&](const glm::vec3& u) {
    return std::abs(glm::dot(u, e0)) + std::abs(glm::dot(u, e1)) + std::abs(glm::dot(u, e2));
  };

  OrientedBox box;
  box.centre = glm::vec3(world * glm::vec4(localCentre, 1.0f));
  box.rotation = glm::normalize(glm::quat_cast(glm::mat3(u0, u1, u2)));
  box.halfExtents = glm::vec3(extentAlong(u0), extentAlong(u1), extentAlong(u2));
  return box;
}

Sphere SphereFromCollider(const glm::mat4& world, const glm::vec3& localCentre, float radius) {
  const float scale = std::max(
      {glm::length(glm::vec3(world[0])), glm::length(glm::vec3(world[1])), glm::length(glm::vec3(world[2]))});
  return Sphere{glm::vec3(world * glm::vec4(localCentre, 1.0f)), std::abs(radius) * scale};
}

bool IsValidShape(const Shape& shape) {
  if (const auto* box = std::get_if<OrientedBox>(&shape)) {
    const glm::quat& q = box->rotation;
    const float qq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return Finite(box->centre) && Finite(box->halfExtents) && box->halfExtents.x >= 0.0f &&
           box->halfExtents.y >= 0.0f && box->halfExtents.z >= 0.0f && std::isfinite(qq) && qq > 1e-12f;
  }
  const auto& sphere = std::get<Sphere>(shape);
  return Finite(sphere.centre) && std::isfinite(sphere.radius) && sphere.radius >= 0.0f;
}

BoxFrame MakeBoxFrame(const OrientedBox& box) {
  return BoxFrame{box.centre, glm::mat3_cast(glm::normalize(box.rotation)), box.halfExtents};
}

Aabb BoundsOf(const BoxFrame& box) {
  const glm::mat3& a = box.axes;
  const glm::vec3& h = box.halfExtents;
  const glm::vec3 extent(std::abs(a[0].x) * h.x + std::abs(a[1].x) * h.y + std::abs(a[2].x) * h.z,
                         std::abs(a[0].y) * h.x + std::abs(a[1].y) * h.y + std::abs(a[2].y) * h.z,
                         std::abs(a[0].z) * h.x + std::abs(a[1].z) * h.y + std::abs(a[2].z) * h.z);
  return Aabb{box.centre - extent, box.centre + extent};
}

Aabb BoundsOf(const Sphere& sphere) {
  const glm::vec3 r(sphere.radius);
  return Aabb{sphere.centre - r, sphere.centre + r};
}

Aabb BoundsOf(const Shape& shape) {
  if (const auto* box = std::get_if<OrientedBox>(&shape)) return BoundsOf(MakeBoxFrame(*box));
  return BoundsOf(std::get<Sphere>(shape));
}

bool Overlaps(const Sphere& a, const Sphere& b) {
  const glm::vec3 d = b.centre - a.centre;
  const float r = a.radius + b.radius;
  return glm::dot(d, d) <= r * r;
}

bool Overlaps(const Sphere& sphere, const BoxFrame& box) {
  const glm::vec3 d = sphere.centre - box.centre;
  float distanceSquared = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float local = glm::dot(box.axes[i], d);
    const float outside = std::abs(local) - box.halfExtents[i];
    if (outside > 0.0f) distanceSquared += outside * outside;
  }
  return distanceSquared <= sphere.radius * sphere.radius;
}

bool Overlaps(const BoxFrame& a, const BoxFrame& b) {
  // Written out axis by axis (the loop form runs about three times slower): r is b's axes seen in a's frame,
  // t the centre offset in a's frame, and each test asks whether the offset's projection on the axis exceeds
  // the two boxes' projected radii.
  const float a0 = a.halfExtents.x, a1 = a.halfExtents.y, a2 = a.halfExtents.z;
  const float b0 = b.halfExtents.x, b1 = b.halfExtents.y, b2 = b.halfExtents.z;
  const glm::vec3& u0 = a.axes[0];
  const glm::vec3& u1 = a.axes[1];
  const glm::vec3& u2 = a.axes[2];
  const glm::vec3& v0 = b.axes[0];
  const glm::vec3& v1 = b.axes[1];
  const glm::vec3& v2 = b.axes[2];
  const float r00 = glm::dot(u0, v0), r01 = glm::dot(u0, v1), r02 = glm::dot(u0, v2);
  const float r10 = glm::dot(u1, v0), r11 = glm::dot(u1, v1), r12 = glm::dot(u1, v2);
  const float r20 = glm::dot(u2, v0), r21 = glm::dot(u2, v1), r22 = glm::dot(u2, v2);
  const float e = kParallelTolerance;
  const float q00 = std::abs(r00) + e, q01 = std::abs(r01) + e, q02 = std::abs(r02) + e;
  const float q10 = std::abs(r10) + e, q11 = std::abs(r11) + e, q12 = std::abs(r12) + e;
  const float q20 = std::abs(r20) + e, q21 = std::abs(r21) + e, q22 = std::abs(r22) + e;
  const glm::vec3 d = b.centre - a.centre;
  const float t0 = glm::dot(d, u0), t1 = glm::dot(d, u1), t2 = glm::dot(d, u2);

  // a's face normals
  if (std::abs(t0) > a0 + b0 * q00 + b1 * q01 + b2 * q02) return false;
  if (std::abs(t1) > a1 + b0 * q10 + b1 * q11 + b2 * q12) return false;
  if (std::abs(t2) > a2 + b0 * q20 + b1 * q21 + b2 * q22) return false;
  // b's face normals
  if (std::abs(t0 * r00 + t1 * r10 + t2 * r20) > a0 * q00 + a1 * q10 + a2 * q20 + b0) return false;
  if (std::abs(t0 * r01 + t1 * r11 + t2 * r21) > a0 * q01 + a1 * q11 + a2 * q21 + b1) return false;
  if (std::abs(t0 * r02 + t1 * r12 + t2 * r22) > a0 * q02 + a1 * q12 + a2 * q22 + b2) return false;
  // the nine edge-edge axes a_i x b_j
  if (std::abs(t2 * r10 - t1 * r20) > a1 * q20 + a2 * q10 + b1 * q02 + b2 * q01) return false;
  if (std::abs(t2 * r11 - t1 * r21) > a1 * q21 + a2 * q11 + b0 * q02 + b2 * q00) return false;
  if (std::abs(t2 * r12 - t1 * r22) > a1 * q22 + a2 * q12 + b0 * q01 + b1 * q00) return false;
  if (std::abs(t0 * r20 - t2 * r00) > a0 * q20 + a2 * q00 + b1 * q12 + b2 * q11) return false;
  if (std::abs(t0 * r21 - t2 * r01) > a0 * q21 + a2 * q01 + b0 * q12 + b2 * q10) return false;
  if (std::abs(t0 * r22 - t2 * r02) > a0 * q22 + a2 * q02 + b0 * q11 + b1 * q10) return false;
  if (std::abs(t1 * r00 - t0 * r10) > a0 * q10 + a1 * q00 + b1 * q22 + b2 * q21) return false;
  if (std::abs(t1 * r01 - t0 * r11) > a0 * q11 + a1 * q01 + b0 * q22 + b2 * q20) return false;
  if (std::abs(t1 * r02 - t0 * r12) > a0 * q12 + a1 * q02 + b0 * q21 + b1 * q20) return false;
  return true;
}

bool Overlaps(const Sphere& sphere, const OrientedBox& box) {
  return Overlaps(sphere, MakeBoxFrame(box));
}

bool Overlaps(const OrientedBox& a, const OrientedBox& b) {
  return Overlaps(MakeBoxFrame(a), MakeBoxFrame(b));
}

bool Overlaps(const Shape& a, const Shape& b) {
  const auto* boxA = std::get_if<OrientedBox>(&a);
  const auto* boxB = std::get_if<OrientedBox>(&b);
  if (boxA && boxB) return Overlaps(*boxA, *boxB);
  if (boxA) return Overlaps(std::get<Sphere>(b), *boxA);
  if (boxB) return Overlaps(std::get<Sphere>(a), *boxB);
  return Overlaps(std::get<Sphere>(a), std::get<Sphere>(b));
}

std::optional<ShapeHit> RaycastShape(const Ray& ray, const Sphere& sphere, float maxDistance) {
  const std::optional<glm::vec3> dir = UnitDirection(ray);
  if (!dir || !(maxDistance >= 0.0f)) return std::nullopt;
  const glm::vec3 m = ray.origin - sphere.centre;
  const float b = glm::dot(m, *dir);
  const float c = glm::dot(m, m) - sphere.radius * sphere.radius;
  if (c < 0.0f) return std::nullopt;              // starts inside
  if (b > 0.0f && c > 0.0f) return std::nullopt;  // outside and pointing away
  const float discriminant = b * b - c;
  if (discriminant < 0.0f) return std::nullopt;
  const float t = std::max(0.0f, -b - std::sqrt(discriminant));
  if (t > maxDistance) return std::nullopt;
  ShapeHit hit;
  hit.distance = t;
  hit.point = ray.origin + *dir * t;
  hit.normal = sphere.radius > 0.0f ? (hit.point - sphere.centre) / sphere.radius : -*dir;
  return hit;
}

std::optional<ShapeHit> RaycastShape(const Ray& ray, const BoxFrame& box, float maxDistance) {
  const std::optional<glm::vec3> dir = UnitDirection(ray);
  if (!dir || !(maxDistance >= 0.0f)) return std::nullopt;
  const glm::vec3 rel = ray.origin - box.centre;
  float o[3];
  float dl[3];
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    o[i] = glm::dot(box.axes[i], rel);
    dl[i] = glm::dot(box.axes[i], *dir);
    if (!(std::abs(o[i]) < box.halfExtents[i])) inside = false;
  }
  if (inside) return std::nullopt;

  float tMin = 0.0f;
  float tMax = maxDistance;
  int hitAxis = -1;
  float hitSign = 1.0f;
  for (int i = 0; i < 3; ++i) {
    const float h = box.halfExtents[i];
    if (std::abs(dl[i]) < 1e-12f) {
      if (std::abs(o[i]) > h) return std::nullopt;  // parallel to this slab and outside it
      continue;
    }
    const float inv = 1.0f / dl[i];
    float t1 = (-h - o[i]) * inv;
    float t2 = (h - o[i]) * inv;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tMin) {
      tMin = t1;
      hitAxis = i;
      hitSign = dl[i] > 0.0f ? -1.0f : 1.0f;
    }
    tMax = std::min(tMax, t2);
    if (tMin > tMax) return std::nullopt;
  }
  if (hitAxis < 0) {
    // The ray starts on the surface heading in: the face it stands on gives the normal.
    hitAxis = 0;
    float best = -1.0f;
    for (int i = 0; i < 3; ++i) {
      const float excess = std::abs(o[i]) - box.halfExtents[i];
      if (excess > best) {
        best = excess;
        hitAxis = i;
      }
    }
    hitSign = o[hitAxis] >= 0.0f ? 1.0f : -1.0f;
  }
  ShapeHit hit;
  hit.distance = tMin;
  hit.point = ray.origin + *dir * tMin;
  hit.normal = box.axes[hitAxis] * hitSign;
  return hit;
}

std::optional<ShapeHit> RaycastShape(const Ray& ray, const Shape& shape, float maxDistance) {
  if (const auto* box = std::get_if<OrientedBox>(&shape)) {
    return RaycastShape(ray, MakeBoxFrame(*box), maxDistance);
  }
  return RaycastShape(ray, std::get<Sphere>(shape), maxDistance);
}

}  // namespace pw
