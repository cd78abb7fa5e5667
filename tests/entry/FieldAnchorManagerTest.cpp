// Floor targeting and tap-to-place, walked on the simulated device: tracking starts, the floor is found, the
// indicator follows the centre hit, and a touch that begins on it anchors the field.
#include <gtest/gtest.h>

#include <memory>

#include "entry/ARModelManager.h"
#include "entry/FieldAnchorManager.h"
#include "entry/FieldManager.h"
#include "platform/ar/ARSession.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Camera.h"
#include "platform/sim/SimDevice.h"
#include "tests/support/WorldFixture.h"
#include "ui/UIManager.h"

namespace pw {
namespace {

constexpr float kDt = 0.02f;

class FieldAnchorManagerTest : public testing::WorldFixture {
 protected:
  void SetUp() override {
    physics = std::make_unique<PhysicsSystem>(*world);
    device = std::make_unique<sim::SimDevice>(*world, sim::Room::Default());
    SceneObject& cam = world->CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    camera = &cam.AddComponent<Camera>();
    // Facing away from the table: only the floor is in view.
    Look({0.5f, 1.4f, 0.2f}, {0.5f, 0.0f, -1.2f});

    session = &world->CreateObject("AR Session");
    session->SetActive(false);  // the UI flow shows it once the content is in
    session->AddComponent<ARSession>();

    field = &world->CreateObject("Field");
    SceneObject& holder = world->CreateObject("Field holder");
    auto& fieldManager = holder.AddComponent<FieldManager>();
    fieldManager._field = Ref<SceneObject>(field);
    model = &holder.AddComponent<ARModelManager>();
    model->_fieldManager = Ref<FieldManager>(fieldManager);
    model->_firstArrowPosition = {2.0f, 0.0f, -3.0f};

    SceneObject& targeting = world->CreateObject("Floor targeting");
    targeting.SetActive(false);
    placer = &targeting.AddComponent<FieldAnchorManager>();
    placer->_modelManager = Ref<ARModelManager>(model);
    placer->_prefabIndicator = [](Authoring& a) -> SceneObject& {
      SceneObject& ring = a.Create("Placement indicator");
      ring.SetTag("taphere");
      auto& box = ring.AddComponent<BoxCollider>();
      box.size = {0.4f, 0.05f, 0.4f};
      box.isTrigger = true;
      return ring;
    };
    targeting.SetActive(true);
  }
  void TearDown() override {
    device.reset();
    physics.reset();
    TearDownWorld();
  }

  void Look(const Vec3& from, const Vec3& at) {
    camera->Object().SetPosition(from);
    camera->Object().LookAt(at);
  }
  // Tracking on and plane detection on, as the UI flow does; then the floor is looked at until it is found.
  void FindFloor() {
    session->SetActive(true);
    device->SetDetectionEnabled(true);
    ASSERT_TRUE(StepUntil([&] { return !device->Trackables().empty() && placer->hitCenter.Plane(); }, 150, kDt));
  }
  SceneObject* Indicator() const { return placer->_planeIndicator.Get(); }
  Vec2 ScreenOf(const Vec3& point) const { return Vec2(camera->WorldToScreenPoint(point)); }
  Vec2 Centre() const { return world->ScreenSize() * 0.5f; }
  void Tap(Vec2 at, int finger = 0) {
    world->GetInput().TouchDown(finger, at);
    Step(1, kDt);
    world->GetInput().TouchUp(finger);
    Step(1, kDt);
  }

  std::unique_ptr<PhysicsSystem> physics;
  std::unique_ptr<sim::SimDevice> device;
  Camera* camera = nullptr;
  SceneObject* session = nullptr;
  SceneObject* field = nullptr;
  ARModelManager* model = nullptr;
  FieldAnchorManager* placer = nullptr;
};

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
  EXPECT_NEAR(glm::distance(Indicator()->Position(), FieldAnchorManager::hits.front().pose.position), 0.0f, 1e-6f);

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

  // Tracking for a moment: the device's estimate of the floor moves the indicator, but its hit has no plane,
  // so a tap on the indicator places nothing.
  session->SetActive(true);
  device->SetDetectionEnabled(true);
  ASSERT_TRUE(StepUntil([&] { return placer->placementPoseValid; }, 40, kDt));
  ASSERT_TRUE(device->Trackables().empty());
  EXPECT_EQ(placer->hitCenter.hitType, TrackableType::PlaneEstimated);
  Step(1, kDt);
  Tap(ScreenOf(Indicator()->Position()));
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

}  // namespace
}  // namespace pw
