#pragma once
// A pinhole camera on a scene object. The main camera is the one on an object tagged "MainCamera".
// Screen points are in pixels with the origin at the bottom-left; viewport points run 0..1.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace pw {

class Camera : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.05f;
  float farClip = 200.0f;

  Vec2 PixelSize() const;  // the world's screen size
  float Aspect() const;
  Vec3 ViewportToScreenPoint(const Vec3& viewport) const;
  Vec3 ScreenToViewportPoint(const Vec3& screen) const;
  Ray ScreenPointToRay(const Vec3& screen) const;
  Ray ViewportPointToRay(const Vec3& viewport) const;
  // x, y in pixels; z the distance along the view axis (negative behind the camera).
  Vec3 WorldToScreenPoint(const Vec3& world) const;
  bool IsOnScreen(const Vec3& screen) const;
  Mat4 ProjectionMatrix() const;  // camera to clip space (OpenGL clip conventions)
};

}  // namespace pw
