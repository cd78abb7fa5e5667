// The camera's light estimate applied to the scene's light and ambient lighting, value by value.
#include <gtest/gtest.h>

#include <memory>

#include "entry/LightEstimation.h"
#include "platform/lighting/AmbientSettings.h"
#include "platform/scene/Camera.h"
#include "platform/sim/SimDevice.h"
#include "tests/support/WorldFixture.h"

namespace pw {
namespace {

// Puts a LightEstimation on an authored light and feeds it hand-made camera frames, so a test can
// tell exactly which values a frame changed.
class LightEstimationTest : public testing::WorldFixture {
 protected:
  void SetUp() override {
    world->SetService<AmbientSettings>(&ambient);
    // Flat differs from the Skybox mode that harmonics bring, so a switch is visible.
    ambient.ambientMode = AmbientMode::Flat;
    SceneObject& sun = world->CreateObject("Directional Light");
    sun.SetEulerAngles({50.0f, -30.0f, 0.0f});
    light = &sun.AddComponent<Light>();
    light->color = Color(1.0f, 0.95f, 0.84f, 1.0f);
    light->intensity = 1.3f;  // authored
    light->colorTemperature = 5000.0f;
    estimation = &sun.AddComponent<LightEstimation>();
    // Set before the first Step, by which the component has subscribed to this service instead of
    // the world's.
    estimation->_cameraManager = &cameraService;
    Step();
    authoredRotation = sun.Rotation();
  }
  // The fixture's own members are destroyed before the base class's world, so the world is torn
  // down here while the services still exist. The component must have unsubscribed by then, or the
  // event would keep a listener that is gone.
  void TearDown() override {
    TearDownWorld();
    EXPECT_TRUE(cameraService.FrameReceived.Empty());
  }
  // Raise runs the handler at once, so tests check the light straight after Send, with no Step
  // between.
  void Send(const ARLightEstimation& e) {
    ARCameraFrameEventArgs args;
    args.lightEstimation = e;
    cameraService.FrameReceived.Raise(args);
  }

  struct CameraService : ARCameraManager {};
  CameraService cameraService;
  AmbientSettings ambient;
  Light* light = nullptr;
  LightEstimation* estimation = nullptr;
  Quat authoredRotation;
};

TEST_F(LightEstimationTest, FindsTheLightOnItsObjectAndSubscribesOnce) {
  EXPECT_EQ(estimation->Light.Get(), light);
  // A second subscription would apply each frame twice.
  EXPECT_EQ(cameraService.FrameReceived.CountFor(estimation), 1u);
}

TEST_F(LightEstimationTest, FrameWithoutValuesChangesNothing) {
  // Copied before the frame, since the check below needs the old probe to compare with.
  SphericalHarmonicsL2 probe = ambient.ambientProbe;
  Send(ARLightEstimation{});
  EXPECT_EQ(light->color, Color(1.0f, 0.95f, 0.84f, 1.0f));
  EXPECT_EQ(light->intensity, 1.3f);
  EXPECT_EQ(light->colorTemperature, 5000.0f);
  EXPECT_EQ(light->Rotation(), authoredRotation);
  EXPECT_EQ(ambient.ambientMode, AmbientMode::Flat);
  EXPECT_EQ(ambient.ambientProbe, probe);
}

TEST_F(LightEstimationTest, DirectionAloneTurnsTheLightOnly) {
  ARLightEstimation e;
  e.mainLightDirection = Vec3(0.0f, 0.0f, 1.0f);
  Send(e);
  EXPECT_NEAR(glm::distance(light->Direction(), Vec3(0.0f, 0.0f, 1.0f)), 0.0f, 1e-5f);
  // A direction alone leaves the roll open; the light's up must stay the world's up.
  EXPECT_NEAR(glm::distance(light->Object().Up(), kWorldUp), 0.0f, 1e-5f);
  EXPECT_EQ(light->color, Color(1.0f, 0.95f, 0.84f, 1.0f));
  EXPECT_EQ(light->intensity, 1.3f);
  EXPECT_EQ(ambient.ambientMode, AmbientMode::Flat);
}

TEST_F(LightEstimationTest, MainLightColourWinsOverColourCorrection) {
  ARLightEstimation e;
  e.colorCorrection = Color(1.0f, 0.5f, 0.5f, 1.0f);
  e.mainLightColor = Color(0.2f, 0.2f, 0.2f, 1.0f);
  Send(e);
  EXPECT_EQ(light->color, Color(0.2f, 0.2f, 0.2f, 1.0f));
  ARLightEstimation correctionOnly;
  correctionOnly.colorCorrection = Color(1.0f, 0.5f, 0.5f, 1.0f);
  correctionOnly.averageColorTemperature = 3200.0f;
  // The grey from the previous frame does not stick: with no main light colour in this frame, the
  // correction is applied, and the temperature with it.
  Send(correctionOnly);
  EXPECT_EQ(light->color, Color(1.0f, 0.5f, 0.5f, 1.0f));
  EXPECT_EQ(light->colorTemperature, 3200.0f);
}

TEST_F(LightEstimationTest, IntensityComesFromTheBrightnessFigureAndHoldsWithoutIt) {
  ARLightEstimation e;
  // The lumens value only opens the gate: 1500 is never written, and the light takes 0.8 from the
  // brightness figure.
  e.mainLightIntensityLumens = 1500.0f;
  e.averageMainLightBrightness = 0.8f;
  e.averageBrightness = 0.1f;          // not used
  e.averageIntensityInLumens = 99.0f;  // not used
  Send(e);
  EXPECT_EQ(light->intensity, 0.8f);
  Send(ARLightEstimation{});
  EXPECT_EQ(light->intensity, 0.8f);
  // A brightness figure without the lumens value is not applied.
  ARLightEstimation figureOnly;
  figureOnly.averageMainLightBrightness = 0.3f;
  Send(figureOnly);
  EXPECT_EQ(light->intensity, 0.8f);
}

TEST_F(LightEstimationTest, HarmonicsSwitchAmbientToTheProbe) {
  ARLightEstimation e;
  SphericalHarmonicsL2 sh;
  sh.AddAmbient({0.1f, 0.2f, 0.3f});
  // Sets the last of the nine coefficients of the last colour channel, so copying only the ambient
  // term would fail the comparison.
  sh(2, 8) = 0.7f;
  e.ambientSphericalHarmonics = sh;
  Send(e);
  EXPECT_EQ(ambient.ambientMode, AmbientMode::Skybox);
  // Pins the number behind the enum member, so reordering AmbientMode fails here.
  EXPECT_EQ(static_cast<int>(ambient.ambientMode), 0);
  EXPECT_EQ(ambient.ambientProbe, sh);
}

TEST_F(LightEstimationTest, AppliesTheSimulatedDevicesFramesFromTheWorldsCameraService) {
  auto device = std::make_unique<sim::SimDevice>(*world, sim::Room::Default(),
                                                 sim::LightModel(sim::LightPreset::Evening));
  SceneObject& lamp = world->CreateObject("Lamp");
  Light& lampLight = lamp.AddComponent<Light>();
  auto& lampEstimation = lamp.AddComponent<LightEstimation>();  // no camera set: the world's
  device->SetTrackingEnabled(true);
  Step(2);
  // Asked for at the device's time after the steps, so the estimate matches the last frame sent
  // and most values can be compared exactly.
  ARLightEstimation expected = device->GetLightModel().Estimate(device->DeviceTime());
  EXPECT_EQ(lampLight.colorTemperature, *expected.averageColorTemperature);
  EXPECT_EQ(lampLight.color, *expected.mainLightColor);
  EXPECT_EQ(lampLight.intensity, *expected.averageMainLightBrightness);
  EXPECT_NEAR(glm::distance(lampLight.Direction(), *expected.mainLightDirection), 0.0f, 1e-5f);
  EXPECT_EQ(ambient.ambientProbe, *expected.ambientSphericalHarmonics);
  // The lamp goes while the device still lives, and the Step lets the removal finish before its
  // subscription is counted.
  world->Destroy(lamp);
  Step();
  EXPECT_EQ(device->FrameReceived.CountFor(&lampEstimation), 0u);
}

}  // namespace
}  // namespace pw
