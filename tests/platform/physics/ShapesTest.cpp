/*
 * Checks shape geometry by calling it directly, with no world or stepping: overlap, bounds, shapes
 * built from a collider's matrix, validity and ray casts. Turn and Box build the inputs, which go
 * in as a Shape holding either a sphere or an oriented box. Many cases come in pairs placed just
 * either side of a limit, so a small error in the geometry flips a result. The tests share no
 * mutable state and can run in any order.
 */
#include "platform/physics/Shapes.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

namespace pw {
namespace {

// Distance from the centre of a square with half side 1 to its corner. A default box turned 45
// degrees therefore reaches this far along a world axis instead of 1.
constexpr float kRoot2 = 1.41421356f;

// The axis must already have unit length, since angleAxis does not normalise it.
glm::quat Turn(float degrees, const glm::vec3& axis) {
  return glm::angleAxis(glm::radians(degrees), axis);
}

// Takes half extents, so the default box is 2 units wide and spans -1 to 1 about its centre. The
// default quaternion is the identity, with w given first.
OrientedBox Box(glm::vec3 centre, glm::vec3 half = glm::vec3(1.0f),
                glm::quat rotation = glm::quat(1, 0, 0, 0)) {
  return OrientedBox{centre, rotation, half};
}

struct OverlapCase {
  std::string name;
  Shape a;
  Shape b;
  bool expected;
};

TEST(Shapes, OverlapTable) {
  const glm::vec3 x(1, 0, 0);
  const glm::vec3 y(0, 1, 0);
  const glm::vec3 z(0, 0, 1);
  // Touching counts as overlap, so limits that floats hold exactly are tested at equality and the
  // others with a small margin. For the turned boxes, centres 1.5 apart on x and z are 2.12 apart
  // along the shared face normal, more than the 1 + 1 the boxes cover; at 1.4 the distance is 1.98
  // and they meet. The crossed ridges each reach 1.414, so they part beyond 2.83, between the 2.75
  // and 2.9 used.
  const std::vector<OverlapCase> cases = {
      {"spheres apart", Sphere{{0, 0, 0}, 1}, Sphere{{2.01f, 0, 0}, 1}, false},
      {"spheres touching", Sphere{{0, 0, 0}, 1}, Sphere{{2, 0, 0}, 1}, true},
      {"spheres nested", Sphere{{0, 0, 0}, 3}, Sphere{{0.5f, 0, 0}, 0.1f}, true},
      {"sphere touches box face", Sphere{{1.5f, 0, 0}, 0.5f}, Box({0, 0, 0}), true},
      {"sphere off box face", Sphere{{1.51f, 0, 0}, 0.5f}, Box({0, 0, 0}), false},
      // Inside the box's bounds on every axis but 0.52 from the corner.
      {"sphere near box corner misses", Sphere{{1.3f, 1.3f, 1.3f}, 0.5f}, Box({0, 0, 0}), false},
      {"sphere reaches box corner", Sphere{{1.3f, 1.3f, 1.3f}, 0.53f}, Box({0, 0, 0}), true},
      {"sphere inside box", Sphere{{0.2f, 0, 0}, 0.1f}, Box({0, 0, 0}), true},
      {"sphere in rotated box's corner region", Sphere{{1.3f, 0, 0}, 0.05f},
       Box({0, 0, 0}, glm::vec3(1), Turn(45, y)), true},
      {"sphere off rotated box face", Sphere{{1.2f, 0, 1.2f}, 0.5f},
       Box({0, 0, 0}, glm::vec3(1), Turn(45, y)), false},
      {"boxes touching faces", Box({0, 0, 0}), Box({2, 0, 0}), true},
      {"boxes apart", Box({0, 0, 0}), Box({2.001f, 0, 0}), false},
      {"boxes touching edges", Box({0, 0, 0}), Box({2, 2, 0}), true},
      {"boxes apart at edges", Box({0, 0, 0}), Box({2.001f, 2, 0}), false},
      {"boxes touching corners", Box({0, 0, 0}), Box({2, 2, 2}), true},
      {"flat boxes side by side", Box({0, 0, 0}, {0.25f, 0.05f, 0.25f}),
       Box({0.5f, 0, 0}, {0.25f, 0.05f, 0.25f}), true},
      {"box corner into face", Box({0, 0, 0}), Box({1 + kRoot2 - 0.01f, 0, 0}, glm::vec3(1), Turn(45, y)),
       true},
      {"box corner short of face", Box({0, 0, 0}), Box({1 + kRoot2 + 0.01f, 0, 0}, glm::vec3(1), Turn(45, y)),
       false},
      // Both turned 45 degrees: their bounds overlap, their faces do not.
      {"turned boxes, bounds overlap only", Box({0, 0, 0}, glm::vec3(1), Turn(45, y)),
       Box({1.5f, 0, 1.5f}, glm::vec3(1), Turn(45, y)), false},
      {"turned boxes overlapping", Box({0, 0, 0}, glm::vec3(1), Turn(45, y)),
       Box({1.4f, 0, 1.4f}, glm::vec3(1), Turn(45, y)), true},
      // Crossed ridges: only the axis across both edges (z x x = y) separates them.
      {"crossed edges apart", Box({0, 0, 0}, glm::vec3(1), Turn(45, z)),
       Box({0, 2.9f, 0}, glm::vec3(1), Turn(45, x)), false},
      {"crossed edges overlapping", Box({0, 0, 0}, glm::vec3(1), Turn(45, z)),
       Box({0, 2.75f, 0}, glm::vec3(1), Turn(45, x)), true},
      {"nearly parallel boxes overlapping", Box({0, 0, 0}),
       Box({1.9f, 0.3f, 0.2f}, glm::vec3(1), Turn(1e-4f, y)), true},
      {"nearly parallel boxes apart", Box({0, 0, 0}), Box({0, 0, 2.1f}, glm::vec3(1), Turn(1e-4f, y)), false},
      {"box inside box", Box({0, 0, 0}, glm::vec3(3)), Box({0.5f, 0.5f, 0}, glm::vec3(0.5f), Turn(30, x)),
       true},
      {"zero-size box on a face", Box({1, 0, 0}, glm::vec3(0)), Box({0, 0, 0}), true},
  };
  for (const OverlapCase& c : cases) {
    EXPECT_EQ(Overlaps(c.a, c.b), c.expected) << c.name;
    // Mixed pairs may take a different path for each argument order, so both orders must agree.
    EXPECT_EQ(Overlaps(c.b, c.a), c.expected) << c.name << " (swapped)";
  }
}

TEST(Shapes, BoundsCoverRotatedBox) {
  const OrientedBox box = Box({1, 2, 3}, {1, 0.5f, 0.25f}, Turn(45, {0, 1, 0}));
  const Aabb bounds = BoundsOf(Shape{box});
  // Each half extent adds its projection on the world axis: 1 * cos 45 + 0.25 * sin 45 = 0.884.
  // The y extent lies along the turning axis and stays 0.5.
  const float reach = (1.0f + 0.25f) / kRoot2;
  EXPECT_NEAR(bounds.min.x, 1 - reach, 1e-5f);
  EXPECT_NEAR(bounds.max.z, 3 + reach, 1e-5f);
  EXPECT_NEAR(bounds.max.y, 2.5f, 1e-5f);
}

TEST(Shapes, BoxFromColliderFollowsScaleAndRotation) {
  // Applied right to left: scale, then turn, then move. Another order would shear the box or turn
  // its offset.
  const glm::mat4 world = glm::translate(glm::mat4(1), glm::vec3(10, 0, 5)) *
                          glm::mat4_cast(Turn(90, {0, 1, 0})) *
                          glm::scale(glm::mat4(1), glm::vec3(2, 1, 0.5f));
  // The collider gives a full size, not half extents: {1, 2, 4} scaled by {2, 1, 0.5} is {2, 2,
  // 2}, hence halves of 1.
  const OrientedBox box = BoxFromCollider(world, {1, 0, 0}, {1, 2, 4});
  EXPECT_NEAR(box.halfExtents.x, 1.0f, 1e-5f);
  EXPECT_NEAR(box.halfExtents.y, 1.0f, 1e-5f);
  EXPECT_NEAR(box.halfExtents.z, 1.0f, 1e-5f);
  // Local +x, scaled by 2 and turned a quarter about y, points along world -z in glm's turn convention.
  const glm::vec3 expectedCentre = glm::vec3(world * glm::vec4(1, 0, 0, 1));
  EXPECT_NEAR(glm::distance(box.centre, expectedCentre), 0.0f, 1e-5f);
  // A quaternion and its negative are the same rotation, so only the size of the dot product
  // matters.
  EXPECT_NEAR(std::abs(glm::dot(box.rotation, Turn(90, {0, 1, 0}))), 1.0f, 1e-5f);
}

TEST(Shapes, BoxFromColliderHandlesMirrorZeroAndShear) {
  // A mirroring scale still gives a proper rotation and positive extents.
  const OrientedBox mirrored =
      BoxFromCollider(glm::scale(glm::mat4(1), glm::vec3(-2, 1, 1)), {0, 0, 0}, {1, 1, 1});
  // A mirroring matrix has a negative determinant, which no quaternion can express, so the flip
  // has to be dropped from the rotation.
  EXPECT_NEAR(glm::length(mirrored.rotation), 1.0f, 1e-5f);
  EXPECT_NEAR(mirrored.halfExtents.x, 1.0f, 1e-5f);
  EXPECT_TRUE(IsValidShape(Shape{mirrored}));

  // Scaling x by zero leaves that matrix column without a direction, yet the box must still get a
  // usable rotation.
  const OrientedBox flat =
      BoxFromCollider(glm::scale(glm::mat4(1), glm::vec3(0, 1, 1)), {0, 0, 0}, {1, 1, 1});
  EXPECT_TRUE(IsValidShape(Shape{flat}));
  EXPECT_NEAR(flat.halfExtents.x, 0.0f, 1e-6f);
  EXPECT_NEAR(flat.halfExtents.y, 0.5f, 1e-6f);

  // A shear: every corner of the sheared box lies in the box made for it.
  glm::mat4 shear(1.0f);
  // glm indexes columns first, so this adds 0.7 * y to x.
  shear[1][0] = 0.7f;  // y leans toward x
  const glm::mat4 world = glm::mat4_cast(Turn(20, {0, 0, 1})) * shear;
  const OrientedBox cover = BoxFromCollider(world, {0, 0, 0}, {2, 2, 2});
  const BoxFrame frame = MakeBoxFrame(cover);
  // Each bit of the index picks the sign on one axis: corner 5 (binary 101) is (1, -1, 1).
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec3 local((corner & 1) ? 1.f : -1.f, (corner & 2) ? 1.f : -1.f, (corner & 4) ? 1.f : -1.f);
    const glm::vec3 p = glm::vec3(world * glm::vec4(local, 1));
    for (int i = 0; i < 3; ++i) {
      // Projecting the offset from the centre onto a box axis gives the distance to compare with
      // that half extent; the margin absorbs rounding.
      EXPECT_LE(std::abs(glm::dot(frame.axes[i], p - frame.centre)), frame.halfExtents[i] + 1e-4f) << corner;
    }
  }
}

TEST(Shapes, SphereFromColliderTakesLargestScale) {
  const glm::mat4 world =
      glm::translate(glm::mat4(1), glm::vec3(0, 1, 0)) * glm::scale(glm::mat4(1), glm::vec3(1, 3, -2));
  // A sphere cannot stretch unevenly, so the largest scale by magnitude applies: 0.5 * 3 = 1.5.
  // The centre still follows the full matrix: y = 1 * 3 + 1 = 4.
  const Sphere sphere = SphereFromCollider(world, {0, 1, 0}, 0.5f);
  EXPECT_NEAR(sphere.radius, 1.5f, 1e-5f);
  EXPECT_NEAR(glm::distance(sphere.centre, glm::vec3(0, 4, 0)), 0.0f, 1e-5f);
}

TEST(Shapes, ValidityRejectsBadNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(IsValidShape(Shape{Sphere{{0, 0, 0}, -1}}));
  // NaN compares false with everything, so a plain "less than zero" test would let it through.
  EXPECT_FALSE(IsValidShape(Shape{Sphere{{nan, 0, 0}, 1}}));
  EXPECT_FALSE(IsValidShape(Shape{Box({0, 0, 0}, {1, -1, 1})}));
  EXPECT_FALSE(IsValidShape(Shape{OrientedBox{{0, 0, 0}, glm::quat(0, 0, 0, 0), {1, 1, 1}}}));
  EXPECT_FALSE(IsValidShape(Shape{Box({0, std::numeric_limits<float>::infinity(), 0})}));
  // Zero is the lowest radius accepted; a point is still a shape.
  EXPECT_TRUE(IsValidShape(Shape{Sphere{{0, 0, 0}, 0}}));
}

TEST(Shapes, RayAgainstBox) {
  const Shape box = Box({0, 0, 10}, {1, 1, 1});
  const auto hit = RaycastShape(Ray{{0.5f, 0.5f, 0}, {0, 0, 3}}, box, 100);  // direction need not be unit
  ASSERT_TRUE(hit);
  // Distance is in world units, not multiples of the direction: the near face is at z = 9, where
  // the ray's own parameter would be 3.
  EXPECT_NEAR(hit->distance, 9.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(hit->point, glm::vec3(0.5f, 0.5f, 9)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(hit->normal, glm::vec3(0, 0, -1)), 0.0f, 1e-5f);

  EXPECT_FALSE(RaycastShape(Ray{{0.5f, 0.5f, 0}, {0, 0, 1}}, box, 8.5f)) << "beyond the limit";
  EXPECT_FALSE(RaycastShape(Ray{{0.5f, 0.5f, 0}, {0, 0, -1}}, box, 100)) << "pointing away";
  EXPECT_FALSE(RaycastShape(Ray{{2, 0, 0}, {0, 0, 1}}, box, 100)) << "parallel, beside the box";
  // A ray that starts inside reports nothing, not the face it leaves through.
  EXPECT_FALSE(RaycastShape(Ray{{0, 0, 10}, {0, 0, 1}}, box, 100)) << "starting inside";
  EXPECT_FALSE(RaycastShape(Ray{{0, 0, 0}, {0, 0, 0}}, box, 100)) << "zero direction";

  // A box turned 45 degrees about y shows its vertical edge to a ray along +z.
  const Shape turned = Box({0, 0, 10}, {1, 1, 1}, Turn(45, {0, 1, 0}));
  const auto edge = RaycastShape(Ray{{0, 0, 0}, {0, 0, 1}}, turned, 100);
  ASSERT_TRUE(edge);
  // The normal is left unchecked, because two faces meet at this edge and either would fit.
  EXPECT_NEAR(edge->distance, 10 - kRoot2, 1e-4f);
}

TEST(Shapes, RayAgainstSphere) {
  const Shape sphere = Sphere{{0, 0, 5}, 1};
  const auto hit = RaycastShape(Ray{{0, 0, 0}, {0, 0, 1}}, sphere, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 4.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(hit->normal, glm::vec3(0, 0, -1)), 0.0f, 1e-5f);
  // Passes 0.01 outside the radius, a near miss.
  EXPECT_FALSE(RaycastShape(Ray{{0, 1.01f, 0}, {0, 0, 1}}, sphere, 100));
  EXPECT_FALSE(RaycastShape(Ray{{0, 0, 5}, {0, 0, 1}}, sphere, 100)) << "starting inside";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN direction must give no hit, not a hit with NaN in it.
  EXPECT_FALSE(RaycastShape(Ray{{0, 0, 0}, {nan, 0, 1}}, sphere, 100));
}

}  // namespace
}  // namespace pw
