/*
 * Sets up what the simulator's tests share. The constructor makes the camera first and then the
 * device on the same world. A test aims the camera with Look, switches the device on with
 * StartTracking and steps the world until PlaneOn gives a plane.
 */
#pragma once
// A world with a simulated device in the built-in room and a main camera held by the test.
#include <memory>

#include "platform/scene/Camera.h"
#include "platform/sim/SimDevice.h"
#include "tests/support/WorldFixture.h"

namespace pw::testing {

class SimFixture : public WorldFixture {
 protected:
  SimFixture() {
    SceneObject& cameraObject = world->CreateObject("Main Camera");
    cameraObject.SetTag("MainCamera");
    camera = &cameraObject.AddComponent<Camera>();
    device = std::make_unique<sim::SimDevice>(*world, sim::Room::Default());
  }
  // The device refers to the world, so it goes before the base class does.
  ~SimFixture() override { device.reset(); }

  void Look(const Vec3& from, const Vec3& at) {
    camera->Object().SetPosition(from);
    camera->Object().LookAt(at);
  }
  void StartTracking(bool detection = true) {
    device->SetTrackingEnabled(true);
    device->SetDetectionEnabled(detection);
  }
  // Finds a plane by its object's name, "ARPlane floor" for "floor"; null while there is none.
  ARPlane* PlaneOn(const std::string& surface) const {
    for (ARPlane* p : device->Trackables())
      if (p->Object().Name() == "ARPlane " + surface) return p;
    return nullptr;
  }
  Vec2 ScreenOf(const Vec3& point) const {
    Vec3 s = camera->WorldToScreenPoint(point);
    return {s.x, s.y};
  }

  Camera* camera = nullptr;
  std::unique_ptr<sim::SimDevice> device;
};

}  // namespace pw::testing
