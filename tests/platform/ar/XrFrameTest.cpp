// WebXR's poses, matrices and projections in this system's frame: known points and turns land where they
// should, a camera set from a converted viewer pose and projection draws what WebXR draws, and converting
// back gives what was converted.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/ar/XrFrame.h"
#include "platform/scene/Camera.h"
#include "tests/support/WorldFixture.h"

namespace pw::xr {
namespace {

constexpr float kEps = 1e-5f;

// A turn as WebXR writes it: right-handed, so a positive turn about +y takes its forward (-z) toward -x.
XrQuat XrTurn(float degrees, const Vec3& axis) {
  Quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
  return {q.x, q.y, q.z, q.w};
}

XrQuat Compose(const XrQuat& a, const XrQuat& b) {
  Quat q = Quat(a.w, a.x, a.y, a.z) * Quat(b.w, b.x, b.y, b.z);
  return {q.x, q.y, q.z, q.w};
}

// The matrix WebXR gives for a rigid transform, in its own right-handed terms.
XrMatrix XrMatrixOf(const XrTransform& t) {
  Mat4 m = glm::translate(Mat4(1.0f), t.position) *
           glm::mat4_cast(Quat(t.orientation.w, t.orientation.x, t.orientation.y, t.orientation.z));
  XrMatrix out{};
  for (std::size_t i = 0; i < 16; ++i) out[i] = glm::value_ptr(m)[i];
  return out;
}

XrMatrix XrArray(const Mat4& m) {
  XrMatrix out{};
  for (std::size_t i = 0; i < 16; ++i) out[i] = glm::value_ptr(m)[i];
  return out;
}

void ExpectNear(const Vec3& actual, const Vec3& expected, const std::string& what) {
  EXPECT_NEAR(glm::distance(actual, expected), 0.0f, kEps)
      << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of (" << expected.x
      << ", " << expected.y << ", " << expected.z << ")";
}

class XrFrameTest : public testing::WorldFixture {};

TEST_F(XrFrameTest, PosesAndMatricesLandInOurFrameAndComeBack) {
  const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2.0f;
  struct Case {
    const char* name;
    XrTransform xr;
    Vec3 position;  // ours
    Vec3 forward;   // ours: where a viewer with this pose looks
    Vec3 up;        // ours: a hit's surface normal
  };
  const Case cases[] = {
      {"the origin, unturned", {{0, 0, 0}, {}}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {"a floor hit 2 m ahead", {{0, 0, -2}, {}}, {0, 0, 2}, {0, 0, 1}, {0, 1, 0}},
      {"a hit right, below and ahead", {{1, -1.5f, -3}, {}}, {1, -1.5f, 3}, {0, 0, 1}, {0, 1, 0}},
      {"turned 90 degrees left", {{0, 1.4f, 0}, XrTurn(90, {0, 1, 0})}, {0, 1.4f, 0}, {-1, 0, 0}, {0, 1, 0}},
      {"turned 90 degrees right",
       {{2, 1.4f, 5}, XrTurn(-90, {0, 1, 0})},
       {2, 1.4f, -5},
       {1, 0, 0},
       {0, 1, 0}},
      {"looking 30 degrees down",
       {{0, 1.5f, 0}, XrTurn(-30, {1, 0, 0})},
       {0, 1.5f, 0},
       {0, -s30, c30},
       {0, c30, s30}},
      {"left and down",
       {{-1, 1.5f, -1}, Compose(XrTurn(90, {0, 1, 0}), XrTurn(-30, {1, 0, 0}))},
       {-1, 1.5f, 1},
       {-c30, -s30, 0},
       {-s30, c30, 0}},
      {"rolled 90 degrees left", {{0, 1, 0}, XrTurn(90, {0, 0, 1})}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pose pose = PoseFromXr(c.xr);
    ExpectNear(pose.position, c.position, "position");
    ExpectNear(pose.Forward(), c.forward, "forward");
    ExpectNear(pose.Up(), c.up, "up");

    // The matrix road gives the same pose, and a point 2 m ahead of the viewer in its own space lands 2 m
    // along our forward.
    XrMatrix matrix = XrMatrixOf(c.xr);
    Pose fromMatrix = PoseFromXrMatrix(matrix);
    ExpectNear(fromMatrix.position, c.position, "matrix position");
    EXPECT_NEAR(std::fabs(glm::dot(fromMatrix.rotation, pose.rotation)), 1.0f, kEps);
    glm::vec4 ahead = MatrixFromXr(matrix) * glm::vec4(PointFromXr({0, 0, -2}), 1.0f);
    ExpectNear(Vec3(ahead), c.position + 2.0f * c.forward, "a point ahead");

    // Back again.
    XrTransform back = PoseToXr(pose);
    ExpectNear(back.position, c.xr.position, "round trip position");
    float dot = back.orientation.x * c.xr.orientation.x + back.orientation.y * c.xr.orientation.y +
                back.orientation.z * c.xr.orientation.z + back.orientation.w * c.xr.orientation.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, kEps);
    XrMatrix matrixBack = MatrixToXr(MatrixFromXr(matrix));
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(matrixBack[i], matrix[i], kEps) << "element " << i;

    // A camera of ours set from the viewer pose and the view's projection puts a point of the room at the
    // same place of the screen as WebXR does, and the ray through that screen point meets it.
    World& w = *world;
    w.SetScreenSize({1080, 1920});
    SceneObject& object = w.CreateObject("camera");
    Camera& camera = object.AddComponent<Camera>();
    const float aspect = 1080.0f / 1920.0f;
    XrMatrix projection = XrArray(glm::perspective(glm::radians(70.0f), aspect, 0.1f, 100.0f));
    XrLens lens = LensFromXrProjection(projection);
    EXPECT_NEAR(lens.fieldOfView, 70.0f, 1e-3f);
    EXPECT_NEAR(lens.aspect, aspect, kEps);
    EXPECT_NEAR(lens.nearClip, 0.1f, 1e-4f);
    EXPECT_NEAR(lens.farClip, 100.0f, 1e-2f);
    camera.fieldOfView = lens.fieldOfView;
    camera.nearClip = lens.nearClip;
    camera.farClip = lens.farClip;
    object.SetPositionAndRotation(pose.position, pose.rotation);

    Mat4 ours = ProjectionFromXr(projection);
    Mat4 cameraProjection = camera.ProjectionMatrix();
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row) EXPECT_NEAR(ours[col][row], cameraProjection[col][row], 1e-4f);
    XrMatrix projectionBack = ProjectionToXr(ours);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(projectionBack[i], projection[i], kEps);

    const glm::vec4 seenViewer{0.3f, -0.2f, -2.0f, 1.0f};  // in front of the viewer, off centre
    Vec3 roomPointXr = Vec3(glm::make_mat4(matrix.data()) * seenViewer);
    glm::vec4 clipXr = glm::make_mat4(projection.data()) * seenViewer;
    Vec3 screen = camera.WorldToScreenPoint(PointFromXr(roomPointXr));
    EXPECT_NEAR(screen.x, (clipXr.x / clipXr.w + 1.0f) * 0.5f * 1080.0f, 1e-2f);
    EXPECT_NEAR(screen.y, (clipXr.y / clipXr.w + 1.0f) * 0.5f * 1920.0f, 1e-2f);
    Vec3 ray = XrViewerRayDirection({screen.x, screen.y}, {1080, 1920}, projection);
    ExpectNear(ray, glm::normalize(Vec3(seenViewer)), "the viewer-space ray");
    w.Destroy(object);
    Step();
  }
  Vec3 centre =
      XrViewerRayDirection({540, 960}, {1080, 1920}, XrArray(glm::perspective(1.0f, 0.5625f, 0.1f, 10.0f)));
  ExpectNear(centre, {0, 0, -1}, "the screen centre");
}

}  // namespace
}  // namespace pw::xr
