// The walk on a phone without augmented reality (run --device screen): the field on the screen, the visitor
// asking for each next stage once the narration is over. Its road of events is the road of the walk in the
// simulated room, in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "app/session/Runner.h"
#include "platform/canvas/Canvas.h"
#include "platform/scene/World.h"
#include "tests/support/RunLog.h"
#include "tests/support/WorldFixture.h"

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

using testing::RunAndLog;
using testing::RunLog;

// The lines that mark the road of a walk (the link, the loaders, the anchoring, each hotspot shown and left,
// the end), without their times; how many taps the placement took is left out.
std::vector<std::string> Road(const RunLog& run) {
  static const std::regex road(
      "\\[info\\] scene |OnLoadingCompleted|LoadArrowsNew download status|onArrowsLoaded|LoadFinalCard|"
      "OnModelAnchored|OnHotSpotEvent Show|\\[app\\] the walk |\\[error\\] ");
  std::vector<std::string> out;
  for (const std::string& line : run.lines)
    if (std::regex_search(line, road))
      out.push_back(std::regex_replace(line, std::regex(" after .* s$"), ""));
  return out;
}

class ScreenWalkRun : public testing::ChannelsFixture {};

TEST_F(ScreenWalkRun, WalksEachMatchByNextWithTheRoadOfTheWalkInTheRoom) {
  for (const char* match : {"m0", "m12"}) {
    SCOPED_TRACE(match);
    RunOptions o;
    o.link = std::string("pitchwalk://open?scene=kelo&match=") + match;
    o.seconds = 300;
    RunLog room = RunAndLog(o);
    o.device = "screen";
    RunLog screen = RunAndLog(o);
    ASSERT_EQ(screen.code, 0) << screen.All();
    EXPECT_EQ(Road(screen), Road(room));
    EXPECT_EQ(screen.Count("[error]"), 0) << screen.All();
    EXPECT_GE(screen.Count("HotspotInfoUI: OnHotSpotEvent Show True"), 3);
    // Each hotspot is heard to its end before the next is asked for: no narration is cut short.
    EXPECT_EQ(screen.Count("StopOngoing"), room.Count("StopOngoing"));
  }
}

// The screen's texts say what the visitor does there: nothing to point at the floor, Next to walk.
TEST_F(ScreenWalkRun, TheHintsSpeakOfTheScreenAndOfNext) {
  for (const char* device : {"sim", "screen"}) {
    SCOPED_TRACE(device);
    RunOptions o;
    o.link = std::string(kDefaultLink);
    o.device = device;
    o.seconds = 0.5;
    std::vector<std::string> texts;
    o.onFrame = [&](World& world) {
      for (Text* t : world.FindComponents<Text>(true)) texts.push_back(t->text);
    };
    RunAndLog(o);
    auto shows = [&](const std::string& text) {
      return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    const bool screen = std::string(device) == "screen";
    EXPECT_EQ(shows("The field is laid out on your screen"), screen);
    EXPECT_EQ(shows("Tap Next to walk to the first moment of the match"), screen);
    EXPECT_EQ(shows("Point the phone at the floor, then tap the ring"), !screen);
    EXPECT_EQ(shows("Walk to the first arrow to start the match"), !screen);
  }
}

TEST_F(ScreenWalkRun, WhatBelongsToTheSimulatedDeviceIsRefused) {
  struct Case {
    const char* what;
    void (*set)(RunOptions&);
  };
  const Case cases[] = {
      {"a room", [](RunOptions& o) { o.room = "room.txt"; }},
      {"a trajectory", [](RunOptions& o) { o.trajectory = "walk.tum"; }},
      {"a script", [](RunOptions& o) { o.script = "walk.txt"; }},
      {"pictures", [](RunOptions& o) { o.pictures = "pictures"; }},
      {"the coordinates pipeline", [](RunOptions& o) { o.pipeline = "coordinates"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions o;
    o.device = "screen";
    c.set(o);
    RunLog run = RunAndLog(o);
    EXPECT_EQ(run.code, 1);
    ASSERT_EQ(run.lines.size(), 1u) << run.All();
    EXPECT_EQ(
        run.lines[0],
        "[app] the screen device walks the match by Next: a room, a trajectory, a script, pictures and the "
        "coordinates pipeline belong to the simulated device");
  }
  RunOptions o;
  o.device = "glasses";
  RunLog run = RunAndLog(o);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.All(), "[app] unknown device \"glasses\" (sim or screen)\n");
}

}  // namespace
}  // namespace pw::app
