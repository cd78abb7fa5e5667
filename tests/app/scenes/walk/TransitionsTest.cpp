// The screens, the overlay and the guide arrow through placements and resets at awkward moments, walked in
// the real experience scene and read back from the log and the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/session/Runner.h"
#include "entry/ARModelManager.h"
#include "platform/ar/ARAnchor.h"
#include "guidance/HotspotInfoUI.h"
#include "guidance/InstructionManager.h"
#include "platform/canvas/Canvas.h"
#include "platform/shell/Input.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "tests/support/RunLog.h"
#include "ui/ScaleButtonStateManager.h"
#include "ui/UIManager.h"

// GCC 12 warns that the optional link string of a RunOptions "may be used uninitialized" once the options
// hold a std::function; it is a known false positive of its inliner.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

using testing::RunAndLog;
using testing::RunLog;

double TimeOf(const RunLog& run, int line) {
  return std::stod(run.lines[static_cast<std::size_t>(line)].substr(1, 9));
}

std::string Script(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path) << text;
  return path;
}

RunOptions M0(double seconds) {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.seconds = seconds;
  o.timeline = true;
  return o;
}

// What the screens show at one moment.
struct Screens {
  Vec2 planeDetection{-1.0f};
  Vec2 scaleButtons{-1.0f};
  float overlay = -1.0f;
  bool anchored = false;
};

Screens Look(World& world) {
  Screens s;
  if (auto* ui = world.FindComponent<UIManager>()) {
    if (auto* p = ui->PlaneDetectionUI.Get()) s.planeDetection = p->anchoredPosition;
    if (auto* p = ui->ScaleButtonsPanel.Get()) s.scaleButtons = p->anchoredPosition;
  }
  if (auto* im = world.FindComponent<InstructionManager>())
    if (auto* g = im->InstructionUICanvasGroup.Get()) s.overlay = g->alpha;
  if (auto* model = world.FindComponent<ARModelManager>()) s.anchored = model->IsModelAnchored();
  return s;
}

// The visitor stands on the starting point a frame after the placement, before the overlay has shown: the
// overlay still goes once it has been readable for 2 s, and the flow hears that the instructions are done.
TEST(Transitions, TheOverlayGoesWhenTheVisitorAlreadyStandsOnTheStartingPoint) {
  RunOptions o = M0(20);
  double completedAt = -1.0;
  o.onFrame = [&](World& world) {
    auto* ui = world.FindComponent<UIManager>();
    if (ui && ui->isModelAnchored && completedAt < 0) completedAt = world.Time();
  };
  RunLog run = RunAndLog(o);
  int placed = run.Find("[info] OnModelAnchored");
  int starting = run.Find("OnTriggerEnter startingTrigger", placed);
  int shown = run.Find("ChangeInstructionUIVisibility True", placed);
  int hiding = run.Find("InstructionManager: hiding the instruction overlay", placed);
  ASSERT_GE(placed, 0) << run.All();
  ASSERT_GE(hiding, 0) << run.All();
  EXPECT_LT(starting, shown);  // the arrival came first
  // 0.6 s for the onboarding panel, 0.4 s for the fade-in, then the 2 s the overlay stays readable.
  EXPECT_NEAR(TimeOf(run, hiding) - TimeOf(run, placed), 3.0, 0.05);
  EXPECT_NEAR(completedAt, TimeOf(run, hiding), 0.02);
  EXPECT_EQ(run.Count("InstructionManager: hiding the instruction overlay"), 1);
}

// A reset while the placement's screens still change, and one while the guide arrow glides: the reset wins.
// Until the next placement the overlay stays hidden, the onboarding screen returns to its place and the
// size panel leaves; after it, no arrow is marked before the visitor has walked into the guide arrow.
TEST(Transitions, AResetStopsWhatThePlacementAndTheGuideArrowHadStarted) {
  for (double resetAt : {6.4, 14.0}) {
    SCOPED_TRACE("reset at " + std::to_string(resetAt));
    RunOptions o = M0(resetAt + 6);
    o.script = Script("reset.txt", std::to_string(resetAt) + " press reset\n");
    double placedAgainAt = -1.0;
    bool wasAnchored = false, resetSeen = false;
    Screens settled;  // the screens one frame before the next placement
    float overlayAfterFade = 0.0f;
    o.onFrame = [&](World& world) {
      Screens now = Look(world);
      if (wasAnchored && !now.anchored) resetSeen = true;
      if (resetSeen && now.anchored && placedAgainAt < 0) placedAgainAt = world.Time();
      if (resetSeen && placedAgainAt < 0) {
        settled = now;
        if (world.Time() > resetAt + 0.35) overlayAfterFade = std::max(overlayAfterFade, now.overlay);
      }
      wasAnchored = now.anchored;
    };
    RunLog run = RunAndLog(o);
    ASSERT_TRUE(resetSeen) << run.All();
    ASSERT_GT(placedAgainAt, resetAt + 1.05)
        << "the visitor placed the field again before the reset had settled";
    EXPECT_EQ(overlayAfterFade, 0.0f);
    EXPECT_EQ(settled.planeDetection, UIManager::kShown);
    EXPECT_EQ(settled.scaleButtons, UIManager::kScaleButtonsHidden);

    int reset = run.Find("HotspotInfoUI OnRestartAr");
    int placedAgain = run.Find("[info] OnModelAnchored", reset);
    ASSERT_GE(placedAgain, 0) << run.All();
    int shownBetween = run.Find("ChangeInstructionUIVisibility True", reset);
    EXPECT_TRUE(shownBetween < 0 || shownBetween > placedAgain) << run.All();
    int guide = run.Find("OnTriggerEnter guide", placedAgain);
    int marked = run.Find("SetMarked", reset);
    ASSERT_GE(guide, 0) << run.All();
    EXPECT_GT(marked, guide) << run.All();
  }
}

// The field placed again before a reset's screens have settled (while the size panel leaves, and while the
// onboarding screen slides back): the placement wins and every panel ends where the experience puts it.
TEST(Transitions, APlacementDuringAResetLeavesEveryPanelInPlace) {
  for (double delay : {0.3, 0.65}) {
    SCOPED_TRACE("placed " + std::to_string(delay) + " s after the reset");
    RunOptions o = M0(19);
    o.script = Script("reset-place.txt", "14 press reset\n");
    bool tapped = false;
    double tappedAt = -1.0;
    Screens later;
    o.onFrame = [&](World& world) {
      if (!tapped && world.Time() >= 14.0 + delay) {
        SceneObject* indicator = world.FindWithTag("taphere");
        Camera* camera = world.MainCamera();
        if (!indicator || !camera) return;
        Vec3 screen = camera->WorldToScreenPoint(indicator->Position());
        world.GetInput().TouchDown(0, Vec2(screen.x, screen.y));
        world.GetInput().TouchUp(0);
        tapped = true;
        tappedAt = world.Time();
      }
      if (tapped && world.Time() > tappedAt + 1.4) later = Look(world);
    };
    RunLog run = RunAndLog(o);
    ASSERT_TRUE(tapped);
    ASSERT_LT(tappedAt, 14.05 + delay);
    int placedAgain = run.Find("[info] OnModelAnchored", run.Find("HotspotInfoUI OnRestartAr"));
    ASSERT_GE(placedAgain, 0) << run.All();
    EXPECT_LT(TimeOf(run, placedAgain), 14.1 + delay) << run.All();
    EXPECT_TRUE(later.anchored);
    EXPECT_EQ(later.planeDetection, UIManager::kPlaneDetectionHidden);
    EXPECT_EQ(later.scaleButtons, UIManager::kShown);
  }
}

// A reset while the visitor stands in a hotspot: hiding the field takes the hotspot's volume away, which is
// no step of the visitor's: no hotspot event and no starting notification come of it, so nothing depends on
// the order in which the reset's listeners run, and the panel and the flow end as a reset leaves them.
TEST(Transitions, AResetWhileStandingInAHotspotSendsNoHotspotEvent) {
  RunOptions o = M0(12);
  o.script = Script("reset-in-hotspot.txt", "9 press reset\n");
  bool checked = false;
  o.onFrame = [&](World& world) {
    if (checked || world.Time() < 9.5) return;
    checked = true;
    auto* ui = world.FindComponent<UIManager>();
    auto* panel = world.FindComponent<HotspotInfoUI>();
    auto* overlay = world.FindComponent<InstructionManager>();
    ASSERT_TRUE(ui && panel && overlay);
    EXPECT_FALSE(ui->isModelAnchored);
    EXPECT_FALSE(panel->_currentTitle.has_value());
    EXPECT_EQ(overlay->_instructionUIState, InstructionManager::InstructionUIState::hidden);
  };
  RunLog run = RunAndLog(o);
  ASSERT_TRUE(checked);
  int entered = run.Find("OnTriggerEnter Hotspot");
  ASSERT_GE(entered, 0);
  ASSERT_LT(TimeOf(run, entered), 9.0) << "the visitor should stand in the first hotspot at the reset";
  int reset = run.Find("HotspotInfoUI OnRestartAr");
  int left = run.Find("Player: OnTriggerExit Hotspot", entered);
  ASSERT_GE(left, 0) << run.All();
  EXPECT_EQ(TimeOf(run, left), TimeOf(run, reset));
  EXPECT_EQ(run.Find("OnHotSpotEvent Show False", entered), -1) << run.All();
  EXPECT_EQ(run.Count("[error]"), 0) << run.All();
}

// The size buttons on screens from 4:3 to 21:9: before the placement (where a wide screen shows part of the
// size panel's hidden place) and while the panel slides out after a reset, no point of the screen presses
// them; once the panel stands in place every panel lies within the screen and a press works. Whenever the
// size buttons show, the selected one says the field's real scale.
TEST(Transitions, TheSizeButtonsTakeTapsOnlyInPlaceOnEveryScreenShape) {
  for (Vec2 screen : {Vec2{1440, 1080}, Vec2{1728, 1080}, Vec2{1920, 1080}, Vec2{2340, 1080},
                      Vec2{2400, 1080}, Vec2{2520, 1080}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(screen.x)) + "x" +
                 std::to_string(static_cast<int>(screen.y)));
    RunOptions o = M0(12);
    // A press on half while the panel leaves after the reset; then one once it is back in place.
    o.script = Script("sizes.txt", "8 press reset\n8.05 press half\n11 press half\n");
    int pressableAway = 0, outside = 0, inPlaceFrames = 0, wrongPicture = 0;
    o.onFrame = [&](World& world) {
      world.SetScreenSize(screen);
      auto* ui = world.FindComponent<UIManager>();
      auto* model = world.FindComponent<ARModelManager>();
      auto* pictures = world.FindComponent<ScaleButtonStateManager>();
      RectPanel* sizes = ui ? ui->ScaleButtonsPanel.Get() : nullptr;
      if (!sizes || !model || !pictures) return;
      const bool inPlace = model->IsModelAnchored() && sizes->anchoredPosition == UIManager::kShown;
      for (Button* b : world.FindComponents<Button>()) {
        if (b->Object().Name() != "Half" && b->Object().Name() != "Full") continue;
        const Rect r = b->Object().GetComponent<RectPanel>()->ScreenRect();
        const float x0 = std::max(r.x, 0.0f), x1 = std::min(r.x + r.width, screen.x);
        const float y0 = std::max(r.y, 0.0f), y1 = std::min(r.y + r.height, screen.y);
        if (!inPlace && x0 < x1 && y0 < y1)
          pressableAway += ButtonAt(world, {(x0 + x1) / 2, (y0 + y1) / 2}) == b;
      }
      if (inPlace) {
        ++inPlaceFrames;
        for (RectPanel* p : world.FindComponents<RectPanel>()) {
          if (!CanvasOf(p->Object()) || !p->Object().ActiveInHierarchy() ||
              EffectiveAlpha(p->Object()) <= 0.01f)
            continue;
          const Rect r = p->ScreenRect();
          outside += r.x < -0.5f || r.y < -0.5f || r.x + r.width > screen.x + 0.5f ||
                     r.y + r.height > screen.y + 0.5f;
        }
        const float scale = model->_currentAnchor->Object().LocalScale().x;
        const bool fullSelected = pictures->_fullSizeButton->sprite == pictures->_fullSizeSelected;
        const bool halfSelected = pictures->_halfSizeButton->sprite == pictures->_halfSizeSelected;
        wrongPicture += fullSelected != (scale == 1.0f) || halfSelected != (scale == 0.5f);
      }
    };
    RunLog run = RunAndLog(o);
    EXPECT_EQ(pressableAway, 0)
        << "frames in which a point of the screen pressed a size button away from its place";
    EXPECT_GT(inPlaceFrames, 0);
    EXPECT_EQ(outside, 0) << "panels beyond the screen's edge";
    EXPECT_EQ(wrongPicture, 0) << "frames in which the selected size is not the field's";
    // Only the press on the panel in place took effect.
    EXPECT_EQ(run.Count("OnSCaleButtonClicked scaleFactor"), 1) << run.All();
    int press = run.Find("OnSCaleButtonClicked scaleFactor 0.5");
    ASSERT_GE(press, 0) << run.All();
    EXPECT_GT(TimeOf(run, press), 10.9);
  }
}

}  // namespace
}  // namespace pw::app
