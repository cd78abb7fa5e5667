#include "platform/core/Math.h"

#include <cmath>

namespace pw {
namespace {

float Wrap360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;
  return d;
}

}  // namespace

Quat AngleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(glm::radians(degrees), glm::normalize(axis)); }

Quat QuatFromEuler(const Vec3& degrees) {
  // Applied to a vector: first about z, then x, then y.
  return AngleAxis(degrees.y, {0, 1, 0}) * AngleAxis(degrees.x, {1, 0, 0}) * AngleAxis(degrees.z, {0, 0, 1});
}

Vec3 EulerFromQuat(const Quat& q) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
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
  float len = glm::length(forward);
  if (!(len > 1e-12f)) return IdentityQuat();
  Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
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
