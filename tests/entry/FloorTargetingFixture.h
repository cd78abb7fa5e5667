#pragma once
// Floor targeting on the simulated device, ready to be walked: the room's default floor, a camera facing away
// from the table, the tracking session (hidden until a test shows it), the field with its holder and anchoring
// controller, and the targeting with a tappable indicator. Shared by the targeting's tests and the placement
// preview's.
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

namespace pw::testing {

inline constexpr float kDt = 0.02f;

class FloorTargetingFixture : public WorldFixture {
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
    ASSERT_TRUE(
        StepUntil([&] { return !device->Trackables().empty() && placer->hitCenter.Plane(); }, 150, kDt));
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

}  // namespace pw::testing
