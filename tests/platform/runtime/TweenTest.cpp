/*
 * Drives single float tweens with the world's frames and checks the value their setters write.
 * Steps of 0.1 s make progress easy to work out, and the active count shows when a tween has
 * ended.
 */
#include <gtest/gtest.h>

#include "platform/scene/World.h"
#include "tests/support/WorldFixture.h"

namespace pw {
namespace {

using testing::WorldFixture;

class TweenTest : public WorldFixture {
 protected:
  SceneObject& target = world->CreateObject("target");
  float value = 0.0f;
};

TEST_F(TweenTest, ReachesTargetOverDurationWithDefaultEasing) {
  world->Tweens().Float(Ref<RefTarget>(target), 0.0f, 1.0f, 0.5f, [this](float v) { value = v; });
  Step();
  // One frame of 0.1 s is a fifth of 0.5 s.
  EXPECT_NEAR(value, ApplyEase(kDefaultEase, 0.2f), 1e-6);
  Step(4);
  EXPECT_FLOAT_EQ(value, 1.0f);
  EXPECT_EQ(world->Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, LaterTweenOnTheSameTargetPrevails) {
  value = 1.0f;
  world->Tweens().Float(Ref<RefTarget>(target), value, 0.0f, 0.5f, [this](float v) { value = v; });
  // One runs from 1 to 0, the other from 1 to 1. The later one writes last in each frame, so value
  // never leaves 1.
  world->Tweens().Float(Ref<RefTarget>(target), value, 1.0f, 0.5f, [this](float v) { value = v; });
  for (int i = 0; i < 5; ++i) {
    Step();
    EXPECT_FLOAT_EQ(value, 1.0f);
  }
}

TEST_F(TweenTest, CancelStopsWhereItStandsAndDeadTargetEndsTween) {
  TweenHandle h =
      world->Tweens().Float(Ref<RefTarget>(target), 0.0f, 1.0f, 1.0f, [this](float v) { value = v; });
  Step(2);
  float reached = value;
  h.Cancel();
  EXPECT_TRUE(h.IsDone());
  Step(5);
  EXPECT_FLOAT_EQ(value, reached);

  SceneObject& other = world->CreateObject("other");
  world->Tweens().Float(Ref<RefTarget>(other), 0.0f, 1.0f, 1.0f, [](float) {});
  world->Destroy(other);
  Step(2);
  EXPECT_EQ(world->Tweens().ActiveCount(), 0u);
}

}  // namespace
}  // namespace pw
