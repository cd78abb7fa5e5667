#pragma once
// The fixtures of the tests that build worlds. ChannelsFixture's teardown checks that no process-wide channel
// kept a subscriber, for every test that uses it or WorldFixture; WorldFixture adds a world whose frames are
// stepped with a fixed delta and whose log lines are recorded, and ends it before that check.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channels/ChannelCheck.h"
#include "platform/core/Log.h"
#include "platform/scene/World.h"

namespace pw::testing {

class ChannelsFixture : public ::testing::Test {
 protected:
  // Runs after every derived fixture's members are gone, so every component of the test has left its
  // channels.
  ~ChannelsFixture() override { EXPECT_EQ(ChannelsInUse(), std::vector<std::string>{}); }
};

class WorldFixture : public ChannelsFixture {
 protected:
  WorldFixture() : world(std::make_unique<World>()), log(std::make_unique<LogRecorder>(world->GetLog())) {}
  // Runs after the derived fixture's members are gone; the channels are checked once the world has ended.
  ~WorldFixture() override { TearDownWorld(); }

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
