#pragma once
// A world for a test: frames stepped with a fixed delta, every log line recorded. Its teardown ends the world
// and checks that no process-wide channel kept a subscriber.
#include <gtest/gtest.h>

#include <memory>

#include "channels/ChannelCheck.h"
#include "platform/core/Log.h"
#include "platform/scene/World.h"

namespace pw::testing {

class WorldFixture : public ::testing::Test {
 protected:
  WorldFixture() : world(std::make_unique<World>()), log(std::make_unique<LogRecorder>(world->GetLog())) {}
  // Runs after the derived fixture's members are gone, so every component of the test has left its channels.
  ~WorldFixture() override {
    TearDownWorld();
    EXPECT_EQ(ChannelsInUse(), std::vector<std::string>{});
  }

  // Steps n frames of dt seconds each.
  void Step(int n = 1, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) world->Step(dt);
  }
  // Steps until the condition holds, at most maxFrames; returns whether it held.
  template <typename F>
  bool StepUntil(F&& condition, int maxFrames = 10000, float dt = 0.02f) {
    for (int i = 0; i < maxFrames; ++i) {
      if (condition()) return true;
      world->Step(dt);
    }
    return condition();
  }
  // Ends the world now (every component's OnDisabled and OnDestroyed run), e.g. before checking channels.
  void TearDownWorld() {
    log.reset();
    world.reset();
  }

  std::unique_ptr<World> world;
  std::unique_ptr<LogRecorder> log;
};

}  // namespace pw::testing
