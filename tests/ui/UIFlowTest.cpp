/*
 * Drives UIManager and UIEventsManager through the screen flow on simulated time: content ready,
 * model anchored, instruction completed, reset and close. The fixture builds a canvas with panels
 * away from their shown positions, a fake plane service and a counter subscribed to the two events
 * UIManager raises. Tests trigger a step by a routine, an event or a button method, then compare
 * panel positions, flags and elapsed time with the durations coded in UIManager. Checks made
 * before a frame is stepped cover what a routine does up to its first wait.
 */
#include <gtest/gtest.h>

#include "entry/ARModelManager.h"
#include "guidance/InstructionManager.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/canvas/Canvas.h"
#include "tests/support/WorldFixture.h"
#include "ui/UIEventsManager.h"
#include "ui/UIManager.h"

namespace pw {
namespace {

// Reports no planes, so toggling detection here changes the enabled flag and nothing else.
class FakePlanes : public ARPlaneManager {
 public:
  bool IsDetectionEnabled() const override { return enabled; }
  void SetDetectionEnabled(bool e) override { enabled = e; }
  std::vector<ARPlane*> Trackables() const override { return {}; }
  ARPlane* GetPlane(TrackableId) const override { return nullptr; }
  bool enabled = false;
};

struct RestartCounter {
  int restarts = 0;
  int hidden = 0;
  void OnRestart() { ++restarts; }
  void OnHidden() { ++hidden; }
};

class UIFlowTest : public testing::WorldFixture {
 protected:
  void SetUp() override {
    // The fixture leaves ui->PlaneDetector null, so UIManager falls back on this service.
    world->SetService<ARPlaneManager>(&planes);
    SceneObject& canvas = world->CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    SceneObject& intro = world->CreateObject("Intro", &canvas);
    intro.AddComponent<RectPanel>();
    introGroup = &intro.AddComponent<CanvasGroup>();
    planeScreen = &Panel("PlaneDetection", {-1136, 0}, canvas);
    control = &Panel("Control", {0, -200}, canvas);
    size = &Panel("Size", {268, 0}, canvas);
    session = &world->CreateObject("Session");
    // Inactive at first, so a test can see the flow activate it.
    session->SetActive(false);
    SceneObject& uiObject = world->CreateObject("UI");
    ui = &uiObject.AddComponent<UIManager>();
    ui->IntroUICanvasGroup = Ref<CanvasGroup>(introGroup);
    ui->PlaneDetectionUI = Ref<RectPanel>(planeScreen);
    ui->ControlButtonsPanel = Ref<RectPanel>(control);
    ui->ScaleButtonsPanel = Ref<RectPanel>(size);
    ui->TrackingSession = Ref<SceneObject>(session);
    events = &uiObject.AddComponent<UIEventsManager>();
    events->_uiManager = Ref<UIManager>(ui);
    host = &world->CreateObject("Host").AddComponent<ARModelManager>();
    UIManager::RestartAR.Add<&RestartCounter::OnRestart>(&counter);
    UIManager::OnOnboardUIHidden.Add<&RestartCounter::OnHidden>(&counter);
  }
  void TearDown() override {
    // The events are static and outlive the fixture; a subscription left behind would point at a
    // destroyed counter.
    UIManager::RestartAR.Remove<&RestartCounter::OnRestart>(&counter);
    UIManager::OnOnboardUIHidden.Remove<&RestartCounter::OnHidden>(&counter);
    TearDownWorld();
  }
  RectPanel& Panel(const char* name, Vec2 at, SceneObject& parent) {
    auto& p = world->CreateObject(name, &parent).AddComponent<RectPanel>();
    p.anchoredPosition = at;
    return p;
  }
  // Frames of 0.02 s until the condition holds; returns the simulated seconds it took.
  template <typename F>
  double SecondsUntil(F&& condition) {
    double start = world->Time();
    EXPECT_TRUE(StepUntil(condition, 2000, 0.02f));
    return world->Time() - start;
  }

  FakePlanes planes;
  RestartCounter counter;
  CanvasGroup* introGroup = nullptr;
  RectPanel* planeScreen = nullptr;
  RectPanel* control = nullptr;
  RectPanel* size = nullptr;
  SceneObject* session = nullptr;
  UIManager* ui = nullptr;
  UIEventsManager* events = nullptr;
  ARModelManager* host = nullptr;
};

TEST_F(UIFlowTest, ContentReadyLeadsToThePlaneDetectionScreen) {
  host->StartRoutine(ui->OnAssetsLoadingCompleted());
  EXPECT_TRUE(session->ActiveSelf());  // tracking starts at once
  EXPECT_FALSE(planes.enabled);
  double toScreen = SecondsUntil([&] { return planes.enabled; });
  // The 1.0 s wait, the 2.5 s intro fade and the 0.1 s slide make 3.6 s. Detection turns on after
  // the slide, so the panel is already at (0, 0) when the condition holds.
  EXPECT_NEAR(toScreen, 1.0 + 2.5 + 0.1, 3 * 0.02 + 1e-6);  // to within a frame per step
  EXPECT_EQ(planeScreen->anchoredPosition, Vec2(0, 0));
  EXPECT_FLOAT_EQ(introGroup->alpha, 0.0f);
  double toControl = SecondsUntil([&] { return control->anchoredPosition == Vec2(0, 0); });
  EXPECT_NEAR(toControl, 0.5, 0.02 + 1e-6);
}

TEST_F(UIFlowTest, OnboardUIHiddenComesSixTenthsAfterAnchoring) {
  ARModelManager::onModelAnchored.Raise();
  EXPECT_TRUE(log->Contains("OnModelAnchored"));
  EXPECT_TRUE(log->Contains("HideOnboardUI"));
  EXPECT_EQ(counter.hidden, 0);
  // Only the slide of the plane-detection panel precedes the event; the size panel starts moving
  // after it.
  double t = SecondsUntil([&] { return counter.hidden > 0; });
  EXPECT_NEAR(t, 0.6, 0.02 + 1e-6);
  EXPECT_EQ(planeScreen->anchoredPosition, UIManager::kPlaneDetectionHidden);
  SecondsUntil([&] { return size->anchoredPosition == Vec2(0, 0); });
}

TEST_F(UIFlowTest, ResetReturnsToPlaneDetection) {
  // Puts the panels where a finished placement leaves them, so the reset has something to move.
  size->anchoredPosition = {0, 0};
  planeScreen->anchoredPosition = UIManager::kPlaneDetectionHidden;
  control->anchoredPosition = {0, 0};
  events->OnResetClicked();
  EXPECT_EQ(counter.restarts, 1);  // every subscriber has run at once
  EXPECT_TRUE(planes.enabled);
  // Ten frames of 0.1 s cover two slides in sequence: 0.5 s to hide the size panel, then 0.5 s to
  // show plane detection.
  Step(10, 0.1f);
  EXPECT_EQ(size->anchoredPosition, UIManager::kScaleButtonsHidden);
  EXPECT_EQ(planeScreen->anchoredPosition, Vec2(0, 0));
  EXPECT_EQ(control->anchoredPosition, Vec2(0, 0));
}

TEST_F(UIFlowTest, ScaleButtonsWithNobodyListeningDoNothing) {
  events->OnHalfScaleClicked();
  events->OnFullScaleClicked();
  // No ScaleManager exists in this world, so both presses go to an empty subscriber list.
  EXPECT_TRUE(UIEventsManager::OnScaleClicked.Empty());
  events->OnCloseButtonClick();
  EXPECT_TRUE(world->GetShell().QuitRequested());
}

TEST_F(UIFlowTest, InstructionCompletionMarksTheModelAnchored) {
  InstructionManager::OnInstructionUICompleted.Raise();
  EXPECT_TRUE(ui->isModelAnchored);
  events->OnResetClicked();
  EXPECT_FALSE(ui->isModelAnchored);
}

}  // namespace
}  // namespace pw
