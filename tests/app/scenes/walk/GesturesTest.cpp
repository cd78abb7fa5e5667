// Two fingers on the placed field in the walk of m0: a turn just after the placement turns the field about
// its anchor, a pinch a moment later is a press of 1:2, and the visitor still walks the turned, halved field to
// its final card.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/session/Runner.h"
#include "entry/ARModelManager.h"
#include "entry/FieldManager.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/shell/Input.h"
#include "tests/support/RunLog.h"
#include "tests/support/WorldFixture.h"

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

using testing::ExpectInOrder;
using testing::RunAndLog;
using testing::RunLog;

class Gestures : public testing::ChannelsFixture {};

TEST_F(Gestures, ATwoFingerTurnAndAPinchOnThePlacedFieldAndTheWalkGoesOn) {
  RunOptions o;
  o.link = std::string(kDefaultLink);
  o.seconds = 300;
  int anchoredFrames = 0;
  float turnedTo = 0.0f;
  // Two fingers 200 pixels apart at the screen's centre, moved a little each frame: a turn of 40 degrees
  // counter-clockwise from the 3rd frame after the placement, a pinch to half their distance from the 90th.
  auto fingers = [](Input& input, int frame, int from, float degrees, float spread) {
    const int step = frame - from;
    if (step < 0 || step > 6) return;
    const Vec2 centre(640.0f, 360.0f);
    if (step == 0) {
      input.TouchDown(5, centre);
      input.TouchDown(6, centre + Vec2(200.0f, 0.0f));
    } else if (step < 6) {
      const float a = glm::radians(degrees * static_cast<float>(step) / 5.0f);
      const float d = 200.0f * (1.0f + (spread - 1.0f) * static_cast<float>(step) / 5.0f);
      input.TouchMove(6, centre + d * Vec2(std::cos(a), std::sin(a)));
    } else {
      input.TouchUp(5);
      input.TouchUp(6);
    }
  };
  o.onFrame = [&](World& world) {
    auto* model = world.FindComponent<ARModelManager>();
    if (!model || !model->IsModelAnchored()) return;
    ++anchoredFrames;
    fingers(world.GetInput(), anchoredFrames, 3, 40.0f, 1.0f);
    fingers(world.GetInput(), anchoredFrames, 90, 0.0f, 0.5f);
    if (anchoredFrames == 20) {
      SceneObject* field = model->_fieldManager->_field.Get();
      turnedTo = glm::degrees(glm::angle(field->LocalRotation()));
    }
  };
  RunLog run = RunAndLog(o);
  ASSERT_EQ(run.code, 0) << run.All();
  EXPECT_NEAR(turnedTo, 40.0f, 0.01f);
  ExpectInOrder(run,
                {"[info] OnModelAnchored", "FieldGestures: the field turned -40 degrees about its anchor",
                 "OnSCaleButtonClicked scaleFactor 0.5", "scale 0.5 y 0.5 z0.5",
                 "HotspotInfoUI: OnHotSpotEvent Show True", "HandleFinalCardVisibility True",
                 "[app] the walk is complete"});
  EXPECT_EQ(run.Count("FieldGestures:"), 1) << "the pinch turned nothing";
  EXPECT_EQ(run.Count("[error]"), 0) << run.All();
}

}  // namespace
}  // namespace pw::app
