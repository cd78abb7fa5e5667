// The rotation helpers over extreme but finite inputs: every result is finite, and where the input has a
// direction the result still follows it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "platform/core/Math.h"

namespace pw {
namespace {

bool Finite(const Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Vectors from nothing to the float range's edge, in every octant that matters.
std::vector<Vec3> ExtremeVectors() {
  std::vector<Vec3> out{Vec3(0.0f)};
  for (float m : {1e-40f, 1e-30f, 1e-20f, 1.0f, 1.8e19f, 1e20f, 1e30f, FLT_MAX}) {
    out.emplace_back(m, 0.0f, 0.0f);
    out.emplace_back(0.0f, -m, 0.0f);
    out.emplace_back(0.0f, 0.0f, m);
    out.emplace_back(m, m, m);
    out.emplace_back(-m, 0.5f * m, m);
    out.emplace_back(m, 1.0f, -FLT_MAX);
  }
  return out;
}

TEST(Math, RotationsStayFiniteForAnyFiniteInput) {
  const std::vector<Vec3> vectors = ExtremeVectors();
  for (const Vec3& v : vectors) {
    SCOPED_TRACE(testing::Message() << "v = (" << v.x << ", " << v.y << ", " << v.z << ")");
    const Quat look = LookRotation(v);
    ASSERT_TRUE(Finite(look));
    const float longest = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    if (longest > 0.0f && longest >= 1e-12f) {
      // Forward turns along v: compared with v scaled by hand, so the test's own length stays finite.
      const Vec3 expected = glm::normalize(v / longest);
      EXPECT_GT(glm::dot(look * kForward, expected), 0.9999f);
    }
    for (const Vec3& up : {kWorldUp, v, Vec3(FLT_MAX, FLT_MAX, 0.0f), Vec3(0.0f)})
      EXPECT_TRUE(Finite(LookRotation(kForward + kRight, up)));
    EXPECT_TRUE(Finite(LookRotation(v, v)));

    for (float degrees : {0.0f, 90.0f, -1e6f, 1e30f, FLT_MAX}) {
      const Quat turn = AngleAxis(degrees, v);
      ASSERT_TRUE(Finite(turn)) << degrees;
      EXPECT_NEAR(glm::length(turn), 1.0f, 1e-5f);
    }
    EXPECT_TRUE(Finite(QuatFromEuler(v)));
    EXPECT_TRUE(Finite(EulerFromQuat(Quat(v.x, v.y, v.z, 1.0f))));
    EXPECT_TRUE(Finite(EulerFromQuat(Quat(0.0f, v.x, v.y, v.z))));
  }
  // A huge axis turns like its direction; a huge quaternion reads like its unit one.
  const Quat quarter = AngleAxis(90.0f, Vec3(0.0f, 1e30f, 0.0f));
  EXPECT_GT(glm::dot(quarter * kForward, kRight), 0.9999f);
  const Vec3 yaw =
      EulerFromQuat(Quat(1e30f * quarter.w, 1e30f * quarter.x, 1e30f * quarter.y, 1e30f * quarter.z));
  EXPECT_NEAR(yaw.y, 90.0f, 1e-3f);
  EXPECT_EQ(EulerFromQuat(Quat(0.0f, 0.0f, 0.0f, 0.0f)), Vec3(0.0f));
}

}  // namespace
}  // namespace pw
