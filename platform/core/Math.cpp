#include "platform/core/Math.h"

#include <cmath>
#include <optional>

namespace pw {
namespace {

// The unit vector along v, or nothing for the zero vector, found through v scaled so that its largest
// component is 1: for the vectors whose squares overflow a float (components beyond about 1.8e19) or vanish
// (below about 1e-19), where glm's length is infinite or zero and its normalize gives NaN.
template <typename V>
std::optional<V> Direction(const V& v) {
  float largest = 0.0f;
  for (int i = 0; i < V::length(); ++i) largest = std::fmax(largest, std::fabs(v[i]));
  if (!(largest > 0.0f) || !std::isfinite(largest)) return std::nullopt;
  const V scaled = v / largest;
  return scaled / std::sqrt(glm::dot(scaled, scaled));
}

// Whether the squares of v's components sum to a finite float, so that glm's lengths of it are finite.
template <typename V>
bool SquaresFit(const V& v) {
  return std::isfinite(glm::dot(v, v));
}

float Wrap360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;
  return d;
}

}  // namespace

Quat AngleAxis(float degrees, const Vec3& axis) {
  if (SquaresFit(axis) && glm::dot(axis, axis) > 0.0f)
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
  const std::optional<Vec3> direction = Direction(axis);
  return direction ? glm::angleAxis(glm::radians(degrees), *direction) : IdentityQuat();
}

Quat QuatFromEuler(const Vec3& degrees) {
  // Applied to a vector: first about z, then x, then y.
  return AngleAxis(degrees.y, {0, 1, 0}) * AngleAxis(degrees.x, {1, 0, 0}) * AngleAxis(degrees.z, {0, 0, 1});
}

Vec3 EulerFromQuat(const Quat& q) {
  const Vec4 components(q.x, q.y, q.z, q.w);
  Quat unit = q;
  if (SquaresFit(components) && glm::dot(components, components) > 0.0f) {
    unit = glm::normalize(q);
  } else if (const std::optional<Vec4> n = Direction(components)) {
    unit = Quat(n->w, n->x, n->y, n->z);
  } else {
    return Vec3(0.0f);  // no rotation at all
  }
  glm::mat3 m = glm::mat3_cast(unit);
  auto at = [&](int row, int col) { return m[col][row]; };  // glm is column-major
  float sx = -at(1, 2);
  sx = std::fmax(-1.0f, std::fmin(1.0f, sx));
  float x = std::asin(sx);
  float y, z;
  if (std::fabs(sx) < 0.9999f) {
    y = std::atan2(at(0, 2), at(2, 2));
    z = std::atan2(at(1, 0), at(1, 1));
  } else {
    // Looking straight up or down: the roll folds into the yaw.
    y = std::atan2(-at(2, 0), at(0, 0));
    z = 0.0f;
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  Vec3 f;
  if (SquaresFit(forward)) {
    float len = glm::length(forward);
    if (!(len > 1e-12f)) return IdentityQuat();
    f = forward / len;
  } else {
    f = *Direction(forward);  // a huge forward: its squares overflow, so it is scaled first
  }
  // Only up's direction matters; a huge one is scaled so that its cross product with forward stays finite.
  const Vec3 upright = SquaresFit(up) ? up : *Direction(up);
  Vec3 r = glm::cross(upright, f);
  if (glm::length(r) < 1e-6f) {
    // Forward parallel to up: any right will do; keep it stable.
    r = glm::cross(Vec3(0, 0, 1), f);
    if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(1, 0, 0), f);
  }
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace pw
