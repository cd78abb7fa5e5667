/*
 * Converts points between viewport, screen and world space and builds the projection matrix.
 * Screen size and the object's pose are read afresh on each call, so results follow a resize or a
 * move at once.
 */
#include "platform/scene/Camera.h"

#include <cmath>

#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

Vec2 Camera::PixelSize() const {
  return GetWorld().ScreenSize();
}

float Camera::Aspect() const {
  Vec2 s = PixelSize();
  return s.y > 0.0f ? s.x / s.y : 1.0f;
}

Vec3 Camera::ViewportToScreenPoint(const Vec3& viewport) const {
  Vec2 s = PixelSize();
  return {viewport.x * s.x, viewport.y * s.y, viewport.z};
}

Vec3 Camera::ScreenToViewportPoint(const Vec3& screen) const {
  Vec2 s = PixelSize();
  return {s.x > 0 ? screen.x / s.x : 0.0f, s.y > 0 ? screen.y / s.y : 0.0f, screen.z};
}

Ray Camera::ViewportPointToRay(const Vec3& viewport) const {
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // Viewport 0..1 becomes -1..1, scaled to the view's half-size at depth 1. With a 90 degree field
  // of view and aspect 2, viewport (1, 0.5) gives (2, 0, 1).
  Vec3 local{(viewport.x * 2.0f - 1.0f) * tanHalf * Aspect(), (viewport.y * 2.0f - 1.0f) * tanHalf, 1.0f};
  Ray ray;
  ray.direction = glm::normalize(Object().Rotation() * local);
  ray.origin = Object().Position();
  return ray;
}

Ray Camera::ScreenPointToRay(const Vec3& screen) const {
  return ViewportPointToRay(ScreenToViewportPoint(screen));
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  Vec3 local = glm::inverse(Object().Rotation()) * (world - Object().Position());
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // A point in the camera's own plane has no projection; z 0 makes IsOnScreen reject it.
  if (std::fabs(local.z) < 1e-9f) return {0.0f, 0.0f, 0.0f};
  float vx = (local.x / (local.z * tanHalf * Aspect()) + 1.0f) * 0.5f;
  float vy = (local.y / (local.z * tanHalf) + 1.0f) * 0.5f;
  Vec2 s = PixelSize();
  return {vx * s.x, vy * s.y, local.z};
}

bool Camera::IsOnScreen(const Vec3& screen) const {
  Vec2 s = PixelSize();
  return screen.z > 0.0f && screen.x >= 0.0f && screen.y >= 0.0f && screen.x <= s.x && screen.y <= s.y;
}

Mat4 Camera::ProjectionMatrix() const {
  // Objects look along +z, while glm::perspective expects the view along -z.
  Mat4 flip = glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f));
  return glm::perspective(glm::radians(fieldOfView), Aspect(), nearClip, farClip) * flip;
}

}  // namespace pw
