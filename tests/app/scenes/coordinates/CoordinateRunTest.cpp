// The coordinate-file pipeline run headless: the shipped sample walked to the end of its path by the visitor,
// a restart from the screen's Reset button with a second placement, and malformed files refused at start-up.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/scenes/CoordinateScene.h"
#include "app/session/Runner.h"
#include "channels/ChannelCheck.h"
#include "coordinates/Arrow.h"
#include "coordinates/DistanceAnnotationEventManager.h"
#include "coordinates/FieldEventManager.h"
#include "coordinates/GuideArrow.h"
#include "coordinates/ModelProvider.h"
#include "coordinates/NearArrowEventManager.h"
#include "entry/ARModelManager.h"
#include "entry/DeepLinkManager.h"
#include "guidance/InstructionManager.h"
#include "platform/ar/ARAnchor.h"
#include "platform/media/Drawable.h"
#include "platform/scene/World.h"
#include "tests/support/RunLog.h"
#include "tests/support/WorldFixture.h"
#include "ui/UIEventsManager.h"
#include "ui/UIManager.h"

// GCC 12 warns that the optional link string of a RunOptions "may be used uninitialized" once the options
// hold a std::function; it is a known false positive of its inliner.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

constexpr int kSamplePathLength = 120;  // entries of the sample's "arrow_coordinates"
constexpr int kSamplePathArrows = 20;   // one at every sixth entry, 0 to 114

using testing::ExpectInOrder;
using testing::RunAndLog;
using testing::RunLog;

RunOptions CoordinateRun(double seconds = 120) {
  RunOptions o;
  o.pipeline = "coordinates";
  o.seconds = seconds;
  o.timeline = true;
  return o;
}

// What a frame shows of the coordinate field, for the checks after the run.
struct FieldLook {
  bool anchored = false;
  int guideIndex = -1;
  bool guideTagged = false;    // the guide arrow's visible part carries "guide"
  bool sameAnchor = false;     // the provider builds on the anchor floor targeting placed
  bool fieldOnAnchor = false;  // the field hangs under that anchor
  int pathArrows = 0;
  int markedArrows = 0;
};

FieldLook Look(World& world) {
  FieldLook look;
  auto* provider = world.FindComponent<ModelProvider>();
  auto* model = world.FindComponent<ARModelManager>();
  auto* guide = world.FindComponent<GuideArrow>();
  if (!provider || !model || !guide) return look;
  look.anchored = provider->IsModelAnchored();
  look.guideIndex = guide->index;
  SceneObject* visible = guide->Object().Child(0);
  look.guideTagged = visible && visible->ActiveSelf() && visible->CompareTag("guide");
  ARAnchor* anchor = model->_currentAnchor.Get();
  look.sameAnchor = anchor && anchor == provider->_currentAnchor.Get();
  SceneObject* field = provider->_footballGround.Get();
  look.fieldOnAnchor = anchor && field && field->Parent() == &anchor->Object();
  for (Arrow* arrow : world.FindComponents<Arrow>()) {
    ++look.pathArrows;
    auto* d = arrow->Object().Child(0)->GetComponent<Drawable>();
    look.markedArrows += d->CurrentMaterial()->GetColor() == Arrow::kMarkedColor;
  }
  return look;
}

class CoordinateRunTest : public testing::ChannelsFixture {
 protected:
  // The shared teardown checks every channel; the link's manager must be gone too.
  void TearDown() override { EXPECT_FALSE(DeepLinkManager::Instance); }
};

TEST_F(CoordinateRunTest, TheSampleIsWalkedToTheEndOfItsPath) {
  RunOptions o = CoordinateRun();
  FieldLook last;
  o.onFrame = [&](World& world) { last = Look(world); };
  RunLog run = RunAndLog(o);
  ASSERT_EQ(run.code, 0) << run.All();
  // The placers log in the order the provider sends: hotspots, path (whose placer hands the path on to the
  // guide arrow at once), players, distance labels; then the field is recentred.
  ExpectInOrder(run, {"[app] scene loaded: first", "[app] scene loaded: Coordinates",
                      "[info] hitObject tagtaphere", "[info] ArrowManager: OnAddArrows",
                      "[info] GuideArrow: OnArrowsPopulated ", "[info] NewPlayerManager: AddPlayers Count13",
                      "[info] DistanceAnnotationManager:  numberOfDistanceCoordinates 13",
                      "[info] MoveUnderCamera", "[info] SetMarked", "[app] the walk is complete"});
  EXPECT_EQ(run.Count("ArrowManager: OnAddArrows"), 1);
  EXPECT_EQ(run.Find("Kelo"), -1) << "the link is not routed in this pipeline";
  EXPECT_EQ(run.Find("moveundercamera exception"), -1);
  EXPECT_EQ(run.Count("[error]"), 0) << run.All();

  // The run ended on the frame the walk was complete: the arrow at the end of the path, on the field that
  // hangs under the anchor floor targeting placed, and every path arrow marked (a path arrow is marked when
  // the guide arrow leaves it, and the last ones it still stands in when it reaches the end of the path).
  EXPECT_TRUE(last.anchored);
  EXPECT_EQ(last.guideIndex, kSamplePathLength);
  EXPECT_TRUE(last.guideTagged);
  EXPECT_TRUE(last.sameAnchor);
  EXPECT_TRUE(last.fieldOnAnchor);
  EXPECT_EQ(last.pathArrows, kSamplePathArrows);
  EXPECT_EQ(last.markedArrows, kSamplePathArrows);
}

TEST_F(CoordinateRunTest, ResetFromTheScreenThenASecondPlacementIsWalkedToTheEnd) {
  std::string script = ::testing::TempDir() + "/coordinate-reset.txt";
  {
    std::ofstream f(script);
    f << "# reset in mid-walk, then place and walk again\n"
         "6 press reset\n";
  }
  RunOptions o = CoordinateRun();
  o.script = script;
  int placements = 0;
  bool wasAnchored = false;
  bool checkedAfterReset = false;
  int indexAtReset = -1;
  FieldLook last;
  o.onFrame = [&](World& world) {
    auto* provider = world.FindComponent<ModelProvider>();
    auto* model = world.FindComponent<ARModelManager>();
    auto* guide = world.FindComponent<GuideArrow>();
    ASSERT_TRUE(provider && model && guide);
    const bool anchored = provider->IsModelAnchored();
    if (anchored && !wasAnchored) ++placements;
    if (wasAnchored && !anchored && !checkedAfterReset) {
      // The frame of the reset: both controllers let go of the anchor, so floor targeting resumes; the field
      // is gone and the guide arrow waits off it, hidden, for the next path.
      checkedAfterReset = true;
      indexAtReset = guide->index;
      EXPECT_FALSE(model->IsModelAnchored());
      EXPECT_EQ(provider->_footballGround.Get(), nullptr);
      EXPECT_EQ(model->_currentAnchor.Get(), nullptr);
      EXPECT_EQ(guide->Object().Parent(), nullptr);
      EXPECT_FALSE(guide->Object().Child(0)->ActiveSelf());
      EXPECT_EQ(world.FindWithTag("guide"), nullptr);
      EXPECT_TRUE(world.FindComponents<Arrow>().empty());
      // One reset reaches each restart listener once: the anchoring controller, then the provider.
      EXPECT_EQ(UIManager::RestartAR.Count(), 2u);
    }
    wasAnchored = anchored;
    last = Look(world);
  };
  RunLog run = RunAndLog(o);
  ASSERT_EQ(run.code, 0) << run.All();
  EXPECT_TRUE(checkedAfterReset);
  EXPECT_EQ(placements, 2);
  EXPECT_GT(indexAtReset, 0);
  EXPECT_LT(indexAtReset, kSamplePathLength);  // the reset came in mid-walk
  ExpectInOrder(run, {"[info] GuideArrow: OnArrowsPopulated ", "[info] hitObject tagtaphere",
                      "[info] ArrowManager: OnAddArrows", "[info] GuideArrow: OnArrowsPopulated ",
                      "[info] NewPlayerManager: AddPlayers Count13",
                      "[info] DistanceAnnotationManager:  numberOfDistanceCoordinates 13",
                      "[app] the walk is complete"});
  EXPECT_EQ(run.Count("GuideArrow: OnArrowsPopulated "), 2);
  EXPECT_EQ(run.Count("[error]"), 0) << run.All();
  // The second field is a fresh one, walked from its first point to its end.
  EXPECT_EQ(last.guideIndex, kSamplePathLength);
  EXPECT_TRUE(last.fieldOnAnchor);
  EXPECT_EQ(last.pathArrows, kSamplePathArrows);
  EXPECT_EQ(last.markedArrows, kSamplePathArrows);
}

// A restart hides the guide arrow while it may stand inside a path arrow; that is no pass, so the field
// being removed logs no "SetMarked". Resets at several moments of the walk, one run each.
TEST_F(CoordinateRunTest, AResetMarksNoArrow) {
  for (double at : {4.0, 5.0, 6.0, 7.0, 8.0}) {
    SCOPED_TRACE(at);
    std::string script = ::testing::TempDir() + "/coordinate-reset-mark.txt";
    {
      std::ofstream f(script);
      f << at << " press reset\n";
    }
    RunOptions o = CoordinateRun(at + 2);
    o.script = script;
    bool wasAnchored = false;
    std::string resetLine;  // "SetMarked" as it would be logged in the frame of the reset
    o.onFrame = [&](World& world) {
      auto* provider = world.FindComponent<ModelProvider>();
      const bool anchored = provider && provider->IsModelAnchored();
      if (wasAnchored && !anchored && resetLine.empty()) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "[%9.3f] ", world.Time());
        resetLine = std::string(prefix) + "[info] SetMarked";
      }
      wasAnchored = anchored;
    };
    RunLog run = RunAndLog(o);
    ASSERT_FALSE(resetLine.empty()) << run.All();
    EXPECT_GT(run.Count("[info] SetMarked"), 1) << "the walk itself marks arrows";
    EXPECT_EQ(run.Find(resetLine), -1) << run.All();
  }
}

// The placed anchor lost mid-walk, as in the match experience: the field (with the guide arrow and the path
// arrows on it) hides and the message shows; the anchor comes back in time and the field with it, where it
// stood, or it does not and the placement is reset: the field goes, the next tap builds a new one, and that
// one is walked to the end. There is never more than one field.
TEST_F(CoordinateRunTest, ALostAnchorHidesTheFieldUntilItReturnsOrThePlacementResets) {
  struct Case {
    const char* name;
    const char* script;
    bool restored;
  };
  const Case cases[] = {
      {"back within the time", "4 lose-anchor\n5 restore-anchor\n", true},
      {"never back", "4 lose-anchor\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = ::testing::TempDir() + "/coordinate-tracking-loss.txt";
    std::ofstream(script) << c.script;
    RunOptions o = CoordinateRun();
    o.script = script;
    int lostFrames = 0, shownWhileLost = 0, messageWhileLost = 0, guideFoundWhileLost = 0;
    int mostFields = 0, messageAfterwards = 0;
    Vec3 before{0.0f}, after{0.0f};
    bool returned = false;
    FieldLook last;
    o.onFrame = [&](World& world) {
      auto* provider = world.FindComponent<ModelProvider>();
      auto* model = world.FindComponent<ARModelManager>();
      ASSERT_TRUE(provider && model);
      SceneObject* message = model->_trackingLostMessage.Get();
      SceneObject* field = provider->_footballGround.Get();
      std::vector<SceneObject*> fields;
      for (Arrow* arrow : world.FindComponents<Arrow>()) {
        SceneObject* parent = arrow->Object().Parent();
        if (parent && !parent->IsDestroyPending() &&
            std::find(fields.begin(), fields.end(), parent) == fields.end())
          fields.push_back(parent);
      }
      mostFields = std::max(mostFields, static_cast<int>(fields.size()));
      if (model->IsTrackingLost()) {
        ++lostFrames;
        shownWhileLost += field && field->ActiveInHierarchy();
        messageWhileLost += message && message->ActiveInHierarchy();
        guideFoundWhileLost += world.FindWithTag("guide") != nullptr;
      } else {
        messageAfterwards += world.Time() > 4.0 && message && message->ActiveSelf();
        if (world.Time() < 3.99 && field) before = field->Position();
        if (!returned && world.Time() > 4.5 && field && provider->IsModelAnchored()) {
          returned = true;
          after = field->Position();
        }
      }
      last = Look(world);
    };
    RunLog run = RunAndLog(o);
    ASSERT_EQ(run.code, 0) << run.All();
    EXPECT_NEAR(lostFrames, c.restored ? 60 : 240, 2);
    EXPECT_EQ(shownWhileLost, 0);
    EXPECT_EQ(messageWhileLost, lostFrames);
    EXPECT_EQ(guideFoundWhileLost, 0);
    EXPECT_EQ(messageAfterwards, 0);
    EXPECT_EQ(mostFields, 1);
    EXPECT_EQ(run.Count("hitObject tagguide"), 0) << run.All();
    EXPECT_EQ(run.Count("[error]"), 0) << run.All();
    // No arrow is marked while the field is hidden.
    const int lost = run.Find("the field is hidden until it returns");
    const int back = run.Find(c.restored ? "the field stands where it was" : "the placement is reset");
    ASSERT_GE(lost, 0);
    ASSERT_GT(back, lost);
    EXPECT_EQ(run.Find("SetMarked", lost), run.Find("SetMarked", back)) << run.All();
    ASSERT_TRUE(returned);
    if (c.restored) {
      EXPECT_NEAR(glm::distance(after, before), 0.0f, 1e-5f);
      EXPECT_EQ(run.Count("ArrowManager: OnAddArrows"), 1);
    } else {
      EXPECT_EQ(run.Count("ArrowManager: OnAddArrows"), 2);
      ExpectInOrder(run, {"ARModelManager: tracking did not return within 4 s; the placement is reset",
                          "[info] hitObject tagtaphere", "[info] ArrowManager: OnAddArrows",
                          "[app] the walk is complete"});
    }
    EXPECT_EQ(last.guideIndex, kSamplePathLength);
    EXPECT_TRUE(last.fieldOnAnchor);
  }
}

TEST_F(CoordinateRunTest, TimeBoundEndsWithWhereTheWalkStopped) {
  RunLog run = RunAndLog(CoordinateRun(4));
  EXPECT_EQ(run.code, 1);
  EXPECT_GE(run.Find("[app] the walk did not finish in 4 s: the visitor is walking toward the guide arrow"),
            0)
      << run.All();
}

TEST_F(CoordinateRunTest, AMalformedFileIsRefusedBeforeAnySceneRuns) {
  struct Case {
    const char* name;
    const char* text;     // nullptr: no file at all
    const char* message;  // after "[app] " and the file's path
  };
  const Case cases[] = {
      {"bad-value", "{\n  \"arrow_coordinates\": [\n    {\"x\": 1.0, \"z\": tru}\n  ]\n}\n",
       ": line 3, column 21 (byte 47): arrow_coordinates[0].z: not valid JSON"},
      {"wrong-type", "{\"arrow_coordinates\": [{\"x\": \"a\"}]}",
       ": line 1, column 30 (byte 29): arrow_coordinates[0].x: must be a number, found a text"},
      {"not-an-object", "[1, 2]", ": line 1, column 1"},
      {"beyond-float", "{\"arrow_coordinates\": [{\"x\": 1e39}, {\"x\": 1}]}",
       ": line 1, column 30 (byte 29): arrow_coordinates[0].x: is out of range (1e+39)"},
      {"duplicated-key", "{\"arrow_coordinates\": [{\"x\": 1, \"z\": 2, \"x\": 3}, {\"x\": 1}]}",
       ": line 1, column 46 (byte 45): arrow_coordinates[0]: duplicate key \"x\" (first at line 1, column 30)"},
      {"missing", nullptr, ": cannot be opened: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = ::testing::TempDir() + "/coordinates-" + c.name + ".json";
    if (c.text) {
      std::ofstream f(path, std::ios::binary);
      f << c.text;
    } else {
      std::remove(path.c_str());
    }
    RunOptions o = CoordinateRun(5);
    o.coordinates = path;
    RunLog run = RunAndLog(o);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.Find("[app] " + path + c.message), 0) << run.All();
    EXPECT_EQ(run.Find("scene loaded"), -1) << run.All();
  }
}

// The sample's own file with its path cut to its first n entries.
std::string SampleWithPath(std::size_t n, const std::string& name) {
  Result<CoordinateFileSource> sample = LoadCoordinateFile(SampleCoordinateFilePath());
  EXPECT_TRUE(sample.ok());
  Result<Root> root = ReadCoordinateFile(sample->text, sample->name);
  EXPECT_TRUE(root.ok());
  std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f.precision(17);
  f << "{\"arrow_coordinates\": [";
  for (std::size_t i = 0; i < n && i < root->arrow_coordinates.size(); ++i)
    f << (i ? ", " : "") << "{\"x\": " << root->arrow_coordinates[i].x
      << ", \"z\": " << root->arrow_coordinates[i].z << "}";
  f << "], \"image_coordinates\": [], \"hotspotasset\": []}";
  return path;
}

// The shipped sample with every x and z multiplied by `factor`: the same walk on a smaller or larger field.
std::string ScaledSample(double factor) {
  std::ifstream sample(SampleCoordinateFilePath(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
  const std::regex coordinate("\"([xz])\": (-?[0-9.eE+-]+)");
  std::string scaled;
  auto from = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), coordinate), end; it != end; ++it) {
    scaled.append(from, (*it)[0].first);
    std::ostringstream value;
    value.precision(17);
    value << std::stod((*it)[2].str()) * factor;
    scaled += "\"" + (*it)[1].str() + "\": " + value.str();
    from = (*it)[0].second;
  }
  scaled.append(from, text.cend());
  std::ostringstream name;
  name << ::testing::TempDir() << "/coordinates-scaled-" << factor << ".json";
  std::ofstream(name.str(), std::ios::binary) << scaled;
  return name.str();
}

// The sample's path walked again with `entries` entries, evenly spaced along it (a denser file of the same
// walk), and no image items or hotspots.
std::string ResampledSample(std::size_t entries) {
  Result<CoordinateFileSource> sample = LoadCoordinateFile(SampleCoordinateFilePath());
  EXPECT_TRUE(sample.ok());
  const std::vector<CoordinateData>& path = sample->root->arrow_coordinates;
  std::vector<double> along{0.0};
  for (std::size_t i = 1; i < path.size(); ++i)
    along.push_back(along.back() + std::hypot(path[i].x - path[i - 1].x, path[i].z - path[i - 1].z));
  std::string name = ::testing::TempDir() + "/coordinates-resampled-" + std::to_string(entries) + ".json";
  std::ofstream f(name, std::ios::binary);
  f.precision(17);
  f << "{\"arrow_coordinates\": [";
  std::size_t segment = 1;
  for (std::size_t k = 0; k < entries; ++k) {
    const double at = along.back() * static_cast<double>(k) / static_cast<double>(entries - 1);
    while (segment + 1 < path.size() && along[segment] < at) ++segment;
    const double t = (at - along[segment - 1]) / (along[segment] - along[segment - 1]);
    const double x = path[segment - 1].x + (path[segment].x - path[segment - 1].x) * t;
    const double z = path[segment - 1].z + (path[segment].z - path[segment - 1].z) * t;
    f << (k ? ", " : "") << "{\"x\": " << x << ", \"z\": " << z << "}";
  }
  f << "], \"image_coordinates\": [], \"hotspotasset\": []}";
  return name;
}

// Any size of field walks to its end, and every path arrow the visitor passes is marked, the last ones
// too: the guide arrow comes to rest about two entries short of the last point, still inside the last path
// arrows, and marks those it stands in when it reaches the end. At ten times the sample's size the path is
// about 60 m long, as a file in metres of a real pitch would be (the guide arrow's steps grow with the path's,
// so its volume does too); at a tenth its volume spans several path arrows at once; a file sampled eight
// times as densely has 167 path arrows.
TEST_F(CoordinateRunTest, EverySizeOfFieldIsWalkedToTheEndWithEveryArrowMarked) {
  struct Case {
    const char* name;
    std::string file;
    int entries;
    int arrows;
  };
  const Case cases[] = {
      {"0.1x", ScaledSample(0.1), kSamplePathLength, kSamplePathArrows},
      {"1x", SampleCoordinateFilePath(), kSamplePathLength, kSamplePathArrows},
      {"3x", ScaledSample(3), kSamplePathLength, kSamplePathArrows},
      {"10x", ScaledSample(10), kSamplePathLength, kSamplePathArrows},
      {"1000 entries", ResampledSample(1000), 1000, 167},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o = CoordinateRun(300);
    o.coordinates = c.file;
    FieldLook last;
    o.onFrame = [&](World& world) { last = Look(world); };
    RunLog run = RunAndLog(o);
    EXPECT_EQ(run.code, 0) << run.All();
    EXPECT_GE(run.Find("[app] the walk is complete"), 0) << run.All();
    EXPECT_EQ(run.Count("[error]"), 0) << run.All();
    EXPECT_EQ(last.guideIndex, c.entries);
    EXPECT_EQ(last.pathArrows, c.arrows);
    EXPECT_EQ(last.markedArrows, c.arrows);
  }
}

// The walk is complete only on a field whose build ran to its end: a path too short for the guide arrow's
// start ends the build, and the run then ends at its bound with exit status 1, however close the visitor
// comes to the one point there is.
TEST_F(CoordinateRunTest, AFailedBuildIsNoCompletedWalk) {
  struct Case {
    std::size_t entries;
    int code;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 0}}) {
    SCOPED_TRACE(c.entries);
    RunOptions o = CoordinateRun(20);
    o.coordinates = SampleWithPath(c.entries, "coordinates-short-" + std::to_string(c.entries) + ".json");
    RunLog run = RunAndLog(o);
    EXPECT_EQ(run.code, c.code) << run.All();
    EXPECT_EQ(run.Find("[app] the walk is complete") >= 0, c.code == 0) << run.All();
    EXPECT_EQ(run.Find("[error] GuideArrow: the path has no entry") >= 0, c.code != 0) << run.All();
  }
}

TEST_F(CoordinateRunTest, AFileStartingWithAByteOrderMarkIsRead) {
  std::ifstream sample(SampleCoordinateFilePath(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  std::string path = ::testing::TempDir() + "/coordinates-bom.json";
  {
    std::ofstream f(path, std::ios::binary);
    f << "\xEF\xBB\xBF" << text;
  }
  Result<CoordinateFileSource> read = LoadCoordinateFile(path);
  ASSERT_TRUE(read.ok()) << read.error();
  Result<Root> root = ReadCoordinateFile(read->text, read->name);
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(root->arrow_coordinates.size(), static_cast<std::size_t>(kSamplePathLength));
  // And the program walks it like the sample itself.
  RunOptions o = CoordinateRun();
  o.coordinates = path;
  RunLog run = RunAndLog(o);
  EXPECT_EQ(run.code, 0) << run.All();
  EXPECT_GE(run.Find("[app] the walk is complete"), 0) << run.All();
  EXPECT_EQ(run.Count("[error]"), 0) << run.All();
}

int ExitCodeOf(const std::string& args) {
  std::string command = std::string(PITCHWALK_BINARY) + " " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CoordinateRunTest, CommandLine) {
  std::string bad = ::testing::TempDir() + "/coordinates-cli-bad.json";
  {
    std::ofstream f(bad);
    f << "{\"arrow_coordinates\": 3}";
  }
  EXPECT_EQ(ExitCodeOf("run --pipeline coordinates --seconds 60"), 0);
  EXPECT_EQ(
      ExitCodeOf("run --pipeline coordinates --coordinates " + SampleCoordinateFilePath() + " --seconds 60"),
      0);
  EXPECT_EQ(ExitCodeOf("run --pipeline coordinates --coordinates " + bad), 1);
  EXPECT_EQ(ExitCodeOf("run --pipeline coordinates --os ios --seconds 1"), 1);
  EXPECT_EQ(ExitCodeOf("run --pipeline coordinates 'pitchwalk://open?scene=kelo&match=m0'"), 2);
  EXPECT_EQ(ExitCodeOf("run --coordinates " + bad), 2);
  EXPECT_EQ(ExitCodeOf("run --pipeline elsewhere"), 2);
}

}  // namespace
}  // namespace pw::app
