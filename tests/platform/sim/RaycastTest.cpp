// Raycasts from screen points through the main camera against the tracked planes and the room's surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/platform/sim/SimFixture.h"
#include "tests/support/AllocationCounter.h"

namespace pw {
namespace {

constexpr auto P = TrackableType::PlaneWithinPolygon;
constexpr auto B = TrackableType::PlaneWithinBounds;
constexpr auto I = TrackableType::PlaneWithinInfinity;
constexpr auto E = TrackableType::PlaneEstimated;
constexpr auto N = TrackableType::None;

class RaycastTest : public testing::SimFixture {
 protected:
  // A small floor plane around the origin: found through a narrow view, then detection goes off so it stays
  // small while the view widens again.
  ARPlane& SmallFloorPlane() {
    camera->fieldOfView = 12.0f;
    Look({0.0f, 1.4f, -2.0f}, {0.0f, 0.0f, 0.0f});
    StartTracking();
    EXPECT_TRUE(StepUntil([&] { return PlaneOn("floor") != nullptr; }, 200));
    device->SetDetectionEnabled(false);
    camera->fieldOfView = 60.0f;
    return *PlaneOn("floor");
  }
  std::vector<ARRaycastHit> hits;
};

TEST_F(RaycastTest, EachMaskGivesTheMostSpecificKindItAsksFor) {
  ARPlane& floor = SmallFloorPlane();
  Vec3 c = floor.Centre();
  Vec2 e = floor.extents;
  ASSERT_GT(std::min(e.x, e.y), 0.1f);
  struct Spot {
    const char* name;
    Vec3 world;
    TrackableType expected[5];  // for masks 1, 2, 4, 8, 15 (the first hit)
  };
  const Spot spots[] = {
      {"centre", c, {P, B, I, N, P}},
      // Just inside the bounding box's near-right corner, which the outline cuts off.
      {"cut corner", c + Vec3(e.x - 0.01f, 0.0f, -(e.y - 0.01f)), {N, B, I, N, B}},
      // On the floor between the plane and the camera, outside the plane's bounds.
      {"beyond bounds", c + Vec3(0.0f, 0.0f, -(e.y + 0.3f)), {N, N, I, E, I}},
  };
  const TrackableType masks[5] = {P, B, I, E, TrackableType::Planes};
  for (const Spot& spot : spots) {
    Vec2 screen = ScreenOf(spot.world);
    for (int m = 0; m < 5; ++m) {
      bool any = device->Raycast(screen, hits, masks[m]);
      SCOPED_TRACE(std::string(spot.name) + " mask " + std::to_string(static_cast<int>(masks[m])));
      if (spot.expected[m] == N) {
        EXPECT_FALSE(any);
        EXPECT_TRUE(hits.empty());
        continue;
      }
      ASSERT_TRUE(any);
      EXPECT_EQ(hits[0].hitType, spot.expected[m]);
      EXPECT_NEAR(glm::distance(hits[0].pose.position, spot.world), 0.0f, 2e-3f);
      EXPECT_NEAR(hits[0].distance, glm::distance(camera->Object().Position(), spot.world), 2e-3f);
      if (spot.expected[m] == E) {
        EXPECT_EQ(hits[0].Plane(), nullptr);  // an estimate has no trackable
        EXPECT_FALSE(hits[0].trackableId.IsValid());
      } else {
        EXPECT_EQ(hits[0].Plane(), &floor);
        EXPECT_EQ(hits[0].trackableId, floor.trackableId);
        EXPECT_NEAR(glm::dot(hits[0].pose.Up(), kWorldUp), 1.0f, 1e-5f);
      }
    }
  }
  // With every kind asked for, the spot beyond the bounds gives the plane's extension and then the estimate.
  ASSERT_TRUE(device->Raycast(ScreenOf(spots[2].world), hits, TrackableType::Planes));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[1].hitType, E);
}

TEST_F(RaycastTest, NoHitsOffScreenWithoutPlaneKindsOrWithoutTracking) {
  SmallFloorPlane();
  Vec2 centre = world->ScreenSize() * 0.5f;
  ASSERT_TRUE(device->Raycast(centre, hits, TrackableType::Planes));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (Vec2 off : {Vec2(-1.0f, 360.0f), Vec2(1281.0f, 360.0f), Vec2(640.0f, -0.5f), Vec2(640.0f, 721.0f),
                   Vec2(nan, 360.0f)}) {
    hits.resize(3);  // stale contents must go
    EXPECT_FALSE(device->Raycast(off, hits, TrackableType::Planes));
    EXPECT_TRUE(hits.empty());
  }
  EXPECT_FALSE(device->Raycast(centre, hits, TrackableType::None));
  EXPECT_FALSE(device->Raycast(centre, hits, TrackableType::FeaturePoint));
  EXPECT_TRUE(device->Raycast(centre, hits, TrackableType::All));  // feature points are simply never hit
  device->SetTrackingEnabled(false);
  EXPECT_FALSE(device->Raycast(centre, hits, TrackableType::Planes));
}

TEST_F(RaycastTest, HitsComeNearestFirstAcrossPlanes) {
  // From above the table, looking down through it: the table top and the floor around it are both found.
  Look({2.0f, 2.2f, 1.2f}, {2.0f, 0.0f, 2.0f});
  StartTracking();
  ASSERT_TRUE(StepUntil([&] { return PlaneOn("table") && PlaneOn("floor"); }, 300));
  ASSERT_TRUE(device->Raycast(ScreenOf({2.0f, 0.75f, 2.0f}), hits, TrackableType::Planes));
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(hits[0].Plane(), PlaneOn("table"));
  EXPECT_EQ(hits[0].hitType, P);
  EXPECT_EQ(hits[1].Plane(), PlaneOn("floor"));
  for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_LE(hits[i - 1].distance, hits[i].distance);
}

TEST_F(RaycastTest, CentreRaycastAllocatesNothingAfterTheFirst) {
  Look({2.0f, 2.2f, 1.2f}, {2.0f, 0.0f, 2.0f});
  StartTracking();
  ASSERT_TRUE(StepUntil([&] { return PlaneOn("table") && PlaneOn("floor"); }, 300));
  Vec2 centre(camera->ViewportToScreenPoint({0.5f, 0.5f, 0.0f}));
  std::vector<ARRaycastHit> kept;
  ASSERT_TRUE(device->Raycast(centre, kept, TrackableType::Planes));
  std::size_t before = testing::AllocationCount();
  ARRaycastHit latest;
  for (int i = 0; i < 200; ++i) {
    device->Raycast(Vec2(centre.x + static_cast<float>(i % 7), centre.y), kept, TrackableType::Planes);
    if (!kept.empty()) latest = kept.front();
  }
  EXPECT_EQ(testing::AllocationCount() - before, 0u);
  EXPECT_TRUE(latest.trackable);
}

}  // namespace
}  // namespace pw
