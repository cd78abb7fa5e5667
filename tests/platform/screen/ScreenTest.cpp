// A phone without augmented reality: the floor the screen device makes up (found once, met by raycasts of the
// kinds asked for, anchors that stay), the phone's orientation as a view, and the walk by Next: it places the
// field by tapping the indicator, stands, walks to the next stage and no further, takes taps on buttons as
// touches, looks with the phone and the finger, and starts over when the placement is reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARPlane.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/screen/ScreenDevice.h"
#include "platform/screen/ScreenWalk.h"
#include "platform/shell/Input.h"
#include "tests/support/WorldFixture.h"

namespace pw {
namespace {

// Tolerance for positions and for unit direction vectors alike.
constexpr float kEps = 1e-3f;

// A world with a main camera and a screen device on it. The walk stays empty here and is made only
// by the fixture for the walk tests.
class ScreenFixture : public testing::WorldFixture {
 protected:
  ScreenFixture() {
    SceneObject& cameraObject = world->CreateObject("Main Camera");
    // The tag is what makes the world report this as its main camera.
    cameraObject.SetTag("MainCamera");
    camera = &cameraObject.AddComponent<Camera>();
    // Away from the origin on purpose, so that a floor placed under the camera differs from one
    // placed at zero.
    camera->Object().SetPosition({1.0f, 1.5f, 2.0f});
    device = std::make_unique<ScreenDevice>(*world);
  }
  ~ScreenFixture() override {
    // Both were built on the world, so they go while it still exists, the walk before the device.
    walk.reset();
    device.reset();
  }
  void StartTracking() {
    device->SetTrackingEnabled(true);
    device->SetDetectionEnabled(true);
    // The floor appears during a step, not at the switches, so callers can use the first trackable
    // as soon as this returns.
    Step();
  }
  Vec2 Centre() const { return world->ScreenSize() * 0.5f; }

  Camera* camera = nullptr;
  std::unique_ptr<ScreenDevice> device;
  std::unique_ptr<ScreenWalk> walk;
};

using ScreenDeviceTest = ScreenFixture;

TEST_F(ScreenDeviceTest, TheFloorIsFoundOnceTrackingRunsWithDetectionUnderTheCamera) {
  int added = 0;
  auto count = [&](const ARPlanesChangedEventArgs& e) { added += static_cast<int>(e.added.size()); };
  // Kept in a variable because the same delegate is needed again to remove it. It refers to the
  // local counter and so must be removed before the test ends.
  auto listener = Delegate<void(const ARPlanesChangedEventArgs&)>::FromCallable(count);
  device->PlanesChanged.Add(listener);
  device->SetTrackingEnabled(true);
  Step(3);
  EXPECT_TRUE(device->Trackables().empty()) << "no floor before detection is on";
  device->SetDetectionEnabled(true);
  // Several frames, though one is enough to find the floor, so that a second find would show in
  // the count.
  Step(3);
  device->PlanesChanged.Remove(listener);
  ASSERT_EQ(device->Trackables().size(), 1u);
  EXPECT_EQ(added, 1);
  const ARPlane& floor = *device->Trackables().front();
  // The camera is at (1, 1.5, 2), and the floor's centre is the point straight below it at height
  // 0.
  EXPECT_NEAR(glm::distance(floor.Centre(), Vec3(1.0f, 0.0f, 2.0f)), 0.0f, kEps);
  EXPECT_NEAR(floor.Normal().y, 1.0f, kEps);
  // Extents are measured from the centre, so they are half of the full floor size.
  EXPECT_NEAR(floor.extents.x, device->floorSize * 0.5f, kEps);
  EXPECT_EQ(device->GetPlane(floor.trackableId), &floor);
  EXPECT_EQ(device->State(), ARSessionState::Tracking);
}

TEST_F(ScreenDeviceTest, RaycastsMeetTheFloorOfTheKindAsked) {
  std::vector<ARRaycastHit> hits;
  camera->Object().LookAt({1.0f, 0.0f, 4.0f});  // down and ahead: the centre ray meets the floor 2 m ahead
  EXPECT_FALSE(device->Raycast(Centre(), hits)) << "nothing before the floor is found";
  StartTracking();
  // The mask is what the caller asks for and kind is what the hit should report. Under a mask of
  // all kinds the two differ.
  struct Case {
    const char* what;
    Vec3 lookAt;
    TrackableType mask;
    bool hit;
    TrackableType kind;
  };
  // The same point reports the polygon when all kinds are asked for and the bounds when only those
  // are. A point 398 m ahead is off the floor's edge and counts only as a hit on the endless
  // plane.
  const Case cases[] = {
      {"ahead, all kinds", {1, 0, 4}, TrackableType::All, true, TrackableType::PlaneWithinPolygon},
      {"ahead, bounds only",
       {1, 0, 4},
       TrackableType::PlaneWithinBounds,
       true,
       TrackableType::PlaneWithinBounds},
      {"ahead, no plane kind", {1, 0, 4}, TrackableType::FeaturePoint, false, TrackableType::None},
      {"ahead, estimated only", {1, 0, 4}, TrackableType::PlaneEstimated, false, TrackableType::None},
      {"past the floor's edge", {1, 0, 400}, TrackableType::All, true, TrackableType::PlaneWithinInfinity},
      {"past the edge, polygon only",
       {1, 0, 400},
       TrackableType::PlaneWithinPolygon,
       false,
       TrackableType::None},
      {"up at the sky", {1, 3, 4}, TrackableType::All, false, TrackableType::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera->Object().LookAt(c.lookAt);
    EXPECT_EQ(device->Raycast(Centre(), hits, c.mask), c.hit);
    // The vector is reused from case to case, so the size check also shows that a miss clears the
    // hits of the case before.
    ASSERT_EQ(hits.size(), c.hit ? 1u : 0u);
    if (!c.hit) continue;
    EXPECT_EQ(hits[0].hitType, c.kind);
    EXPECT_NEAR(hits[0].pose.position.y, 0.0f, kEps);
    EXPECT_EQ(hits[0].Plane(), device->Trackables().front());
  }
  // The last case left the camera looking at the sky, so it is aimed at the floor again.
  camera->Object().LookAt({1.0f, 0.0f, 4.0f});
  ASSERT_TRUE(device->Raycast(Centre(), hits));
  EXPECT_NEAR(glm::distance(hits[0].pose.position, Vec3(1.0f, 0.0f, 4.0f)), 0.0f, kEps);
  EXPECT_FALSE(device->Raycast({-1.0f, 10.0f}, hits)) << "a point off the screen";
  device->SetTrackingEnabled(false);
  EXPECT_FALSE(device->Raycast(Centre(), hits)) << "not while tracking is off";
}

TEST_F(ScreenDeviceTest, AnchorsStayOnTheFloorAndOnlyThere) {
  StartTracking();
  ARPlane& floor = *device->Trackables().front();
  const Pose pose{{0.5f, 0.0f, 3.0f}, AngleAxis(30.0f, kWorldUp)};
  Ref<ARAnchor> anchor = device->Anchors().AttachAnchor(floor, pose);
  ASSERT_TRUE(anchor);
  // Several frames pass so that an anchor drifting or losing its tracking would show.
  Step(10);
  EXPECT_EQ(anchor->trackingState, TrackingState::Tracking);
  EXPECT_NEAR(glm::distance(anchor->WorldPose().position, pose.position), 0.0f, kEps);
  EXPECT_EQ(anchor->attachedPlaneId, floor.trackableId);
  EXPECT_EQ(device->Anchors().Trackables(), std::vector<ARAnchor*>{anchor.Get()});

  // A plane component made by hand, which the device never found. The attach gives an empty
  // reference and logs one message.
  SceneObject& other = world->CreateObject("another plane");
  ARPlane& stranger = other.AddComponent<ARPlane>();
  EXPECT_FALSE(device->Anchors().AttachAnchor(stranger, pose));
  EXPECT_EQ(log->Count("AR: an anchor was asked for on a plane that is not tracked"), 1);

  // The anchor is removed by destroying its object. The list drops it once the step has flushed
  // the destroy.
  world->Destroy(anchor->Object());
  Step();
  EXPECT_TRUE(device->Anchors().Trackables().empty());
}

// ---- the phone's orientation --------------------------------------------------------------------------------

TEST(ScreenOrientation, TheViewLooksOutOfTheBackOfTheScreenWithItsTopUp) {
  // Angles as a phone reports them, in degrees, with the directions the view should then have in
  // the world, where +x is east, +y up and +z north.
  struct Case {
    const char* what;
    float alpha, beta, gamma, screenAngle;
    Vec3 forward, up;
  };
  // Alpha grows to the left, so 90 faces west and -90 east. Beta is 0 lying flat and 90 upright,
  // so 60 looks 30 degrees below the horizon: forward is (0, -sin 30, cos 30) = (0, -0.5, 0.866).
  // In landscape the screen angle makes up for the phone lying on its side, and the view equals
  // the upright one.
  const Case cases[] = {
      {"flat on a table, top to the north", 0, 0, 0, 0, {0, -1, 0}, {0, 0, 1}},
      {"upright, facing north", 0, 90, 0, 0, {0, 0, 1}, {0, 1, 0}},
      {"upright, turned left to the west", 90, 90, 0, 0, {-1, 0, 0}, {0, 1, 0}},
      {"upright, turned right to the east", -90, 90, 0, 0, {1, 0, 0}, {0, 1, 0}},
      {"tilted down by 30 degrees", 0, 60, 0, 0, {0, -0.5f, 0.8660254f}, {0, 0.8660254f, 0.5f}},
      {"landscape, upright, facing north", 90, 0, -90, 90, {0, 0, 1}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Quat q = ScreenOrientationRotation(c.alpha, c.beta, c.gamma, c.screenAngle);
    // Turning the local forward and up axes checks the whole rotation. Forward alone would miss a
    // roll about the line of sight.
    EXPECT_NEAR(glm::distance(q * kForward, c.forward), 0.0f, kEps);
    EXPECT_NEAR(glm::distance(q * kWorldUp, c.up), 0.0f, kEps);
  }
}

// ---- the walk by Next ---------------------------------------------------------------------------------------

class ScreenWalkTest : public ScreenFixture {
 protected:
  ScreenWalkTest() {
    indicator = &world->CreateObject("indicator");
    target = &world->CreateObject("target");
    // Hidden at first while the indicator shows, which is how the walk sees a field not yet
    // placed.
    target->SetActive(false);
    ScreenWalkHooks hooks;
    // The hooks read the fixture's fields at each call, so a test steers the walk just by changing
    // them. Null stands for an object that is not shown.
    hooks.placementIndicator = [this]() -> SceneObject* {
      return indicator->ActiveSelf() ? indicator : nullptr;
    };
    hooks.walkTarget = [this]() -> SceneObject* { return target->ActiveSelf() ? target : nullptr; };
    hooks.stage = [this] { return stage; };
    hooks.isWalkComplete = [this] { return complete; };
    // Stands in for a button: the square of screen positions with x and y both below 50.
    hooks.isButtonAt = [](Vec2 p) { return p.x < 50.0f && p.y < 50.0f; };
    walk = std::make_unique<ScreenWalk>(*world, std::move(hooks));
    // Set before tracking starts, so the floor is found under this spot and the walk distances can
    // be counted from zero.
    camera->Object().SetPosition({0.0f, 1.5f, 0.0f});
    StartTracking();
  }
  // Steps frames until the walk has tapped, counting the touches that began.
  int TouchesBegun(int frames, float dt = 0.05f) {
    int began = 0;
    for (int i = 0; i < frames; ++i) {
      // One frame at a time, because a touch is in its Began phase for a single frame and a longer
      // step would skip past it.
      Step(1, dt);
      Input& input = world->GetInput();
      for (int t = 0; t < input.TouchCount(); ++t) began += input.GetTouch(t).phase == TouchPhase::Began;
    }
    return began;
  }
  // The placement as floor targeting does it: the indicator goes, the target shows.
  void Placed() {
    indicator->SetActive(false);
    target->SetActive(true);
    // The walk notices the placement while the world steps, so the state is right only after this
    // frame.
    Step(1, 0.05f);
  }
  Vec3 Eye() const { return camera->Object().Position(); }

  SceneObject* indicator = nullptr;
  SceneObject* target = nullptr;
  std::string stage;
  bool complete = false;
};

TEST_F(ScreenWalkTest, ItTapsTheIndicatorItLooksAtAMomentAfterItShowsAndAgainIfNothingHappens) {
  // From an eye 1.5 m up, a point 1.2586 m ahead is seen about 50 degrees down, since 1.5 / 1.2586
  // is about the tangent of 50.
  indicator->SetPosition({0.0f, 0.0f, 1.2586f});  // where the eye's floor look meets the floor
  Step(1, 0.05f);
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Placing);
  EXPECT_NEAR(walk->ViewPitch(), ScreenWalk::kFloorPitch, 0.1f);
  // Ten frames of 0.05 s are half a second. The tap then falls within the next four frames, or 0.2
  // s.
  EXPECT_EQ(TouchesBegun(10), 0) << "not in the first half second";
  EXPECT_EQ(TouchesBegun(4), 1);
  // No tap in the first second after that window, one in the second that follows: the retry comes
  // while nothing has changed on the screen.
  EXPECT_EQ(TouchesBegun(20), 0) << "not again at once";
  EXPECT_EQ(TouchesBegun(20), 1) << "again after a second and a half";
  walk->Next();
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Placing) << "Next does not place";
  indicator->SetPosition({0.0f, 0.0f, -3.0f});  // behind the eye: not seen, not tapped
  // Eighty frames are four seconds, longer than the pause between two taps, so the missing touches
  // are due to where the indicator is.
  EXPECT_EQ(TouchesBegun(80), 0);
}

TEST_F(ScreenWalkTest, NextWalksToTheNextStageAndNoFurther) {
  Placed();
  ASSERT_EQ(walk->GetState(), ScreenWalk::State::Standing);
  target->SetPosition({0.0f, 0.2f, 3.0f});
  // Two seconds of standing, enough to have covered 2.4 m had the walk set out by itself.
  Step(40, 0.05f);
  EXPECT_NEAR(Eye().z, 0.0f, kEps) << "it stands until asked";

  walk->Next();
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Walking);
  // One second covers 1.2 m, well short of the target at 3 m, so it is still under way here.
  Step(20, 0.05f);  // a second at 1.2 m/s
  EXPECT_NEAR(Eye().z, 1.2f, 0.01f);
  EXPECT_NEAR(Eye().y, walk->eyeHeight, kEps);
  stage = "";  // a stage that shows nothing does not stop it
  Step(10, 0.05f);
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Walking);
  // A stage with a name ends the leg in the next frame, wherever the visitor then is, and adds one
  // to the stages reached.
  stage = "Hotspot one";
  Step(1, 0.05f);
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Standing);
  EXPECT_EQ(walk->StagesReached(), 1);
  const Vec3 stood = Eye();
  Step(20, 0.05f);
  EXPECT_NEAR(glm::distance(Eye(), stood), 0.0f, kEps);

  // The same stage still showing when it sets out again is not a new one.
  walk->Next();
  Step(10, 0.05f);
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Walking);
  // Completion ends the walk for good: once Done, Next changes nothing.
  complete = true;
  Step(1, 0.05f);
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Done);
  walk->Next();
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Done);
}

TEST_F(ScreenWalkTest, ATargetReachedThatDoesNotMoveOnIsComeIntoAgain) {
  Placed();
  // At 1.2 m/s the target is reached in half a second, and the stage never changes, so the walk
  // gets no sign that its arrival was noticed.
  target->SetPosition({0.0f, 0.2f, 0.6f});
  walk->Next();
  Step(20, 0.05f);
  EXPECT_NEAR(Eye().z, 0.6f, 0.08f) << "on it";
  bool steppedBack = false;
  // Watched frame by frame, because stepping back is brief and the last check sees the visitor on
  // the target again. The limit of 0.5 lies outside the 0.08 allowed for standing on it.
  for (int i = 0; i < 80; ++i) {
    Step(1, 0.05f);
    steppedBack = steppedBack || Eye().z < 0.5f;
  }
  EXPECT_TRUE(steppedBack);
  EXPECT_NEAR(Eye().z, 0.6f, 0.08f) << "and came back to it";
}

TEST_F(ScreenWalkTest, ATapOnAButtonIsATouchThereAndAnyOtherIsNext) {
  Placed();
  // Inside the button square, so the walk does not set out. The touch shows up in the input only
  // with the next frame.
  walk->Tap({20.0f, 20.0f});
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Standing);
  Step(1, 0.05f);
  Input& input = world->GetInput();
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(input.GetTouch(0).position, Vec2(20.0f, 20.0f));
  // The centre is outside the square, so this tap acts as Next, and at once.
  walk->Tap(Centre());
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Walking);
}

TEST_F(ScreenWalkTest, ThePhoneAndTheFingerTurnTheLookOnceThePlacementIsDone) {
  // Given while still placing, so neither the phone nor the finger moves the view yet. The reading
  // still counts later as the reference for the heading.
  walk->SetDeviceOrientation(40.0f, 90.0f, 0.0f, 0.0f);
  walk->Drag({300.0f, 0.0f});
  Step(5, 0.05f);
  EXPECT_NEAR(walk->ViewPitch(), ScreenWalk::kFloorPitch, 0.1f) << "the floor look while placing";
  Placed();
  Step(30, 0.05f);  // past the blend from the floor
  // The heading of the walk (along +z) is where the phone pointed when its orientation was first known.
  EXPECT_NEAR(walk->ViewYaw(), 0.0f, 0.1f);
  EXPECT_NEAR(walk->ViewPitch(), 0.0f, 0.1f) << "upright: the horizon";
  // Alpha went from the reference 40 to 70, and since it grows to the left the yaw is 40 - 70 =
  // -30. Beta went from 90 to 60, which is a pitch of 30, as downward is positive.
  walk->SetDeviceOrientation(70.0f, 60.0f, 0.0f, 0.0f);  // turned 30 degrees left, tilted 30 down
  Step(1, 0.05f);
  EXPECT_NEAR(walk->ViewYaw(), -30.0f, 0.1f);
  EXPECT_NEAR(walk->ViewPitch(), 30.0f, 0.1f);
  // A drag across the screen's height to the right turns the look left by the field of view.
  walk->Drag({world->ScreenSize().y, 0.0f});
  // The finger's turn is added to the phone's, so the -30 from the orientation is still in the
  // sum.
  Step(1, 0.05f);
  EXPECT_NEAR(walk->ViewYaw(), -30.0f - camera->fieldOfView, 0.2f);
  // A reading that is not a number is dropped as a whole, and the view keeps the last good
  // orientation and the drag.
  walk->SetDeviceOrientation(NAN, 0.0f, 0.0f, 0.0f);  // ignored
  Step(1, 0.05f);
  EXPECT_NEAR(walk->ViewYaw(), -30.0f - camera->fieldOfView, 0.2f);
}

TEST_F(ScreenWalkTest, WithoutAnOrientationItLooksAheadAndDownAtTheField) {
  // Set before the placement, because the heading of the walk is taken from where the target lies
  // then: along -x, a yaw of -90.
  target->SetPosition({-3.0f, 0.2f, 0.0f});  // to the left: the placed visitor turns to face the path
  Placed();
  Step(30, 0.05f);
  EXPECT_NEAR(walk->ViewYaw(), -90.0f, 0.1f);
  EXPECT_NEAR(walk->ViewPitch(), ScreenWalk::kLookPitch, 0.1f);
  // A quarter of the screen's height turns the look a quarter of the field of view, here downward
  // from the resting pitch.
  walk->Drag({0.0f, world->ScreenSize().y * 0.25f});
  Step(1, 0.05f);
  EXPECT_NEAR(walk->ViewPitch(), ScreenWalk::kLookPitch + camera->fieldOfView * 0.25f, 0.2f);
}

TEST_F(ScreenWalkTest, AResetPlacementPlacesAgain) {
  Placed();
  target->SetPosition({0.0f, 0.2f, 3.0f});
  walk->Next();
  // Half a second into the leg, so the reset has to break off a walk under way.
  Step(10, 0.05f);
  indicator->SetActive(true);  // the reset shows the indicator again
  target->SetActive(false);
  Step(1, 0.05f);
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Placing);
  EXPECT_NEAR(walk->ViewPitch(), ScreenWalk::kFloorPitch, 0.1f);
  // While placing, Next is ignored here just as it is before the first placement.
  walk->Next();
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Placing);
  // The second placement ends in Standing: the broken-off leg is not taken up again until the next
  // call of Next.
  Placed();
  EXPECT_EQ(walk->GetState(), ScreenWalk::State::Standing);
}

}  // namespace
}  // namespace pw
