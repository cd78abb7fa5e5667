// The placed field's anchor lost mid-walk on the simulated device, in the real experience scene: the field
// leaves the view and the visitor is asked to point at the floor; the anchor comes back in time and the field
// with it, where it stood, or it does not and the placement is reset, and a new tap places the field again.
// Either way the walk goes on to the final card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "app/scenes/ExperienceProbes.h"
#include "app/session/Runner.h"
#include "entry/ARModelManager.h"
#include "entry/FieldManager.h"
#include "guidance/GuideArrowManager.h"
#include "guidance/HotspotInfoUI.h"
#include "guidance/InstructionManager.h"
#include "loaders/FinalCardAssetManager.h"
#include "markers/ArrowRenderer.h"
#include "platform/canvas/Canvas.h"
#include "platform/media/Drawable.h"
#include "platform/render/SceneSnapshot.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/sim/SimDevice.h"
#include "tests/support/RunLog.h"

// GCC 12 warns that the optional link string of a RunOptions "may be used uninitialized" once the options
// hold a std::function; it is a known false positive of its inliner.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

using testing::ExpectInOrder;
using testing::RunAndLog;
using testing::RunLog;

TEST(TrackingLoss, TheFieldWaitsForItsAnchorOrThePlacementResets) {
  struct Case {
    const char* name;
    const char* script;
    bool restored;
  };
  const std::string lost =
      "ARModelManager: tracking of the field's anchor is lost; the field is hidden until it returns";
  const Case cases[] = {
      {"back within the time", "12 lose-anchor\n14 restore-anchor\n", true},
      {"never back", "12 lose-anchor\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = ::testing::TempDir() + "/tracking-loss.txt";
    std::ofstream(path) << c.script;
    RunOptions o;
    o.link = "pitchwalk://open?scene=kelo&match=m0";
    o.seconds = 90;
    o.timeline = true;
    o.script = path;

    Vec3 positionBefore{0.0f}, positionAfter{0.0f};
    Quat rotationBefore = IdentityQuat(), rotationAfter = IdentityQuat();
    bool returned = false;
    int lostFrames = 0, lostFramesShown = 0;
    int messageFrames = 0;  // lost frames with the message up and no placement indicator
    int messageAfterwards = 0;
    o.onFrame = [&](World& world) {
      auto* model = world.FindComponent<ARModelManager>();
      auto* fields = world.FindComponent<FieldManager>();
      SceneObject* field = fields ? fields->_field.Get() : nullptr;
      SceneObject* message = model ? model->_trackingLostMessage.Get() : nullptr;
      if (!model || !field || !message) return;
      double t = world.Time();
      if (t < 11.99) {
        positionBefore = field->Position();
        rotationBefore = field->Rotation();
      } else if (model->IsTrackingLost()) {
        ++lostFrames;
        lostFramesShown += field->ActiveInHierarchy();
        messageFrames += message->ActiveInHierarchy() && !world.FindWithTag("taphere");
      } else {
        messageAfterwards += message->ActiveSelf();
        if (!returned && model->IsModelAnchored() && t > 14.0) {
          returned = true;
          positionAfter = field->Position();
          rotationAfter = field->Rotation();
        }
      }
    };
    RunLog run = RunAndLog(o);
    ASSERT_EQ(run.code, 0) << run.All();
    // 2 s or 4 s of loss, at 60 frames a second.
    EXPECT_NEAR(lostFrames, c.restored ? 120 : 240, 2);
    EXPECT_EQ(lostFramesShown, 0);
    EXPECT_EQ(messageFrames, lostFrames);
    EXPECT_EQ(messageAfterwards, 0);
    ASSERT_TRUE(returned);
    if (c.restored) {
      EXPECT_NEAR(glm::distance(positionAfter, positionBefore), 0.0f, 1e-5f);
      EXPECT_NEAR(std::fabs(glm::dot(rotationAfter, rotationBefore)), 1.0f, 1e-6f);
      EXPECT_EQ(run.Count("[info] OnModelAnchored"), 1);
      EXPECT_EQ(run.Count("the placement is reset"), 0);
      ExpectInOrder(run,
                    {"[info] OnModelAnchored", "is no longer tracked", lost, "is tracked again",
                     "ARModelManager: tracking of the field's anchor is back; the field stands where it was",
                     "Player: OnTriggerEnter final", "the walk is complete"});
    } else {
      EXPECT_EQ(run.Count("[info] OnModelAnchored"), 2);
      ExpectInOrder(run, {"[info] OnModelAnchored", lost,
                          "ARModelManager: tracking did not return within 4 s; the placement is reset",
                          "HotspotInfoUI OnRestartAr", "hitObject tagtaphere", "[info] OnModelAnchored",
                          "MoveUnderCamera", "Player: OnTriggerEnter final", "the walk is complete"});
    }
  }
}

// The tracking message is drawn over the instruction overlay, the info panel and the final card, each read from
// the frame the renderer draws (nothing drawn after the message overlaps it), and the panels beneath it take
// no taps: the play button tapped while it shows leaves the narration playing.
TEST(TrackingLoss, TheMessageIsOverEveryPanelAndThePanelsBeneathTakeNoTaps) {
  std::string path = ::testing::TempDir() + "/tracking-message.txt";
  std::ofstream(path) << "6.55 lose-anchor\n8 restore-anchor\n";  // while the overlay fades in
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.seconds = 90;
  o.script = path;
  const std::string text = "Tracking lost — point at the floor";
  int overOverlay = 0, overPanel = 0, overCard = 0, covered = 0;
  // Later losses: one second into the first narration (with a tap on play), and as the final card shows.
  double narrationLostAt = -1.0, cardLostAt = -1.0, tappedAt = -1.0;
  bool playingAfterTap = false;
  o.onFrame = [&](World& world) {
    auto* model = world.FindComponent<ARModelManager>();
    auto* device = dynamic_cast<sim::SimDevice*>(world.GetService<ARSessionService>());
    SceneObject* message = model ? model->_trackingLostMessage.Get() : nullptr;
    if (!message || !device) return;
    auto shown = [](const CanvasGroup* g) { return g && g->alpha > 0.01f; };
    auto* overlay = world.FindComponent<InstructionManager>();
    auto* panel = world.FindComponent<HotspotInfoUI>();
    auto* cards = world.FindComponent<FinalCardAssetManager>();
    CanvasGroup* card = cards && cards->Card() ? cards->Card()->_canvasGroup.Get() : nullptr;
    const double t = world.Time();
    if (narrationLostAt < 0.0 && t > 8.5 && NarrationPlaying(world)) narrationLostAt = t + 1.0;
    if (narrationLostAt > 0.0 && std::fabs(t - narrationLostAt) < 1e-3) device->LoseAnchors();
    if (narrationLostAt > 0.0 && tappedAt < 0.0 && t > narrationLostAt + 0.25) {
      tappedAt = t;
      world.GetInput().TouchDown(0, *ButtonPoint(world, "play"));
      world.GetInput().TouchUp(0);
    }
    if (tappedAt > 0.0 && std::fabs(t - (tappedAt + 0.1)) < 1e-3) playingAfterTap = NarrationPlaying(world);
    if (narrationLostAt > 0.0 && std::fabs(t - (narrationLostAt + 1.0)) < 1e-3) device->RestoreAnchors();
    if (cardLostAt < 0.0 && card && card->alpha > 0.3f) {
      cardLostAt = t;
      device->LoseAnchors();
    }
    if (cardLostAt > 0.0 && std::fabs(t - (cardLostAt + 0.75)) < 1e-3) device->RestoreAnchors();

    if (!message->ActiveInHierarchy()) return;
    overOverlay += shown(overlay ? overlay->InstructionUICanvasGroup.Get() : nullptr);
    overPanel += shown(panel ? panel->_cgHotspotInfo.Get() : nullptr);
    overCard += shown(card);
    snapshot::Snapshot frame;  // within the frame: its pictures must not outlive the world's resources
    snapshot::ReadWorld(world, {1280, 720}, frame);
    auto at = std::find_if(frame.overlay.begin(), frame.overlay.end(),
                           [&](const snapshot::Overlay& e) { return e.isText && e.text.text == text; });
    ASSERT_NE(at, frame.overlay.end());
    const glm::vec2 lo = at->text.position, hi = at->text.position + at->text.size;
    for (auto later = at + 1; later != frame.overlay.end(); ++later) {
      const glm::vec2 p = later->isText ? later->text.position : later->rect.position;
      const glm::vec2 q = p + (later->isText ? later->text.size : later->rect.size);
      covered += p.x < hi.x && q.x > lo.x && p.y < hi.y && q.y > lo.y;
    }
  };
  RunLog run = RunAndLog(o);
  ASSERT_EQ(run.code, 0) << run.All();
  EXPECT_GT(overOverlay, 0);
  EXPECT_GT(overPanel, 0);
  EXPECT_GT(overCard, 0);
  EXPECT_EQ(covered, 0) << "drawn over the tracking message, in frames of its showing";
  ASSERT_GT(tappedAt, 0.0);
  EXPECT_TRUE(playingAfterTap) << "the play button beneath the message paused the narration";
}

// A loss while the guide arrow glides through a stage: the stage holds where it stands while the field is
// hidden and goes on once it shows again, so every drawn marker the arrow passes is marked by the end of the
// walk, long losses and short ones alike.
TEST(TrackingLoss, ALossDuringAGlideLeavesNoPassedArrowUnmarked) {
  struct Case {
    double lose, restore;
  };
  for (const Case c : {Case{6.2, 7.0}, Case{6.2, 6.4}, Case{7.9, 8.1}, Case{13.0, 13.2}}) {
    SCOPED_TRACE(::testing::Message() << c.lose << " to " << c.restore);
    std::string path = ::testing::TempDir() + "/tracking-loss-glide.txt";
    std::ofstream(path) << c.lose << " lose-anchor\n" << c.restore << " restore-anchor\n";
    RunOptions o;
    o.link = "pitchwalk://open?scene=kelo&match=m0";
    o.seconds = 90;
    o.timeline = true;
    o.script = path;
    int drawn = 0, marked = 0;
    int hiddenFrames = 0, movedWhileHidden = 0;
    Vec3 heldAt{0.0f};
    o.onFrame = [&](World& world) {
      auto* guide = world.FindComponent<GuideArrowManager>();
      SceneObject* arrow = guide ? guide->_guideArrow.Get() : nullptr;
      if (arrow && world.FindComponent<ARModelManager>()->IsTrackingLost()) {
        if (hiddenFrames++ > 0) movedWhileHidden += glm::distance(arrow->LocalPosition(), heldAt) > 0.0f;
        heldAt = arrow->LocalPosition();
      }
      drawn = marked = 0;
      for (ArrowRenderer* marker : world.FindComponents<ArrowRenderer>()) {
        if (!marker->isVisibleArrow) continue;
        ++drawn;
        auto* d = marker->Object().Child(0)->GetComponent<Drawable>();
        marked += d->CurrentMaterial()->GetColor() == kArrowMarkedColor;
      }
    };
    RunLog run = RunAndLog(o);
    ASSERT_EQ(run.code, 0) << run.All();
    EXPECT_GT(hiddenFrames, 0);
    EXPECT_EQ(movedWhileHidden, 0);
    EXPECT_EQ(drawn, 10);
    EXPECT_EQ(marked, drawn);
    EXPECT_EQ(run.Count("[info] SetMarked"), 10);
  }
}

}  // namespace
}  // namespace pw::app
