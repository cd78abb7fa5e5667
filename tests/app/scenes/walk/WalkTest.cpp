// The sample matches walked headless by the visitor, end to end, read back from the log.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/session/Runner.h"
#include "channels/ChannelCheck.h"
#include "channels/HotspotEventManager.h"
#include "coordinates/FieldEventManager.h"
#include "entry/ARModelManager.h"
#include "entry/FieldManager.h"
#include "guidance/AudioManager.h"
#include "guidance/InstructionManager.h"
#include "loaders/ArrowAssetManager.h"
#include "markers/ArrowRenderer.h"
#include "markers/FinalCardRenderer.h"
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

using testing::ExpectInOrder;
using testing::RunAndLog;
using testing::RunLog;

// Every walk ends with every channel empty again: the shared fixture checks it once the test is over.
class Walk : public testing::ChannelsFixture {};

TEST_F(Walk, SampleMatchM0IsWalkedToItsFinalCard) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.seconds = 300;
  o.timeline = true;
  RunLog run = RunAndLog(o);
  ASSERT_EQ(run.code, 0) << run.All();
  ExpectInOrder(run, {"[info] scene kelo match m0", "[app] scene loaded: Kelo",
                      "LoadArrowsNew download status Succeeded", "onArrowsLoaded 50", "[info] touched ",
                      "[info] hitObject tagtaphere", "[info] OnModelAnchored", "[info] HideOnboardUI",
                      "[info] MoveUnderCamera", "[info]  ChangeInstructionUIVisibility True",
                      "[info] moveArrowSmoothlyCompleted ", "[info] SetMarked",
                      "[info] HotspotInfoUI: OnHotSpotEvent Show True",
                      "[info] HandleFinalCardVisibility True", "[app] the walk is complete"});
  for (const char* loaded : {"HotspotAssetsManager: OnLoadingCompleted status List<HotspotData>(4)",
                             "LoadDistanceLabels statusm0distance (DistancesData)", "[info] LoadFinalCard",
                             "[info]  ChangeInstructionUIVisibility False"})
    EXPECT_GE(run.Find(loaded), 0) << loaded;
  EXPECT_EQ(run.Count("[error]"), 0) << run.All();
  // Four hotspots were heard, each to the end of its narration: the visitor stood until it was over before
  // walking into the guide arrow again.
  EXPECT_EQ(run.Count("HotspotInfoUI: OnHotSpotEvent Show True"), 4);
  auto timeOf = [&](int line) { return std::stod(run.lines[static_cast<std::size_t>(line)].substr(1, 9)); };
  for (int at = run.Find("OnHotSpotEvent Show True"); at >= 0;
       at = run.Find("OnHotSpotEvent Show True", at + 1)) {
    int next = run.Find("Player: OnTriggerEnter guide", at);
    if (next >= 0) {
      EXPECT_GE(timeOf(next) - timeOf(at), 3.0) << run.lines[static_cast<std::size_t>(at)];
    }
  }
}

// The visitor stands on the starting point from the placement on, before the instruction overlay has shown:
// the overlay still stays readable (fully shown) for 2 s before that arrival dismisses it, in both matches.
TEST_F(Walk, TheInstructionOverlayStaysReadableWhenTheVisitorAlreadyStandsOnTheStart) {
  for (const char* match : {"m0", "m12"}) {
    SCOPED_TRACE(match);
    RunOptions o;
    o.link = std::string("pitchwalk://open?scene=kelo&match=") + match;
    o.seconds = 300;
    o.timeline = true;
    int fullFrames = 0;
    o.onFrame = [&](World& world) {
      auto* overlay = world.FindComponent<InstructionManager>();
      CanvasGroup* group = overlay ? overlay->InstructionUICanvasGroup.Get() : nullptr;
      fullFrames += group && group->alpha >= 0.999f;
    };
    RunLog run = RunAndLog(o);
    ASSERT_EQ(run.code, 0) << run.All();
    EXPECT_GE(fullFrames, 120);  // 2 s at 60 frames a second
    EXPECT_LE(fullFrames, 125);
    ExpectInOrder(run, {"[info] OnModelAnchored", "Player: OnTriggerEnter startingTrigger",
                        "ChangeInstructionUIVisibility True",
                        "InstructionManager: hiding the instruction overlay", "[app] the walk is complete"});
  }
}

TEST_F(Walk, TheSameRunTwiceGivesTheSameLog) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.seconds = 300;
  o.timeline = true;
  RunLog first = RunAndLog(o);
  RunLog second = RunAndLog(o);
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.lines, second.lines);
}

TEST_F(Walk, SecondMatchFromItsLink) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m12";
  o.seconds = 300;
  RunLog run = RunAndLog(o);
  ASSERT_EQ(run.code, 0) << run.All();
  EXPECT_GE(run.Find("onArrowsLoaded 45"), 0);
  EXPECT_GE(run.Find("HandleFinalCardVisibility True"), 0);
}

TEST_F(Walk, ResetMidWalkThenASecondPlacementAndBothSizes) {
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
                      "OnSCaleButtonClicked scaleFactor 1", "scale 1 y 1 z1",
                      "HandleFinalCardVisibility True", "[app] the walk is complete"});
  EXPECT_EQ(run.Count("HotspotInfoUI OnRestartAr"), 1);
  EXPECT_EQ(run.Count("[info] OnModelAnchored"), 2);
  EXPECT_EQ(run.Count("[error]"), 0) << run.All();
}

TEST_F(Walk, TimeBoundEndsWithWhereTheWalkStopped) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.seconds = 8;
  RunLog run = RunAndLog(o);
  EXPECT_EQ(run.code, 1);
  EXPECT_GE(run.Find("[app] the walk did not finish in 8 s: the visitor is"), 0) << run.All();
}

TEST_F(Walk, AMatchWithoutContentStaysAtTheIntro) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=nosuch";
  o.seconds = 5;
  RunLog run = RunAndLog(o);
  EXPECT_EQ(run.code, 1);
  EXPECT_GE(run.Find("[error] Arrows loading error no asset carries the key nosucharrow"), 0) << run.All();
  EXPECT_EQ(run.Find("OnModelAnchored"), -1);
}

}  // namespace
}  // namespace pw::app
