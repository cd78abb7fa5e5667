// The sample matches walked headless by the visitor, end to end, read back from the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/Runner.h"
#include "content/ArrowAssetManager.h"
#include "coordinates/FieldEventManager.h"
#include "entry/ARModelManager.h"
#include "entry/FieldManager.h"
#include "guidance/AudioManager.h"
#include "guidance/HotspotEventManager.h"
#include "guidance/InstructionManager.h"
#include "markers/ArrowRenderer.h"
#include "markers/FinalCardRenderer.h"
#include "platform/assets/Sha256.h"
#include "platform/media/Drawable.h"
#include "platform/scene/World.h"
#include "tests/support/RunLog.h"
#include "ui/UIManager.h"

// GCC 12 warns that the optional link string of a RunOptions "may be used uninitialized" once the options
// hold a std::function; it is a known false positive of its inliner.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

using testing::ExpectInOrder;
using testing::RunAndLog;
using testing::RunLog;

void ExpectChannelsEmpty() {
  EXPECT_TRUE(UIManager::RestartAR.Empty());
  EXPECT_TRUE(UIManager::OnOnboardUIHidden.Empty());
  EXPECT_TRUE(UIEventsManager::OnScaleClicked.Empty());
  EXPECT_TRUE(ARModelManager::onModelAnchored.Empty());
  EXPECT_TRUE(InstructionManager::OnInstructionUICompleted.Empty());
  EXPECT_TRUE(HotspotEventManager::OnHotspotReached.Empty());
  EXPECT_TRUE(AudioManager::PlayAudioEvent.Empty());
  EXPECT_TRUE(FieldEventManager::AddHotspots.Empty());
  EXPECT_FALSE(FinalCardEventManager::Instance);
}

TEST(Walk, SampleMatchM0IsWalkedToItsFinalCard) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.seconds = 300;
  o.timeline = true;
  RunLog run = RunAndLog(o);
  ASSERT_EQ(run.code, 0) << run.All();
  ExpectInOrder(run, {"[info] scene kelo match m0", "[app] scene loaded: Kelo", "LoadArrowsNew download status Succeeded",
                      "onArrowsLoaded 50", "[info] touched ", "[info] hitObject tagtaphere", "[info] OnModelAnchored",
                      "[info] HideOnboardUI", "[info] MoveUnderCamera", "[info]  ChangeInstructionUIVisibility True",
                      "[info] moveArrowSmoothlyCompleted ", "[info] SetMarked",
                      "[info] HotspotInfoUI: OnHotSpotEvent Show True", "[info] HandleFinalCardVisibility True",
                      "[app] the walk is complete"});
  for (const char* loaded : {"HotspotAssetsManager: OnLoadingCompleted status List<HotspotData>(4)",
                             "LoadDistanceLabels statusm0distance (DistancesData)", "[info] LoadFinalCard",
                             "[info]  ChangeInstructionUIVisibility False"})
    EXPECT_GE(run.Find(loaded), 0) << loaded;
  EXPECT_EQ(run.Count("[error]"), 0) << run.All();
  // Four hotspots were heard, each to the end of its narration: the visitor stood until it was over before
  // walking into the guide arrow again.
  EXPECT_EQ(run.Count("HotspotInfoUI: OnHotSpotEvent Show True"), 4);
  auto timeOf = [&](int line) { return std::stod(run.lines[static_cast<std::size_t>(line)].substr(1, 9)); };
  for (int at = run.Find("OnHotSpotEvent Show True"); at >= 0; at = run.Find("OnHotSpotEvent Show True", at + 1)) {
    int next = run.Find("Player: OnTriggerEnter guide", at);
    if (next >= 0) {
      EXPECT_GE(timeOf(next) - timeOf(at), 3.0) << run.lines[static_cast<std::size_t>(at)];
    }
  }
  ExpectChannelsEmpty();
}

TEST(Walk, TheSameRunTwiceGivesTheSameLog) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.seconds = 300;
  o.timeline = true;
  RunLog first = RunAndLog(o);
  RunLog second = RunAndLog(o);
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.lines, second.lines);
}

TEST(Walk, SecondMatchFromItsLink) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m12";
  o.seconds = 300;
  RunLog run = RunAndLog(o);
  ASSERT_EQ(run.code, 0) << run.All();
  EXPECT_GE(run.Find("onArrowsLoaded 45"), 0);
  EXPECT_GE(run.Find("HandleFinalCardVisibility True"), 0);
  ExpectChannelsEmpty();
}

TEST(Walk, ResetMidWalkThenASecondPlacementAndBothSizes) {
  std::string script = ::testing::TempDir() + "/walk-script.txt";
  {
    std::ofstream f(script);
    f << "# reset in mid-walk, place again, then half size and back to full size\n"
         "14 press reset\n"
         "24 press half\n"
         "30 press full\n";
  }
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.seconds = 400;
  o.script = script;
  o.timeline = true;
  // Just after the reset: the field is hidden and unparented, and every drawn arrow is unmarked again.
  bool checkedAfterReset = false;
  int placementsSeen = 0;
  bool wasAnchored = false;
  o.onFrame = [&](World& world) {
    auto* model = world.FindComponent<ARModelManager>();
    if (!model) return;
    if (model->IsModelAnchored() && !wasAnchored) ++placementsSeen;
    if (wasAnchored && !model->IsModelAnchored() && !checkedAfterReset) {
      checkedAfterReset = true;
      FieldManager* fieldManager = model->_fieldManager.Get();
      ASSERT_NE(fieldManager, nullptr);
      SceneObject* field = fieldManager->_field.Get();
      EXPECT_FALSE(field->ActiveSelf());
      EXPECT_EQ(field->Parent(), nullptr);
      EXPECT_EQ(field->LocalScale(), Vec3(1.0f));
      auto* arrows = world.FindComponent<ArrowAssetManager>(true);
      ASSERT_NE(arrows, nullptr);
      int drawn = 0;
      for (auto& marker : arrows->populatedArrows) {
        ArrowRenderer* r = marker.Get();
        if (!r || !r->isVisibleArrow) continue;
        ++drawn;
        auto* d = r->Object().Child(0)->GetComponent<Drawable>();
        EXPECT_EQ(d->CurrentMaterial()->GetColor(), kArrowUnmarkedColor);
      }
      EXPECT_GT(drawn, 5);
      // Nothing is subscribed twice: one reset reaches each restart listener once.
      EXPECT_EQ(UIManager::RestartAR.Count(), 7u);
    }
    wasAnchored = model->IsModelAnchored();
  };
  RunLog run = RunAndLog(o);
  ASSERT_EQ(run.code, 0) << run.All();
  EXPECT_TRUE(checkedAfterReset);
  EXPECT_EQ(placementsSeen, 2);
  ExpectInOrder(run, {"[info] OnModelAnchored", "[info] HotspotInfoUI OnRestartAr", "[info] OnModelAnchored",
                      "OnSCaleButtonClicked scaleFactor 0.5", "scale 0.5 y 0.5 z0.5",
                      "OnSCaleButtonClicked scaleFactor 1", "scale 1 y 1 z1", "HandleFinalCardVisibility True",
                      "[app] the walk is complete"});
  EXPECT_EQ(run.Count("HotspotInfoUI OnRestartAr"), 1);
  EXPECT_EQ(run.Count("[info] OnModelAnchored"), 2);
  EXPECT_EQ(run.Count("[error]"), 0) << run.All();
  ExpectChannelsEmpty();
}

TEST(Walk, TimeBoundEndsWithWhereTheWalkStopped) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.seconds = 8;
  RunLog run = RunAndLog(o);
  EXPECT_EQ(run.code, 1);
  EXPECT_GE(run.Find("[app] the walk did not finish in 8 s: the visitor is"), 0) << run.All();
}

TEST(Walk, AMatchWithoutContentStaysAtTheIntro) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=nosuch";
  o.seconds = 5;
  RunLog run = RunAndLog(o);
  EXPECT_EQ(run.code, 1);
  EXPECT_GE(run.Find("[error] Arrows loading error no asset carries the key nosucharrow"), 0) << run.All();
  EXPECT_EQ(run.Find("OnModelAnchored"), -1);
  ExpectChannelsEmpty();
}

using Edit = std::function<void(std::string&)>;

// An edit that replaces every `from` by `to`.
Edit Replace(std::string from, std::string to) {
  return [from, to](std::string& text) {
    std::size_t edits = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
      ++edits;
    }
    EXPECT_GT(edits, 0u) << from;
  };
}

// A copy of the shipped content root with the file `file` edited. With `updateCatalog`, the file's catalog
// line takes its new size and digest, so that the file reads as edited.
std::string EditedContent(const std::string& name, const std::string& file, const Edit& edit,
                          bool updateCatalog) {
  namespace fs = std::filesystem;
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const fs::path root = fs::path(::testing::TempDir()) / ("content-" + name);
  fs::remove_all(root);
  fs::copy(fs::path(PW_DATA_DIR) / "content", root, fs::copy_options::recursive);
  std::string text = read(root / file);
  edit(text);
  std::ofstream(root / file, std::ios::binary | std::ios::trunc) << text;
  if (updateCatalog) {
    std::string catalog = read(root / "catalog.json");
    const std::size_t line = catalog.find("\"path\": \"" + file + "\"");
    const std::size_t size = catalog.find("\"size\": ", line) + 8;
    catalog.replace(size, catalog.find(',', size) - size, std::to_string(text.size()));
    const std::size_t digest = catalog.find("\"sha256\": \"", line) + 11;
    catalog.replace(digest, 64, Sha256Hex(text));
    std::ofstream(root / "catalog.json", std::ios::binary | std::ios::trunc) << catalog;
  }
  return root.string();
}

// Content a load of the readiness gate fails on keeps the match at its intro screen, and one error line of
// the program says which kind, under which keys, and why, so that a person can tell why the match does not
// start. The loaders' own lines stay.
TEST(Walk, AGateLoadThatFailsSaysWhyTheMatchCannotStart) {
  struct Case {
    const char* name;
    const char* file;
    Edit edit;
    bool updateCatalog;
    const char* line;  // the program's line, up to its reason
    const char* why;   // a part of the reason
  } cases[] = {
      {"no-players", "catalog.json",
       Replace(R"("labels": ["player", "m0"])", R"("labels": ["player", "m0-old"])"), false,
       "[error] the match m0 cannot start: its players (keys [player, m0]) did not load: ",
       "no asset carries the keys [player, m0]"},
      {"no-hotspots", "catalog.json",
       Replace(R"("labels": ["hotspot", "m0"])", R"("labels": ["hotspot", "m0-old"])"), false,
       "[error] the match m0 cannot start: its hotspots (keys [hotspot, m0]) did not load: ",
       "no asset carries the keys [hotspot, m0]"},
      {"hotspot-without-its-clip", "catalog.json",
       Replace(R"(["m0/hotspot-2.png", "m0/hotspot-2.ogg"])", R"(["m0/hotspot-2.png"])"), false,
       "[error] the match m0 cannot start: its hotspots (keys [hotspot, m0]) did not load: ", "m0/hotspot/2"},
      {"damaged-player", "m0/player-3.json", Replace("\"x\"", "\"xx\""), false,
       "[error] the match m0 cannot start: its players (keys [player, m0]) did not load: ",
       "m0/player-3.json"},
      {"no-distances", "catalog.json", Replace(R"("key": "m0distance")", R"("key": "m0distances")"), false,
       "[error] the match m0 cannot start: its distance labels (key m0distance) did not load: ",
       "no asset carries the key m0distance"},
      // A path that loads but is too short for the starting trigger on its third point.
      {"short-path", "m0/arrows.json",
       [](std::string& text) {
         const std::size_t third = text.find("{\"x\"", text.find("{\"x\"", text.find("{\"x\"") + 1) + 1);
         ASSERT_NE(third, std::string::npos);
         text = text.substr(0, text.rfind(',', third)) + "]}";
       },
       true, "[error] the match m0 cannot start: its arrow path (key m0arrow) did not load: ",
       "the path has 2 points; at least 3 are needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o;
    o.link = "pitchwalk://open?scene=kelo&match=m0";
    o.content = EditedContent(c.name, c.file, c.edit, c.updateCatalog);
    o.seconds = 5;
    RunLog run = RunAndLog(o);
    EXPECT_EQ(run.code, 1);
    const int line = run.Find(c.line);
    ASSERT_GE(line, 0) << run.All();
    EXPECT_NE(run.lines[static_cast<std::size_t>(line)].find(c.why), std::string::npos) << run.lines[line];
    EXPECT_EQ(run.Count("cannot start"), 1) << run.All();
    EXPECT_EQ(run.Find("OnModelAnchored"), -1);
    EXPECT_GE(run.Find("the visitor is still looking for the placement indicator"), 0) << run.All();
  }
  ExpectChannelsEmpty();
}

}  // namespace
}  // namespace pw::app
