// Floor targeting and tap-to-place, walked on the simulated device: tracking starts, the floor is found, the
// indicator follows the centre hit, and a touch that begins on it anchors the field.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "entry/ARModelManager.h"
#include "entry/FieldAnchorManager.h"
#include "entry/FieldManager.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARSession.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Camera.h"
#include "platform/sim/SimDevice.h"
#include "tests/entry/FloorTargetingFixture.h"
#include "tests/support/WorldFixture.h"
#include "ui/UIManager.h"

namespace pw {
namespace {

using testing::kDt;

class FieldAnchorManagerTest : public testing::FloorTargetingFixture {};

TEST_F(FieldAnchorManagerTest, PlacementEndToEnd) {
  Step(1, kDt);
  ASSERT_NE(Indicator(), nullptr);
  EXPECT_FALSE(Indicator()->ActiveSelf());  // made hidden before the first frame
  Step(30, kDt);
  EXPECT_FALSE(placer->placementPoseValid);  // no tracking, no hits
  EXPECT_TRUE(FieldAnchorManager::hits.empty());

  session->SetActive(true);
  device->SetDetectionEnabled(true);
  Step(10, kDt);
  EXPECT_FALSE(Indicator()->ActiveSelf());  // nothing known of the floor yet
  // Within two seconds of looking at it the floor is a plane, and the indicator stands on the centre hit.
  ASSERT_TRUE(StepUntil([&] { return placer->hitCenter.Plane() != nullptr; }, 100, kDt));
  Step(1, kDt);
  ASSERT_TRUE(placer->placementPoseValid);
  EXPECT_TRUE(Indicator()->ActiveSelf());
  EXPECT_EQ(placer->hitCenter.hitType, TrackableType::PlaneWithinPolygon);
  Ray centre = camera->ViewportPointToRay({0.5f, 0.5f, 0.0f});
  Vec3 expected = centre.origin + centre.direction * (-centre.origin.y / centre.direction.y);
  EXPECT_NEAR(glm::distance(Indicator()->Position(), expected), 0.0f, 1e-4f);

  // The indicator follows the centre hit as the camera turns.
  Look({0.5f, 1.4f, 0.2f}, {0.2f, 0.0f, -1.1f});
  Step(1, kDt);
  centre = camera->ViewportPointToRay({0.5f, 0.5f, 0.0f});
  expected = centre.origin + centre.direction * (-centre.origin.y / centre.direction.y);
  EXPECT_NEAR(glm::distance(Indicator()->Position(), expected), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(Indicator()->Position(), FieldAnchorManager::hits.front().pose.position), 0.0f,
              1e-6f);

  // The touch lands on the indicator: the field hangs under a new anchor at the indicator's pose, with the
  // first arrow straight below the camera.
  Vec3 placedAt = Indicator()->Position();
  log->Clear();
  Tap(ScreenOf(placedAt));
  ASSERT_TRUE(model->IsModelAnchored());
  EXPECT_TRUE(log->Contains("touched "));
  EXPECT_TRUE(log->Contains("hitObject tagtaphere"));
  ASSERT_EQ(device->Anchors().Trackables().size(), 1u);
  ARAnchor* anchor = device->Anchors().Trackables().front();
  EXPECT_EQ(anchor->attachedPlaneId, device->Trackables().front()->trackableId);
  EXPECT_NEAR(glm::distance(anchor->Object().Position(), placedAt), 0.0f, 1e-4f);
  EXPECT_EQ(field->Parent(), &anchor->Object());
  Vec3 firstArrow = field->TransformPoint(model->_firstArrowPosition);
  Vec3 cam = camera->Object().Position();
  EXPECT_NEAR(firstArrow.x, cam.x, 1e-4f);
  EXPECT_NEAR(firstArrow.z, cam.z, 1e-4f);
  EXPECT_NEAR(firstArrow.y, 0.0f, 1e-4f);

  // Anchored: the indicator stays hidden, and a new tap does nothing and logs nothing.
  EXPECT_FALSE(Indicator()->ActiveSelf());
  log->Clear();
  Tap(Centre());
  EXPECT_TRUE(log->Lines().empty() || !log->Contains("touched "));
  EXPECT_EQ(device->Anchors().Trackables().size(), 1u);

  // A restart clears the anchor, and targeting resumes with the indicator back on the centre hit.
  UIManager::RestartAR.Raise();
  Step(2, kDt);
  EXPECT_FALSE(model->IsModelAnchored());
  EXPECT_TRUE(Indicator()->ActiveSelf());
}

TEST_F(FieldAnchorManagerTest, TouchesThatDoNotPlace) {
  // Another collider in view, off the screen's centre.
  SceneObject& box = world->CreateObject("Box");
  box.SetPosition({-0.3f, 0.2f, -1.0f});
  box.AddComponent<BoxCollider>().size = Vec3(0.4f);
  FindFloor();
  Step(1, kDt);
  Vec2 onIndicator = ScreenOf(Indicator()->Position());

  struct Case {
    const char* what;
    std::vector<const char*> lines;
  };
  // A touch on another object: its tag is logged, nothing is placed.
  log->Clear();
  Tap(ScreenOf(box.Position()));
  EXPECT_EQ(log->Texts(), (std::vector<std::string>{"touched ", "hitObject tagUntagged"}));
  // A touch on nothing at all.
  log->Clear();
  Tap({20.0f, 700.0f});
  EXPECT_EQ(log->Texts(), (std::vector<std::string>{"touched ", "Not hit an object"}));
  EXPECT_EQ(log->Lines().back().level, LogLevel::Error);

  // A finger that goes down beside the indicator and slides onto it: only the frame it began in counts.
  log->Clear();
  world->GetInput().TouchDown(0, {20.0f, 700.0f});
  Step(1, kDt);
  world->GetInput().TouchMove(0, onIndicator);
  Step(10, kDt);
  EXPECT_EQ(log->Count("touched "), 1);
  EXPECT_FALSE(model->IsModelAnchored());
  // With that finger still down, a second finger on the indicator is never looked at.
  world->GetInput().TouchDown(1, onIndicator);
  Step(3, kDt);
  EXPECT_EQ(log->Count("touched "), 1);
  EXPECT_FALSE(model->IsModelAnchored());
  world->GetInput().TouchUp(1);
  world->GetInput().TouchUp(0);
  Step(2, kDt);
  EXPECT_TRUE(device->Anchors().Trackables().empty());
}

TEST_F(FieldAnchorManagerTest, CentreMissKeepsTheLastHitAndEstimatesDoNotPlace) {
  // An object tagged "taphere" before any centre hit: tapping it places nothing.
  SceneObject& marker = world->CreateObject("Another taphere");
  marker.SetTag("taphere");
  marker.SetPosition({0.5f, 0.2f, -0.8f});
  marker.AddComponent<BoxCollider>().size = Vec3(0.3f);
  Step(1, kDt);
  Tap(ScreenOf(marker.Position()));
  EXPECT_TRUE(log->Contains("hitObject tagtaphere"));
  EXPECT_FALSE(model->IsModelAnchored());
  world->Destroy(marker);

  // Tracking for a moment: the device estimates the floor, but its hit has no plane to anchor to, so the
  // indicator does not show there, and a tap at the centre places nothing.
  session->SetActive(true);
  device->SetDetectionEnabled(true);
  ASSERT_TRUE(StepUntil([&] { return !FieldAnchorManager::hits.empty(); }, 40, kDt));
  ASSERT_TRUE(device->Trackables().empty());
  EXPECT_EQ(FieldAnchorManager::hits.front().hitType, TrackableType::PlaneEstimated);
  EXPECT_FALSE(placer->placementPoseValid);
  Step(1, kDt);
  EXPECT_FALSE(Indicator()->ActiveSelf());
  Tap(Centre());
  EXPECT_FALSE(model->IsModelAnchored());

  ASSERT_TRUE(StepUntil([&] { return placer->hitCenter.Plane() != nullptr; }, 150, kDt));
  Vec3 last = placer->hitCenter.pose.position;
  // Looking at the ceiling: no hit, the indicator hides, the last hit stays.
  Look({0.5f, 1.4f, 0.2f}, {0.5f, 3.0f, -1.0f});
  Step(1, kDt);
  EXPECT_FALSE(placer->placementPoseValid);
  EXPECT_FALSE(Indicator()->ActiveSelf());
  EXPECT_EQ(placer->hitCenter.pose.position, last);
  EXPECT_TRUE(placer->hitCenter.Plane());
}

// The floor rules, on a tracking service of the test's own that reports the planes and centre hits each case
// gives: the indicator shows, on the hit it names, only where a tap would place the field on the floor.
class FakeTracking : public ARPlaneManager, public ARRaycastManager {
 public:
  bool IsDetectionEnabled() const override { return true; }
  void SetDetectionEnabled(bool) override {}
  std::vector<ARPlane*> Trackables() const override { return planes; }
  ARPlane* GetPlane(TrackableId) const override { return nullptr; }
  std::optional<float> ReferenceFloorHeight() const override { return referenceFloor; }
  bool Raycast(const Vec2&, std::vector<ARRaycastHit>& out, TrackableType) override {
    out = centreHits;
    return !out.empty();
  }
  std::vector<ARPlane*> planes;
  std::vector<ARRaycastHit> centreHits;
  std::optional<float> referenceFloor;
};

class FloorTargetingTest : public testing::WorldFixture {
 protected:
  void SetUp() override {
    world->SetService<ARPlaneManager>(&tracking);
    world->SetService<ARRaycastManager>(&tracking);
    SceneObject& holder = world->CreateObject("Field holder");
    model = &holder.AddComponent<ARModelManager>();
    placer = &world->CreateObject("Floor targeting").AddComponent<FieldAnchorManager>();
    placer->_modelManager = Ref<ARModelManager>(model);
    placer->_prefabIndicator = [](Authoring& a) -> SceneObject& { return a.Create("Placement indicator"); };
  }
  // A plane at `height` whose up axis is tilted `tiltDegrees` from the vertical, half `size` metres across.
  ARPlane& Plane(const char* name, float height, float tiltDegrees, float size,
                 PlaneAlignment alignment = PlaneAlignment::HorizontalUp) {
    SceneObject& o = world->CreateObject(name);
    o.SetPositionAndRotation({0.0f, height, 0.0f}, AngleAxis(tiltDegrees, kRight));
    auto& plane = o.AddComponent<ARPlane>();
    plane.alignment = alignment;
    plane.SetBoundary({{-size, -size}, {size, -size}, {size, size}, {-size, size}});
    return plane;
  }
  ARRaycastHit Hit(ARPlane* plane, float height, float distance, TrackableType kind) {
    ARRaycastHit hit;
    hit.pose = {{0.0f, height, -distance}, plane ? plane->Object().Rotation() : IdentityQuat()};
    hit.distance = distance;
    hit.hitType = kind;
    if (plane) hit.trackable = Ref<ARTrackable>(*plane);
    return hit;
  }
  FakeTracking tracking;
  ARModelManager* model = nullptr;
  FieldAnchorManager* placer = nullptr;
};

TEST_F(FloorTargetingTest, OnlyALevelUpwardSurfaceAtTheFloorsHeightShowsTheIndicator) {
  constexpr auto polygon = TrackableType::PlaneWithinPolygon;
  constexpr auto infinity = TrackableType::PlaneWithinInfinity;
  constexpr auto estimated = TrackableType::PlaneEstimated;
  ARPlane& floor = Plane("floor", 0.0f, 0.0f, 2.0f);
  ARPlane& rug = Plane("rug", 0.03f, 0.0f, 0.2f);
  ARPlane& table = Plane("table", 0.72f, 0.0f, 0.6f);
  ARPlane& stool = Plane("stool", 0.45f, 0.0f, 0.2f);
  ARPlane& wall = Plane("wall", 1.0f, 90.0f, 1.5f, PlaneAlignment::Vertical);
  ARPlane& ceiling = Plane("ceiling", 2.5f, 180.0f, 2.0f, PlaneAlignment::HorizontalDown);
  ARPlane& ramp = Plane("ramp", 0.0f, 10.0f, 1.0f);
  ARPlane& almostLevel = Plane("almost level", 0.0f, 4.0f, 1.0f);
  ARPlane& floorNormalDown = Plane("a floor whose normal points down", 0.0f, 180.0f, 2.0f);
  ARRaycastHit fromAbove = Hit(&floorNormalDown, 0, 1.2f, polygon);
  fromAbove.pose.rotation = IdentityQuat();  // the hit itself faces the viewer
  struct Case {
    const char* name;
    std::vector<ARPlane*> planes;  // tracked
    std::optional<float> referenceFloor;
    std::vector<ARRaycastHit> hits;  // nearest first
    int shown;                       // which hit the indicator stands on; -1 none
  };
  const Case cases[] = {
      {"the floor", {&floor, &table}, {}, {Hit(&floor, 0, 1.2f, polygon)}, 0},
      {"a table top",
       {&floor, &table},
       {},
       {Hit(&table, 0.72f, 0.8f, polygon), Hit(&floor, 0, 1.9f, infinity)},
       -1},
      {"the floor past a table's extension",
       {&floor, &table},
       {},
       {Hit(&table, 0.72f, 0.6f, infinity), Hit(&floor, 0, 1.2f, polygon)},
       1},
      {"a wall", {&floor, &wall}, {}, {Hit(&wall, 1.0f, 1.0f, polygon), Hit(&floor, 0, 3.0f, infinity)}, -1},
      {"the floor past a wall's extension",
       {&floor, &wall},
       {},
       {Hit(&wall, 0.2f, 0.8f, infinity), Hit(&floor, 0, 1.2f, polygon)},
       1},
      {"the ceiling", {&floor, &ceiling}, {}, {Hit(&ceiling, 2.5f, 1.0f, polygon)}, -1},
      {"a ramp tilted 10 degrees", {&floor, &ramp}, {}, {Hit(&ramp, 0, 1.0f, polygon)}, -1},
      {"a plane 4 degrees off level", {&floor, &almostLevel}, {}, {Hit(&almostLevel, 0, 1.0f, polygon)}, 0},
      {"an estimate of the floor, with no plane", {&floor}, {}, {Hit(nullptr, 0, 1.0f, estimated)}, -1},
      {"an estimate before the floor's own extension",
       {&floor},
       {},
       {Hit(nullptr, 0, 1.0f, estimated), Hit(&floor, 0, 1.0f, infinity)},
       1},
      {"a floor whose normal points down, hit from above", {&floorNormalDown}, {}, {fromAbove}, 0},
      {"a small rug on the floor", {&floor, &rug}, {}, {Hit(&rug, 0.03f, 1.0f, polygon)}, 0},
      // No large plane yet: the tracking service's own floor tells, else the lowest level plane.
      {"a stool above the reference floor", {&rug, &stool}, 0.0f, {Hit(&stool, 0.45f, 1.0f, polygon)}, -1},
      {"a rug at the reference floor", {&rug, &stool}, 0.0f, {Hit(&rug, 0.03f, 1.0f, polygon)}, 0},
      {"a stool above a rug, with no reference floor",
       {&rug, &stool},
       {},
       {Hit(&stool, 0.45f, 1.0f, polygon)},
       -1},
      // A large plane is the floor: the lowest of them, whatever the reference says.
      {"the floor below a large table", {&floor, &table}, 0.5f, {Hit(&floor, 0, 1.0f, polygon)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tracking.planes = c.planes;
    tracking.referenceFloor = c.referenceFloor;
    tracking.centreHits = c.hits;
    placer->hitCenter = ARRaycastHit{};
    Step(1);
    ASSERT_EQ(placer->placementPoseValid, c.shown >= 0);
    ASSERT_EQ(placer->_planeIndicator->ActiveSelf(), c.shown >= 0);
    if (c.shown >= 0) {
      EXPECT_EQ(placer->hitCenter.Plane(), c.hits[static_cast<std::size_t>(c.shown)].Plane());
      EXPECT_EQ(placer->_planeIndicator->Position(), c.hits[static_cast<std::size_t>(c.shown)].pose.position);
    }
  }
}

}  // namespace
}  // namespace pw
