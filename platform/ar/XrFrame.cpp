#include "platform/ar/XrFrame.h"

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace pw::xr {
namespace {

// The mirror through the x-y plane; it is its own inverse.
const Mat4 kMirror = glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f));

Mat4 Load(const XrMatrix& m) {
  return glm::make_mat4(m.data());
}  // glm is column-major too

XrMatrix Store(const Mat4& m) {
  XrMatrix out{};
  const float* p = glm::value_ptr(m);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = p[i];
  return out;
}

}  // namespace

Vec3 PointFromXr(const Vec3& point) {
  return {point.x, point.y, -point.z};
}
Vec3 PointToXr(const Vec3& point) {
  return {point.x, point.y, -point.z};
}

Quat RotationFromXr(const XrQuat& q) {
  return glm::normalize(Quat(q.w, -q.x, -q.y, q.z));
}

XrQuat RotationToXr(const Quat& rotation) {
  Quat q = glm::normalize(rotation);
  return {-q.x, -q.y, q.z, q.w};
}

Pose PoseFromXr(const XrTransform& transform) {
  return {PointFromXr(transform.position), RotationFromXr(transform.orientation)};
}

XrTransform PoseToXr(const Pose& pose) {
  return {PointToXr(pose.position), RotationToXr(pose.rotation)};
}

Mat4 MatrixFromXr(const XrMatrix& matrix) {
  return kMirror * Load(matrix) * kMirror;
}
XrMatrix MatrixToXr(const Mat4& matrix) {
  return Store(kMirror * matrix * kMirror);
}

Pose PoseFromXrMatrix(const XrMatrix& matrix) {
  Mat4 m = MatrixFromXr(matrix);
  // The rotation of the upper 3x3, with each axis normalised so that a rounding error of scale does not leak in.
  glm::mat3 r(glm::normalize(Vec3(m[0])), glm::normalize(Vec3(m[1])), glm::normalize(Vec3(m[2])));
  return {Vec3(m[3]), glm::normalize(glm::quat_cast(r))};
}

Mat4 ProjectionFromXr(const XrMatrix& projection) {
  return Load(projection) * kMirror;
}
XrMatrix ProjectionToXr(const Mat4& projection) {
  return Store(projection * kMirror);
}

XrLens LensFromXrProjection(const XrMatrix& p) {
  // A GL perspective: p[0] = f / aspect, p[5] = f with f = 1 / tan(fovY / 2); p[10] = (far + near) / (near - far)
  // and p[14] = 2 far near / (near - far), or -1 and -2 near without a far plane.
  XrLens lens;
  lens.fieldOfView = glm::degrees(2.0f * std::atan(1.0f / p[5]));
  lens.aspect = p[5] / p[0];
  lens.nearClip = p[14] / (p[10] - 1.0f);
  lens.farClip = p[10] == -1.0f ? std::numeric_limits<float>::infinity() : p[14] / (p[10] + 1.0f);
  return lens;
}

Vec3 XrViewerRayDirection(const Vec2& screenPoint, const Vec2& screenSize, const XrMatrix& projection) {
  Vec2 ndc{2.0f * screenPoint.x / screenSize.x - 1.0f, 2.0f * screenPoint.y / screenSize.y - 1.0f};
  // The point of the near plane under the screen point, in view space; the ray leaves the viewer's origin.
  glm::vec4 onNear = glm::inverse(Load(projection)) * glm::vec4(ndc.x, ndc.y, -1.0f, 1.0f);
  return glm::normalize(Vec3(onNear) / onNear.w);
}

}  // namespace pw::xr
