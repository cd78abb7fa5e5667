// Plane discovery: planes appear once the camera has looked at a surface, grow toward what comes into view, and
// only while the session tracks with detection on.
#include <gtest/gtest.h>

#include "platform/ar/ARSession.h"
#include "tests/platform/sim/SimFixture.h"

namespace pw {
namespace {

class PlanesTest : public testing::SimFixture {
 protected:
  // Held at 1.4 m, looking at the floor 1.5 m ahead.
  void LookAtFloor() { Look({0.0f, 1.4f, -2.0f}, {0.0f, 0.0f, -0.5f}); }
};

TEST_F(PlanesTest, FloorIsFoundAfterAboutASecondOfLookingAtIt) {
  LookAtFloor();
  StartTracking();
  Step(45, 0.02f);  // 0.9 s
  EXPECT_TRUE(device->Trackables().empty());
  Step(15, 0.02f);  // 1.2 s
  ARPlane* floor = PlaneOn("floor");
  ASSERT_NE(floor, nullptr);
  EXPECT_TRUE(floor->trackableId.IsValid());
  EXPECT_EQ(floor->alignment, PlaneAlignment::HorizontalUp);
  EXPECT_NEAR(floor->Centre().y, 0.0f, 1e-6f);
  EXPECT_NEAR(glm::dot(floor->Normal(), kWorldUp), 1.0f, 1e-6f);
  EXPECT_EQ(floor->boundary.size(), 8u);
  EXPECT_EQ(device->GetPlane(floor->trackableId), floor);
  // It covers the spot the camera looks at.
  Vec3 local = floor->ToPlaneSpace({0.0f, 0.0f, -0.5f});
  EXPECT_TRUE(floor->PolygonContains({local.x, local.z}));
  EXPECT_EQ(PlaneOn("table"), nullptr);  // never looked at
}

TEST_F(PlanesTest, PlaneGrowsTowardWhatComesIntoViewAtBoundedSpeedUpToTheSurfaceEdge) {
  LookAtFloor();
  StartTracking();
  ASSERT_TRUE(StepUntil([&] { return PlaneOn("floor") != nullptr; }, 200));
  ARPlane* floor = PlaneOn("floor");
  float maxXBefore = floor->Centre().x + floor->extents.x;

  int changes = 0;
  ARPlanesChangedEventArgs last;
  auto handler =
      Delegate<void(const ARPlanesChangedEventArgs&)>::FromCallable([&](const ARPlanesChangedEventArgs& e) {
        ++changes;
        last = e;
      });
  device->PlanesChanged.Add(handler);
  // Turn to look 2 m to the right: in 0.2 s the edge moves at most 0.2 m.
  Look({0.0f, 1.4f, -2.0f}, {2.5f, 0.0f, -0.5f});
  Step(10, 0.02f);
  float maxXSoon = floor->Centre().x + floor->extents.x;
  EXPECT_GT(maxXSoon, maxXBefore);
  EXPECT_LE(maxXSoon, maxXBefore + 0.2f + 1e-4f);
  EXPECT_GT(changes, 0);
  ASSERT_EQ(last.updated.size(), 1u);
  EXPECT_EQ(last.updated[0].Get(), floor);
  // Given time, it reaches toward the floor's edge (4 m) in view, as far as the view's samples go, and no further.
  Look({2.0f, 1.4f, -2.0f}, {5.0f, 0.0f, -1.0f});
  Step(300, 0.02f);
  EXPECT_GT(floor->Centre().x + floor->extents.x, 3.8f);
  EXPECT_LE(floor->Centre().x + floor->extents.x, 4.0f + 1e-4f);
  EXPECT_EQ(device->Trackables().size(), 1u);
  device->PlanesChanged.Remove(handler);
}

TEST_F(PlanesTest, NothingIsFoundWithoutTrackingOrDetectionOrAView) {
  LookAtFloor();
  device->SetDetectionEnabled(true);
  Step(100, 0.02f);  // not tracking
  EXPECT_TRUE(device->Trackables().empty());
  device->SetTrackingEnabled(true);
  device->SetDetectionEnabled(false);
  Step(100, 0.02f);  // detection off
  EXPECT_TRUE(device->Trackables().empty());
  device->SetDetectionEnabled(true);
  Look({0.0f, 1.4f, 0.0f}, {0.0f, 3.0f, 0.5f});  // the ceiling
  Step(200, 0.02f);
  EXPECT_TRUE(device->Trackables().empty());
}

TEST_F(PlanesTest, SwitchingDetectionOffKeepsPlanesButStopsGrowth) {
  LookAtFloor();
  StartTracking();
  ASSERT_TRUE(StepUntil([&] { return PlaneOn("floor") != nullptr; }, 200));
  ARPlane* floor = PlaneOn("floor");
  Vec2 extents = floor->extents;
  device->SetDetectionEnabled(false);
  Look({0.0f, 1.4f, -2.0f}, {2.5f, 0.0f, 1.0f});
  Step(100, 0.02f);
  EXPECT_EQ(floor->extents, extents);
  EXPECT_EQ(device->Trackables().size(), 1u);
  // Hiding the plane's object keeps it tracked (the UI hides and shows them).
  floor->Object().SetActive(false);
  EXPECT_EQ(device->Trackables().size(), 1u);
}

TEST_F(PlanesTest, TableTopIsItsOwnPlaneAtItsHeight) {
  Look({2.0f, 1.6f, 0.8f}, {2.0f, 0.75f, 2.0f});
  StartTracking();
  Step(100, 0.02f);
  ARPlane* table = PlaneOn("table");
  ASSERT_NE(table, nullptr);
  EXPECT_NEAR(table->Centre().y, 0.75f, 1e-6f);
  // Within the table's edges.
  EXPECT_GE(table->Centre().x - table->extents.x, 1.4f - 1e-4f);
  EXPECT_LE(table->Centre().z + table->extents.y, 2.4f + 1e-4f);
}

TEST_F(PlanesTest, SessionObjectStartsAndStopsTracking) {
  SceneObject& session = world->CreateObject("AR Session");
  session.SetActive(false);
  session.AddComponent<ARSession>();
  EXPECT_FALSE(device->IsTracking());
  EXPECT_EQ(device->State(), ARSessionState::Ready);
  session.SetActive(true);
  EXPECT_TRUE(device->IsTracking());
  session.SetActive(false);
  EXPECT_FALSE(device->IsTracking());
  EXPECT_EQ(device->State(), ARSessionState::Stopped);
}

TEST_F(PlanesTest, PlaneWhoseObjectWasDestroyedIsFoundAgain) {
  LookAtFloor();
  StartTracking();
  ASSERT_TRUE(StepUntil([&] { return PlaneOn("floor") != nullptr; }, 200));
  TrackableId first = PlaneOn("floor")->trackableId;
  world->Destroy(PlaneOn("floor")->Object());
  Step(1, 0.02f);
  EXPECT_TRUE(device->Trackables().empty());
  ASSERT_TRUE(StepUntil([&] { return PlaneOn("floor") != nullptr; }, 200));
  EXPECT_NE(PlaneOn("floor")->trackableId, first);
}

}  // namespace
}  // namespace pw
