// Both sample matches walked at half size and at a low frame rate (4 frames a second), through the real scene:
// the visitor's volume and every volume on the field are in the field's units, so the walk goes on to the
// final card as at full size. The guide arrow must never come to rest inside the visitor's volume and stay
// there: the visitor would stand at its feet with no way to walk into it again (the simulated visitor steps
// back and comes again after a while; a person does not).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/session/Runner.h"
#include "guidance/GuideArrowManager.h"
#include "guidance/Player.h"
#include "markers/ArrowRenderer.h"
#include "platform/media/Drawable.h"
#include "platform/physics/Collider.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "tests/support/RunLog.h"

// GCC 12 warns that the optional link string of a RunOptions "may be used uninitialized" once the options
// hold a std::function; it is a known false positive of its inliner.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

using testing::RunAndLog;
using testing::RunLog;

double TimeOf(const std::string& line) {
  return std::stod(line.substr(1, 9));
}

TEST(SizeAndFrameRate, BothMatchesAreWalkedToTheEndAtHalfSizeAndAtFourFramesASecond) {
  struct Case {
    const char* match;
    bool half;
    float frameSeconds;
  };
  const Case cases[] = {
      {"m0", true, 1.0f / 60.0f},  {"m0", false, 0.25f},  {"m0", true, 0.25f},
      {"m12", true, 1.0f / 60.0f}, {"m12", false, 0.25f}, {"m12", true, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.match << (c.half ? " at 1:2" : " at 1:1") << ", frames of " << c.frameSeconds << " s");
    std::string script = ::testing::TempDir() + "/size-and-frame-rate.txt";
    std::ofstream(script) << (c.half ? "8 press half\n" : "");  // the size panel is in place by then
    RunOptions o;
    o.link = std::string("pitchwalk://open?scene=kelo&match=") + c.match;
    o.seconds = 300;
    o.timeline = true;
    o.frameSeconds = c.frameSeconds;
    o.script = script;
    // The frames in which the guide arrow rests (between stages, short of the path's end), and the drawn
    // markers marked by the end.
    std::vector<double> resting;
    int drawn = 0, marked = 0;
    float visitorAcross = 0.0f;  // the visitor's volume, at the end
    o.onFrame = [&](World& world) {
      if (auto* presence = world.FindComponent<Player>())
        visitorAcross = presence->Object().GetComponent<BoxCollider>()->size.Get().x;
      auto* guide = world.FindComponent<GuideArrowManager>();
      if (guide && guide->_arrowsData && guide->index > 0 &&
          guide->index < static_cast<int>(guide->_arrowsData->arrowDatas.size()) &&
          guide->arrowMovementState != GuideArrowManager::ArrowMovementState::Ongoing)
        resting.push_back(world.Time());
      drawn = marked = 0;
      for (ArrowRenderer* marker : world.FindComponents<ArrowRenderer>()) {
        if (!marker->isVisibleArrow) continue;
        ++drawn;
        marked += marker->Object().Child(0)->GetComponent<Drawable>()->CurrentMaterial()->GetColor() ==
                  kArrowMarkedColor;
      }
    };
    RunLog run = RunAndLog(o);
    ASSERT_EQ(run.code, 0) << run.All();
    EXPECT_EQ(run.Find("ChangeModeScale (0.5, 0.5, 0.5)") >= 0, c.half) << run.All();
    EXPECT_FLOAT_EQ(visitorAcross, c.half ? 0.225f : 0.45f);
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(marked, drawn);
    // The longest the guide arrow rested while the visitor's volume held it (from its "enter guide" line to
    // its "exit guide" line): no longer than a frame and a physics step.
    double longest = 0.0;
    for (int in = run.Find("Player: OnTriggerEnter guide"); in >= 0;
         in = run.Find("Player: OnTriggerEnter guide", in + 1)) {
      const int out = run.Find("Player: OnTriggerExit guide", in);
      const double from = TimeOf(run.lines[static_cast<std::size_t>(in)]);
      const double to = out >= 0 ? TimeOf(run.lines[static_cast<std::size_t>(out)]) : 1e9;
      double restStart = -1.0, last = -1.0;
      for (double t : resting) {
        if (t < from || t > to) continue;
        if (restStart < 0.0 || t - last > c.frameSeconds * 1.5) restStart = t;
        last = t;
        longest = std::max(longest, t - restStart);
      }
    }
    EXPECT_LE(longest, c.frameSeconds + 0.02) << run.All();
  }
}

}  // namespace
}  // namespace pw::app
