/*
 * Runs coroutines on a host component and checks in which frame each step happens. The host's
 * routines append text to one shared log, often with the world's frame number, and the tests
 * compare that log after stepping the world by hand. StartRoutine runs a routine up to its first
 * wait before it returns, and later steps need a Step call. Other tests watch the world's routine
 * count and active tween count to see that stopping or destroying leaves nothing running.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/World.h"
#include "tests/support/WorldFixture.h"

namespace pw {
namespace {

using testing::WorldFixture;

struct Host : Component {
  std::vector<std::string> steps;
  float value = 0.0f;
  bool flag = false;

  Routine Seconds(float s) {
    steps.push_back("begin");
    co_await WaitSeconds{s};
    // The frame is read after the wait, so the logged number is the frame of the resume, not of
    // the start.
    steps.push_back("end@" + std::to_string(GetWorld().Frame()));
  }
  Routine Frames(int n) {
    // Logs before each wait and once after the last: n = 2 started at frame 0 gives frame0,
    // frame1, done2.
    for (int i = 0; i < n; ++i) {
      steps.push_back("frame" + std::to_string(GetWorld().Frame()));
      co_await NextFrame{};
    }
    steps.push_back("done" + std::to_string(GetWorld().Frame()));
  }
  Routine Child() {
    steps.push_back("child-begin");
    co_await NextFrame{};
    steps.push_back("child-end");
  }
  Routine Parent() {
    steps.push_back("parent-begin");
    co_await Child();
    steps.push_back("parent-end");
  }
  Routine Immediate() {
    steps.push_back("immediate");
    co_return;
  }
  Routine ParentOfImmediate() {
    co_await Immediate();
    steps.push_back("after-immediate@" + std::to_string(GetWorld().Frame()));
  }
  Routine Until() {
    co_await WaitUntil{[this] { return flag; }};
    steps.push_back("until@" + std::to_string(GetWorld().Frame()));
  }
  Routine Fade(float to, float duration) {
    // The tween starts from what value holds now and writes back into it, so a test can read the
    // progress at any frame.
    co_await GetWorld().Tweens().Float(
        Ref<RefTarget>(this), value, to, duration, [this](float v) { value = v; }, Ease::Linear);
    steps.push_back("faded@" + std::to_string(GetWorld().Frame()));
  }
  Routine NestedFade() {
    co_await Fade(1.0f, 1.0f);
    steps.push_back("nested-faded");
  }
};

class RoutineTest : public WorldFixture {
 protected:
  // The base fixture is built before this member, so world already exists here.
  Host& host = world->CreateObject("host").AddComponent<Host>();
};

TEST_F(RoutineTest, FirstStepRunsAtOnceAndSecondsCountGameTime) {
  host.StartRoutine(host.Seconds(1.0f));
  EXPECT_EQ(host.steps, (std::vector<std::string>{"begin"}));
  // Nine frames make 0.9 s, just short of the one second asked for.
  Step(9);
  EXPECT_EQ(host.steps.size(), 1u);
  Step();  // ten frames of 0.1 s
  EXPECT_EQ(host.steps, (std::vector<std::string>{"begin", "end@10"}));
  EXPECT_EQ(world->RoutineCount(), 0u);
}

TEST_F(RoutineTest, NextFrameWaitsExactlyOneFrame) {
  host.StartRoutine(host.Frames(2));
  Step(2);
  EXPECT_EQ(host.steps, (std::vector<std::string>{"frame0", "frame1", "done2"}));
}

TEST_F(RoutineTest, RoutineStartedInsideAFrameDoesNotResumeInThatFrame) {
  struct Starter : Component {
    Host* h = nullptr;
    void OnFrame() override {
      // The routine starts in the middle of frame 1 and logs frame1 there, but its NextFrame wait
      // ends in frame 2, hence done2.
      if (GetWorld().Frame() == 1) h->StartRoutine(h->Frames(1));
    }
  };
  world->CreateObject("s").AddComponent<Starter>().h = &host;
  Step(2);
  EXPECT_EQ(host.steps, (std::vector<std::string>{"frame1", "done2"}));
}

TEST_F(RoutineTest, NestedRoutineRunsAtOnceAndParentResumesInTheSamePass) {
  host.StartRoutine(host.Parent());
  EXPECT_EQ(host.steps, (std::vector<std::string>{"parent-begin", "child-begin"}));
  Step();
  EXPECT_EQ(host.steps, (std::vector<std::string>{"parent-begin", "child-begin", "child-end", "parent-end"}));
  // The world has already run one frame, so a child that never waits must leave the parent at
  // frame 1.
  host.steps.clear();
  host.StartRoutine(host.ParentOfImmediate());
  EXPECT_EQ(host.steps, (std::vector<std::string>{"immediate", "after-immediate@1"}));
}

TEST_F(RoutineTest, StopByHandleStopsTheNestedOneAndCancelsItsTween) {
  RoutineHandle h = host.StartRoutine(host.NestedFade());
  Step(3);
  float reached = host.value;
  EXPECT_GT(reached, 0.0f);
  // The handle names the outer routine, so the stop has to reach Fade inside it and the tween Fade
  // waits on.
  host.StopRoutine(h);
  EXPECT_FALSE(world->IsRoutineRunning(h));
  EXPECT_EQ(world->Tweens().ActiveCount(), 0u);  // the fade stopped where it stood
  Step(20);
  EXPECT_FLOAT_EQ(host.value, reached);
  EXPECT_TRUE(host.steps.empty());
}

TEST_F(RoutineTest, TweenWaitEndsTheFrameAfterItCompletes) {
  host.StartRoutine(host.Fade(1.0f, 0.5f));
  // Five frames of 0.1 s complete the tween, while the routine waiting on it goes on only in frame
  // 6.
  Step(5);
  EXPECT_FLOAT_EQ(host.value, 1.0f);
  EXPECT_TRUE(host.steps.empty());
  Step();
  EXPECT_EQ(host.steps, (std::vector<std::string>{"faded@6"}));
}

TEST_F(RoutineTest, ConditionIsCheckedFromTheNextFrame) {
  host.flag = true;
  host.StartRoutine(host.Until());
  EXPECT_TRUE(host.steps.empty());
  Step();
  EXPECT_EQ(host.steps, (std::vector<std::string>{"until@1"}));
}

TEST_F(RoutineTest, DestroyingTheHostStopsItsRoutines) {
  host.StartRoutine(host.Frames(100));
  host.StartRoutine(host.NestedFade());
  // Two, not three: the Fade awaited inside NestedFade does not count on its own.
  EXPECT_EQ(world->RoutineCount(), 2u);
  world->Destroy(host.Object());
  Step();
  EXPECT_EQ(world->RoutineCount(), 0u);
  EXPECT_EQ(world->Tweens().ActiveCount(), 0u);
}

struct FakeOperation {
  // A pointer, so the test can still flip the flag after the operation was copied into the
  // coroutine.
  const bool* done;
  bool IsDone() const { return *done; }
};

struct OpHost : Component {
  bool finished = false;
  Routine Await(FakeOperation op) {
    co_await op;
    finished = true;
  }
};

TEST_F(RoutineTest, WaitsOnAnythingThatKnowsWhenItIsDone) {
  bool done = false;
  auto& h = world->CreateObject("op").AddComponent<OpHost>();
  h.StartRoutine(h.Await(FakeOperation{&done}));
  Step(3);
  EXPECT_FALSE(h.finished);
  done = true;
  Step();
  EXPECT_TRUE(h.finished);
}

}  // namespace
}  // namespace pw
