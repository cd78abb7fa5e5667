// The placement preview on the simulated device: while the indicator shows, the footprint stands where a tap
// would put the field, at the scaling's size, and it goes when the field is placed.
#include <gtest/gtest.h>

#include <memory>

#include "entry/ARModelManager.h"
#include "entry/FieldAnchorManager.h"
#include "entry/FieldManager.h"
#include "entry/PlacementPreview.h"
#include "entry/ScaleManager.h"
#include "platform/ar/ARSession.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/Camera.h"
#include "platform/sim/SimDevice.h"
#include "tests/support/WorldFixture.h"

namespace pw {
namespace {

constexpr float kDt = 0.02f;

class PlacementPreviewTest : public testing::WorldFixture {
 protected:
  void SetUp() override {
    physics = std::make_unique<PhysicsSystem>(*world);
    device = std::make_unique<sim::SimDevice>(*world, sim::Room::Default());
    SceneObject& cam = world->CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    camera = &cam.AddComponent<Camera>();
    cam.SetPosition({0.5f, 1.4f, 0.2f});
    cam.LookAt({0.3f, 0.0f, -1.2f});
    session = &world->CreateObject("AR Session");
    session->AddComponent<ARSession>();

    field = &world->CreateObject("Field");
    SceneObject& holder = world->CreateObject("Field holder");
    auto& fieldManager = holder.AddComponent<FieldManager>();
    fieldManager._field = Ref<SceneObject>(field);
    model = &holder.AddComponent<ARModelManager>();
    model->_fieldManager = Ref<FieldManager>(fieldManager);
    model->_firstArrowPosition = {1.5f, 0.0f, -2.5f};
    scaling = &holder.AddComponent<ScaleManager>();
    scaling->_arModelManager = Ref<ARModelManager>(*model);

    SceneObject& targeting = world->CreateObject("Floor targeting");
    targeting.SetActive(false);
    placer = &targeting.AddComponent<FieldAnchorManager>();
    placer->_modelManager = Ref<ARModelManager>(*model);
    placer->_prefabIndicator = [](Authoring& a) -> SceneObject& {
      SceneObject& ring = a.Create("Placement indicator");
      ring.SetTag("taphere");
      auto& box = ring.AddComponent<BoxCollider>();
      box.size = {0.4f, 0.05f, 0.4f};
      box.isTrigger = true;
      return ring;
    };
    preview = &targeting.AddComponent<PlacementPreview>();
    preview->_targeting = Ref<FieldAnchorManager>(*placer);
    preview->_modelManager = Ref<ARModelManager>(*model);
    preview->_scaleManager = Ref<ScaleManager>(*scaling);
    footprint = &world->CreateObject("Footprint");
    firstArrow = &world->CreateObject("First arrow", footprint);
    footprint->SetActive(false);
    preview->_footprint = Ref<SceneObject>(*footprint);
    preview->_firstArrow = Ref<SceneObject>(*firstArrow);
    targeting.SetActive(true);
  }
  void TearDown() override {
    device.reset();
    physics.reset();
    TearDownWorld();
  }
  void FindFloor() {
    device->SetDetectionEnabled(true);
    ASSERT_TRUE(StepUntil([&] { return placer->hitCenter.Plane() && footprint->ActiveSelf(); }, 150, kDt));
  }
  void Tap(Vec2 at) {
    world->GetInput().TouchDown(0, at);
    Step(1, kDt);
    world->GetInput().TouchUp(0);
    Step(1, kDt);
  }

  std::unique_ptr<PhysicsSystem> physics;
  std::unique_ptr<sim::SimDevice> device;
  Camera* camera = nullptr;
  SceneObject* session = nullptr;
  SceneObject* field = nullptr;
  ARModelManager* model = nullptr;
  ScaleManager* scaling = nullptr;
  FieldAnchorManager* placer = nullptr;
  PlacementPreview* preview = nullptr;
  SceneObject* footprint = nullptr;
  SceneObject* firstArrow = nullptr;
};

void ExpectSamePose(const Mat4& actual, const Mat4& expected) {
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(actual[column][row], expected[column][row], 1e-4f) << column << row;
}

TEST_F(PlacementPreviewTest, TheFootprintStandsWhereTheTapPutsTheFieldAndGoesOnce) {
  Step(1, kDt);
  EXPECT_FALSE(footprint->ActiveSelf()) << "nothing found yet";
  FindFloor();
  // Turning the phone moves both the indicator and the footprint.
  camera->Object().LookAt({0.1f, 0.0f, -1.0f});
  Step(1, kDt);
  const Mat4 previewed = footprint->LocalToWorld();
  EXPECT_NEAR(glm::distance(firstArrow->Position(), footprint->TransformPoint(model->_firstArrowPosition)), 0.0f,
              1e-5f);
  const Vec3 under = firstArrow->Position();
  EXPECT_NEAR(under.x, camera->Object().Position().x, 1e-4f) << "the first arrow under the visitor";
  EXPECT_NEAR(under.z, camera->Object().Position().z, 1e-4f);
  Tap(Vec2(camera->WorldToScreenPoint(placer->_planeIndicator->Position())));
  ASSERT_TRUE(model->IsModelAnchored()) << ::testing::PrintToString(log->Texts());
  ExpectSamePose(field->LocalToWorld(), previewed);
  EXPECT_FALSE(footprint->ActiveSelf()) << "placed";
}

TEST_F(PlacementPreviewTest, AtHalfSizeTheFootprintIsHalfTheFieldAndStillBeginsUnderTheVisitor) {
  scaling->_currentScaleFactor = 0.5f;
  FindFloor();
  Step(1, kDt);
  EXPECT_NEAR(footprint->LossyScale().x, 0.5f, 1e-6f);
  EXPECT_NEAR(footprint->LossyScale().z, 0.5f, 1e-6f);
  // A field unit is half a metre: the footprint's corners are half as far from its origin.
  EXPECT_NEAR(glm::distance(footprint->TransformPoint({3.4f, 0.0f, 5.25f}), footprint->Position()),
              0.5f * glm::length(Vec3(3.4f, 0.0f, 5.25f)), 1e-4f);
  const Vec3 under = firstArrow->Position();
  EXPECT_NEAR(under.x, camera->Object().Position().x, 1e-4f);
  EXPECT_NEAR(under.z, camera->Object().Position().z, 1e-4f);
  EXPECT_NEAR(under.y, placer->hitCenter.pose.position.y, 1e-4f) << "on the floor";
}

}  // namespace
}  // namespace pw
