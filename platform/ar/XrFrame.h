#pragma once
// WebXR's coordinate frame and this system's. WebXR is right-handed: y up, +x right, -z forward (a viewer
// looks along its -z). This system is left-handed: y up, +x right, +z forward (a camera looks along its +z).
// The two share x and y and mirror z, so with S = diag(1, 1, -1):
//   a point or a direction (x, y, z) there is (x, y, -z) here;
//   a rotation R there is S R S here: the quaternion (x, y, z, w) becomes (-x, -y, z, w);
//   a 4x4 transform M there is S M S here (S extended with w = 1);
//   a projection P there (clip space from a view that looks along -z) is P S here.
// A viewer pose converted this way gives a camera that looks where the viewer looks and draws the same image,
// and a hit pose keeps its y axis along the surface normal. Converting twice gives back what was converted.
//
// Pure functions on glm values and the value types of this folder: no engine, no browser. The WebXR backend
// (built with emscripten) and the native tests use the same code.
#include <array>

#include "platform/ar/ARTypes.h"

namespace pw::xr {

// An orientation as WebXR gives it (DOMPointReadOnly): x, y, z, w.
struct XrQuat {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

// An XRRigidTransform: a position (its w is 1) and an orientation.
struct XrTransform {
  Vec3 position{0.0f};
  XrQuat orientation;
};

// A 4x4 matrix as WebXR gives it (XRRigidTransform.matrix, XRView.projectionMatrix): 16 floats, column-major,
// the translation in elements 12, 13 and 14.
using XrMatrix = std::array<float, 16>;

// What a perspective projection holds, in the terms of this system's camera.
struct XrLens {
  float fieldOfView = 0.0f;  // vertical, degrees
  float aspect = 0.0f;       // width over height
  float nearClip = 0.0f;
  float farClip = 0.0f;  // infinite for a projection without a far plane
};

Vec3 PointFromXr(const Vec3& point);  // points and directions alike
Vec3 PointToXr(const Vec3& point);
Quat RotationFromXr(const XrQuat& orientation);  // normalised
XrQuat RotationToXr(const Quat& rotation);       // normalised
Pose PoseFromXr(const XrTransform& transform);
XrTransform PoseToXr(const Pose& pose);

Mat4 MatrixFromXr(const XrMatrix& matrix);
XrMatrix MatrixToXr(const Mat4& matrix);
// The pose of a rigid transform's matrix (XRRigidTransform.matrix, XRPose.transform.matrix).
Pose PoseFromXrMatrix(const XrMatrix& matrix);

// This system's projection from WebXR's, and back: draws what WebXR's draws, from this system's view matrix.
Mat4 ProjectionFromXr(const XrMatrix& projection);
XrMatrix ProjectionToXr(const Mat4& projection);
// The camera settings of a symmetric perspective projection of WebXR's.
XrLens LensFromXrProjection(const XrMatrix& projection);

// The direction, in WebXR viewer space, of the ray from the viewer through a screen point (pixels, origin
// bottom-left, as this system's raycasts take it) on a screen of screenSize, under the view's projection:
// the XRRay of a viewer-space hit test. Unit length; the screen centre of a symmetric view gives (0, 0, -1).
Vec3 XrViewerRayDirection(const Vec2& screenPoint, const Vec2& screenSize, const XrMatrix& projection);

}  // namespace pw::xr
