// A steady-state frame of the m0 walk allocates nothing: after the readiness gate and the placement, every
// frame in which nothing is logged, nothing loads, no scene changes and no trigger pair begins or ends (the
// visitor walking the path, standing by a hotspot, the guide arrow gliding) runs on the memory it already
// holds.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/sim/Visitor.h"
#include "tests/support/FrameRun.h"

namespace pw::app {
namespace {

using sim::Visitor;

TEST(FrameAllocations, SteadyFramesOfTheM0WalkAllocateNothing) {
  testing::FrameRun run("", true);
  ASSERT_TRUE(run.Error().empty()) << run.Error();
  Visitor* visitor = run.Session().Visitor();
  ASSERT_NE(visitor, nullptr);
  int frame = 0;
  while (!run.GateOpen() && frame < 6000) run.Step(), ++frame;
  ASSERT_TRUE(run.GateOpen()) << "the readiness gate did not open";
  while (visitor->GetState() == Visitor::State::Scanning && frame < 20000) run.Step(), ++frame;
  for (int i = 0; i < 60; ++i) run.Step(), ++frame;  // the placement's own changes settle

  struct Fault {
    int frame;
    std::size_t allocations;
    Visitor::State state;
  };
  std::vector<Fault> faults;
  faults.reserve(20000);
  int quiet = 0;
  int walking = 0;
  while (visitor->GetState() != Visitor::State::Done && frame < 20000) {
    const Visitor::State state = visitor->GetState();
    testing::FrameSample s = run.Step();
    ++frame;
    if (!s.quiet) continue;
    ++quiet;
    walking += state == Visitor::State::Walking;
    if (s.allocations != 0) faults.push_back({frame, s.allocations, state});
  }
  EXPECT_EQ(visitor->GetState(), Visitor::State::Done) << visitor->Where();
  // The walk is long enough to mean something: most of its frames are steady, many of them walking.
  EXPECT_GT(quiet, 1000);
  EXPECT_GT(walking, 300);
  std::string listed;
  for (std::size_t i = 0; i < faults.size() && i < 20; ++i)
    listed += "frame " + std::to_string(faults[i].frame) + ": " + std::to_string(faults[i].allocations) +
              " allocation(s), visitor state " + std::to_string(static_cast<int>(faults[i].state)) + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " steady frame(s) allocated, of " << quiet << ":\n"
                              << listed;
}

}  // namespace
}  // namespace pw::app
