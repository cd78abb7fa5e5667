// Anchors, camera frames with their light estimates, and the camera drivers as the device runs them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/Visitor.h"
#include "tests/platform/sim/SimFixture.h"

namespace pw {
namespace {

class DeviceTest : public testing::SimFixture {
 protected:
  ARPlane& Floor() {
    Look({0.0f, 1.4f, -2.0f}, {0.0f, 0.0f, -0.5f});
    StartTracking();
    EXPECT_TRUE(StepUntil([&] { return PlaneOn("floor") != nullptr; }, 200));
    return *PlaneOn("floor");
  }

 public:
  std::vector<ARCameraFrameEventArgs> frames;
  void OnFrame(const ARCameraFrameEventArgs& args) { frames.push_back(args); }
};

TEST_F(DeviceTest, AnchorStaysFixedToTheRoom) {
  ARPlane& floor = Floor();
  Pose at{{0.3f, 0.0f, -0.4f}, AngleAxis(30.0f, kWorldUp)};
  Ref<ARAnchor> anchor = device->Anchors().AttachAnchor(floor, at);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->attachedPlaneId, floor.trackableId);
  EXPECT_TRUE(anchor->trackableId.IsValid());
  EXPECT_NE(anchor->trackableId, floor.trackableId);
  EXPECT_EQ(anchor->Object().Parent(), nullptr);  // not under the plane, whose pose changes as it grows
  // The plane grows, the anchor does not move; a nudge to its object is undone by the tracked pose.
  Look({0.0f, 1.4f, -2.0f}, {2.0f, 0.0f, 1.0f});
  anchor->Object().SetPosition({5.0f, 5.0f, 5.0f});
  Step(50, 0.02f);
  EXPECT_NEAR(glm::distance(anchor->Object().Position(), at.position), 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(glm::dot(anchor->Object().Rotation(), at.rotation)), 1.0f, 1e-5f);
  // A child hung under it keeps its offset: this is how the field rides on it.
  SceneObject& child = world->CreateObject("field", &anchor->Object());
  child.SetLocalPosition({0, 0, 1});
  Step(5, 0.02f);
  EXPECT_NEAR(glm::distance(child.Position(), anchor->Object().TransformPoint({0, 0, 1})), 0.0f, 1e-5f);
  ASSERT_EQ(device->Anchors().Trackables().size(), 1u);
  world->Destroy(anchor->Object());
  EXPECT_TRUE(device->Anchors().Trackables().empty());  // going away at once for the service's users
  Step(1, 0.02f);
  EXPECT_FALSE(anchor);
}

TEST_F(DeviceTest, AnchorDriftsOnlyWhenAsked) {
  ARPlane& floor = Floor();
  sim::AnchorDrift drift;
  drift.enabled = true;
  drift.velocity = {0.01f, 0.0f, 0.0f};
  drift.yawDegreesPerSecond = 0.0f;
  device->SetAnchorDrift(drift);
  Ref<ARAnchor> anchor = device->Anchors().AttachAnchor(floor, Pose{{0, 0, 0}, IdentityQuat()});
  Step(100, 0.02f);  // 2 s
  EXPECT_NEAR(anchor->Object().Position().x, 0.02f, 1e-4f);
}

TEST_F(DeviceTest, AnchorOnAnUntrackedPlaneIsRefused) {
  SceneObject& fake = world->CreateObject("not a tracked plane");
  ARPlane& plane = fake.AddComponent<ARPlane>();
  EXPECT_FALSE(device->Anchors().AttachAnchor(plane, Pose{}));
  EXPECT_TRUE(log->Contains("AR: an anchor was asked for on a plane that is not tracked"));
}

TEST_F(DeviceTest, CameraFramesArriveEveryFrameWhileTracking) {
  device->FrameReceived.Add<&DeviceTest::OnFrame>(this);
  Step(3, 0.02f);
  EXPECT_TRUE(frames.empty());  // not tracking
  device->SetTrackingEnabled(true);
  Step(4, 0.02f);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_GT(frames[3].timestamp, frames[2].timestamp);
  // The default preset carries everything but a brightness figure of its own, which is derived from lumens.
  const ARLightEstimation& e = frames[0].lightEstimation;
  ASSERT_TRUE(e.mainLightIntensityLumens && e.averageMainLightBrightness);
  EXPECT_FLOAT_EQ(*e.averageMainLightBrightness,
                  ARLightEstimation::BrightnessFromLumens(*e.mainLightIntensityLumens));
  EXPECT_TRUE(e.averageColorTemperature && e.colorCorrection && e.mainLightDirection && e.mainLightColor &&
              e.ambientSphericalHarmonics);
  device->FrameReceived.Remove<&DeviceTest::OnFrame>(this);
}

TEST_F(DeviceTest, LightPresetsAndValueSets) {
  using sim::LightModel;
  using sim::LightPreset;
  using sim::LightValues;
  // Only the chosen values are present.
  LightValues direction = LightValues::None();
  direction.mainLightDirection = true;
  ARLightEstimation only = LightModel(LightPreset::Default, direction).Estimate(1.0);
  EXPECT_TRUE(only.mainLightDirection);
  EXPECT_FALSE(only.averageColorTemperature || only.colorCorrection || only.mainLightColor ||
               only.mainLightIntensityLumens || only.averageMainLightBrightness ||
               only.ambientSphericalHarmonics || only.averageBrightness || only.averageIntensityInLumens);
  ARLightEstimation none = LightModel(LightPreset::Window, LightValues::None()).Estimate(1.0);
  EXPECT_FALSE(none.mainLightDirection || none.averageMainLightBrightness);

  // The window's light is warm and moves; the same moment gives the same estimate.
  LightModel window(LightPreset::Window);
  ARLightEstimation w0 = window.Estimate(0.0), w15 = window.Estimate(15.0);
  EXPECT_LT(*w0.averageColorTemperature, 5500.0f);
  EXPECT_LT(glm::dot(*w0.mainLightDirection, *w15.mainLightDirection), 0.99f);
  EXPECT_EQ(*window.Estimate(15.0).mainLightDirection, *w15.mainLightDirection);
  EXPECT_TRUE(w0.averageMainLightBrightness);  // this device has a figure of its own

  // Evening: dim and warm next to the default.
  ARLightEstimation evening = LightModel(LightPreset::Evening).Estimate(3.0);
  ARLightEstimation daylight = LightModel(LightPreset::Default).Estimate(3.0);
  EXPECT_LT(*evening.mainLightIntensityLumens, 0.5f * *daylight.mainLightIntensityLumens);
  EXPECT_LT(*evening.averageColorTemperature, 3000.0f);
  EXPECT_LT(*evening.averageMainLightBrightness, *daylight.averageMainLightBrightness);
  EXPECT_LT(evening.ambientSphericalHarmonics->Evaluate(kWorldUp).x,
            daylight.ambientSphericalHarmonics->Evaluate(kWorldUp).x);
}

TEST_F(DeviceTest, ScriptedDriverMovesTheMainCameraInTheDevicePhase) {
  auto driver = std::make_unique<sim::ScriptedDriver>();
  driver->LookFrom(0.0, {0, 1.5f, 0}, {0, 0, 2}).LookFrom(1.0, {0, 1.5f, 1}, {0, 0, 3});
  device->SetCameraDriver(std::move(driver));
  // A component that reads the camera in its frame step sees this frame's pose.
  struct Reader : Component {
    float z = -1.0f;
    void OnFrame() override { z = GetWorld().MainCamera()->Object().Position().z; }
  };
  Reader& reader = world->CreateObject("reader").AddComponent<Reader>();
  Step(1, 0.25f);
  Step(1, 0.25f);
  EXPECT_NEAR(reader.z, 0.5f, 1e-5f);
}

// The script's lose-anchor and restore-anchor: a lost anchor reports that it is not tracked and is left where
// it stood (a nudge stays), anchors made meanwhile are tracked, and a restored one is back at its place.
TEST_F(DeviceTest, AnchorsAreLostAndTrackedAgainAsTheScriptSays) {
  ARPlane& floor = Floor();
  Pose at{{0.3f, 0.0f, -0.4f}, AngleAxis(30.0f, kWorldUp)};
  Ref<ARAnchor> placed = device->Anchors().AttachAnchor(floor, at);
  ASSERT_TRUE(placed);
  auto script = sim::ParseVisitorScript("0.5 lose-anchor\n1.0 restore-anchor\n", "v.txt");
  ASSERT_TRUE(script) << script.error();
  sim::Visitor visitor(*world, {}, *script);
  const std::string id = placed->trackableId.ToString();

  Step(30, 0.02f);  // 0.6 s
  EXPECT_EQ(placed->trackingState, TrackingState::None);
  EXPECT_TRUE(log->Contains("AR: anchor " + id + " is no longer tracked"));
  EXPECT_EQ(device->Anchors().Trackables().size(), 1u);  // still there, only not tracked
  placed->Object().SetPosition({1.0f, 0.0f, 1.0f});
  Ref<ARAnchor> later = device->Anchors().AttachAnchor(floor, Pose{});
  Step(5, 0.02f);
  EXPECT_EQ(placed->Object().Position(), Vec3(1.0f, 0.0f, 1.0f));
  EXPECT_EQ(later->trackingState, TrackingState::Tracking);

  Step(25, 0.02f);  // past 1.0 s
  EXPECT_EQ(placed->trackingState, TrackingState::Tracking);
  EXPECT_NEAR(glm::distance(placed->Object().Position(), at.position), 0.0f, 1e-5f);
  EXPECT_EQ(log->Count("AR: anchor " + id + " is tracked again"), 1);
  EXPECT_EQ(later->trackingState, TrackingState::Tracking);

  EXPECT_EQ(device->LoseAnchors(), 2);
  EXPECT_EQ(device->LoseAnchors(), 0);  // already lost
  EXPECT_EQ(device->RestoreAnchors(), 2);
  EXPECT_EQ(device->RestoreAnchors(), 0);

  // Without the simulated device the step says so and does nothing else.
  device.reset();
  sim::Visitor alone(*world, {}, *sim::ParseVisitorScript("0 lose-anchor\n", "v.txt"));
  Step(1, 0.02f);
  EXPECT_TRUE(log->Contains("Visitor: the script's anchor steps need the simulated device; there is none"));
}

}  // namespace
}  // namespace pw
