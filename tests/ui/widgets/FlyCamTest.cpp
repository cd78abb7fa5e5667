/*
 * Feeds keys, mouse and scroll to a FlyCam and checks its object's position, angles and speed
 * fields after fixed 0.02 s frames. The camera starts at height 2 with no rotation, so W moves it
 * along z and D along x. Input set before a Step is read in that frame, and held keys keep acting
 * until released.
 */
#include <gtest/gtest.h>

#include "platform/scene/SceneObject.h"
#include "tests/support/WorldFixture.h"
#include "ui/widgets/FlyCam.h"

namespace pw {
namespace {

constexpr float kDt = 0.02f;

class FlyCamTest : public testing::WorldFixture {
 protected:
  void SetUp() override {
    cam = &world->CreateObject("Fly camera");
    cam->SetPosition({0.0f, 2.0f, 0.0f});
    fly = &cam->AddComponent<FlyCam>();
    Step(1, kDt);  // started
  }
  Input& In() { return world->GetInput(); }
  SceneObject* cam = nullptr;
  FlyCam* fly = nullptr;
};

// Opposing keys give a zero direction, which skips the whole movement block, so totalRun neither
// grows under Shift nor is halved.
TEST_F(FlyCamTest, OpposingKeysCancel) {
  fly->totalRun = 3.0f;
  In().PressKey(Key::W);
  In().PressKey(Key::S);
  In().PressKey(Key::LeftShift);
  Step(5, kDt);
  EXPECT_EQ(cam->Position(), Vec3(0.0f, 2.0f, 0.0f));
  EXPECT_EQ(fly->totalRun, 3.0f);
}

TEST_F(FlyCamTest, ShiftAcceleratesFromAboutShiftAddUpToTheClamp) {
  In().PressKey(Key::LeftShift);
  In().PressKey(Key::W);
  Step(1, kDt);
  // totalRun just above 1: about 250 units a second along its own forward axis.
  EXPECT_NEAR(fly->totalRun, 1.02f, 1e-6f);
  EXPECT_NEAR(cam->Position().z, 1.02f * 250.0f * kDt, 1e-3f);
  float z = cam->Position().z;
  Step(1, kDt);
  EXPECT_GT(cam->Position().z - z, 1.02f * 250.0f * kDt);  // faster
  // Once totalRun x shiftAdd passes 1000, the speed holds at maxShift.
  fly->totalRun = 10.0f;
  z = cam->Position().z;
  Step(1, kDt);
  // 10.02 x 250 = 2505 is limited to 1000, so one frame covers 20 units.
  EXPECT_NEAR(cam->Position().z - z, 1000.0f * kDt, 1e-2f);
}

TEST_F(FlyCamTest, ReleasingShiftHalvesTotalRunDownToOne) {
  fly->totalRun = 10.0f;
  In().PressKey(Key::D);
  Step(1, kDt);
  EXPECT_FLOAT_EQ(fly->totalRun, 5.0f);
  EXPECT_NEAR(cam->Position().x, 1.0f * kDt, 1e-6f);  // normal speed
  Step(1, kDt);
  EXPECT_FLOAT_EQ(fly->totalRun, 2.5f);
  // 2.5 halves to 1.25, then 0.625 and 0.5 are both raised to 1.
  Step(3, kDt);
  EXPECT_FLOAT_EQ(fly->totalRun, 1.0f);
}

TEST_F(FlyCamTest, ScrollWheelChangesSpeedEvenBelowZero) {
  In().Scroll(-1.5f);
  Step(1, kDt);
  // 1.0 - 1.5 = -0.5. FlyCam applies the scroll after moving, so a new speed acts from the
  // following frame.
  EXPECT_FLOAT_EQ(fly->mainSpeed, -0.5f);
  In().PressKey(Key::W);
  Step(1, kDt);
  EXPECT_LT(cam->Position().z, 0.0f);  // reversed
  In().Scroll(0.5f);
  Step(1, kDt);
  EXPECT_FLOAT_EQ(fly->mainSpeed, 0.0f);
  float z = cam->Position().z;
  Step(1, kDt);
  EXPECT_EQ(cam->Position().z, z);  // stopped
}

TEST_F(FlyCamTest, SpaceKeepsTheHeightAndRightButtonLooksAndLocksTheCursor) {
  cam->SetEulerAngles({30.0f, 0.0f, 0.0f});  // pitched down
  In().PressKey(Key::W);
  In().PressKey(Key::Space);
  Step(3, kDt);
  EXPECT_FLOAT_EQ(cam->Position().y, 2.0f);
  EXPECT_GT(cam->Position().z, 0.0f);

  // Levels the camera so the angles checked below come from the mouse alone.
  cam->SetEulerAngles({0.0f, 0.0f, 0.0f});
  In().ReleaseKey(Key::W);
  In().SetMouseButton(FlyCam::kRightButton, true);
  In().MoveMouse({10, 10}, {8.0f, 4.0f});
  Step(1, kDt);
  EXPECT_FALSE(In().CursorVisible());
  EXPECT_TRUE(In().CursorLocked());
  Vec3 e = cam->EulerAngles();
  EXPECT_NEAR(e.y, 8.0f * 0.25f, 1e-3f);
  // Pitch goes from 0 to -1 degree, which reads back as 359.
  EXPECT_NEAR(e.x, 360.0f - 4.0f * 0.25f, 1e-3f);  // inverted: mouse up pitches up
  In().SetMouseButton(FlyCam::kRightButton, false);
  Step(1, kDt);
  EXPECT_TRUE(In().CursorVisible());
  EXPECT_FALSE(In().CursorLocked());
}

}  // namespace
}  // namespace pw
