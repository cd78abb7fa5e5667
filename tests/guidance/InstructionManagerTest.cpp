#include "guidance/InstructionManager.h"

#include <gtest/gtest.h>

#include "guidance/InfoCard.h"
#include "guidance/Templates.h"
#include "guidance/TextInfo.h"
#include "tests/guidance/GuidanceFixture.h"

namespace pw {
namespace {

using UIState = InstructionManager::InstructionUIState;

class InstructionManagerTest : public testing::GuidanceFixture {
 protected:
  void SetUp() override {
    manager = &world->Instantiate(InstructionOverlayTemplate());
    group = manager->InstructionUICanvasGroup.Get();
    // The completion event is static and the fixture object lives for one test, so TearDown must
    // remove this subscription or a later test would call into a destroyed object.
    InstructionManager::OnInstructionUICompleted.Add<&InstructionManagerTest::OnCompleted>(this);
    Step();
  }
  void TearDown() override {
    InstructionManager::OnInstructionUICompleted.Remove<&InstructionManagerTest::OnCompleted>(this);
    GuidanceFixture::TearDown();
  }
  void OnCompleted() { ++completions; }

  InstructionManager* manager = nullptr;
  CanvasGroup* group = nullptr;
  int completions = 0;
};

TEST_F(InstructionManagerTest, ShowsWhenTheOnboardingPanelHasGoneAndHidesAtTheStartingPoint) {
  EXPECT_EQ(manager->_instructionUIState, UIState::none);
  UIManager::OnOnboardUIHidden.Raise();
  EXPECT_EQ(manager->_instructionUIState, UIState::showen);
  EXPECT_TRUE(log->Contains(" ChangeInstructionUIVisibility True"));
  Step(3);
  EXPECT_LT(group->alpha, 1.0f);
  Step();
  EXPECT_EQ(group->alpha, 1.0f);  // 0.4 s

  manager->OnStartingPointReached();
  EXPECT_TRUE(log->Contains(" ChangeInstructionUIVisibility False"));
  EXPECT_TRUE(log->Contains("InstructionManager: hiding the instruction overlay"));
  EXPECT_EQ(manager->_instructionUIState, UIState::hidden);
  // The completion is raised within the call, before the fade-out has run a single frame.
  EXPECT_EQ(completions, 1);
  Step(2);
  EXPECT_GT(group->alpha, 0.0f);
  Step();
  EXPECT_EQ(group->alpha, 0.0f);  // 0.3 s

  manager->OnStartingPointReached();  // not shown any more: nothing
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(log->Count(" ChangeInstructionUIVisibility False"), 1);
}

TEST_F(InstructionManagerTest, TheStartingPointBeforeTheOverlayShowedDoesNothing) {
  manager->OnStartingPointReached();
  EXPECT_EQ(manager->_instructionUIState, UIState::none);
  EXPECT_EQ(completions, 0);
  // No routine was started, and the five frames below, longer than either fade, confirm that
  // nothing appears late.
  EXPECT_FALSE(manager->_routineHandle);
  Step(5);
  EXPECT_EQ(group->alpha, 0.0f);
}

TEST_F(InstructionManagerTest, AFadeInProgressIsCancelledWhereItStands) {
  UIManager::OnOnboardUIHidden.Raise();
  Step(2);  // 0.2 s into the 0.4 s fade-in: out-quad at one half
  // Out-quad gives 1 - (1 - t)^2, so at t = 0.5 the opacity is 1 - 0.25 = 0.75.
  EXPECT_NEAR(group->alpha, 0.75f, 1e-5f);
  manager->OnStartingPointReached();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(world->Tweens().ActiveCount(), 1u);  // the fade-in is gone, the fade-out alone drives
  EXPECT_EQ(world->RoutineCount(), 1u);
  Step();
  // At a third of the fade-out the easing is 1 - (2/3)^2 = 5/9, which leaves 4/9 of 0.75, about
  // 0.333. Starting from 1 instead would give 0.444.
  EXPECT_NEAR(group->alpha, 0.75f * (1.0f - 5.0f / 9.0f), 1e-5f);  // from 0.75, a third of 0.3 s
  Step(2);
  EXPECT_EQ(group->alpha, 0.0f);
  // The cancelled fade-in had 0.2 s left; these 0.5 s would reveal it if it still ran.
  Step(5);
  EXPECT_EQ(group->alpha, 0.0f);
}

TEST_F(InstructionManagerTest, RestartHidesWithoutCompletingAndTheOverlayShowsAgainLater) {
  UIManager::OnOnboardUIHidden.Raise();
  Step(4);
  UIManager::RestartAR.Raise();
  EXPECT_EQ(manager->_instructionUIState, UIState::hidden);
  Step(3);
  EXPECT_EQ(group->alpha, 0.0f);
  EXPECT_EQ(completions, 0);
  // After a restart the state is hidden, not showen, so reaching the starting point completes
  // nothing until the overlay has been shown again.
  manager->OnStartingPointReached();
  EXPECT_EQ(completions, 0);

  UIManager::OnOnboardUIHidden.Raise();
  EXPECT_EQ(manager->_instructionUIState, UIState::showen);
  Step(4);
  EXPECT_EQ(group->alpha, 1.0f);
  manager->OnStartingPointReached();
  EXPECT_EQ(completions, 1);  // the completion can be raised again after a restart
}

TEST_F(InstructionManagerTest, ShowingAgainMidFadeOutStartsFromTheCurrentOpacity) {
  UIManager::OnOnboardUIHidden.Raise();
  Step(4);
  UIManager::RestartAR.Raise();
  Step();
  // One frame into the fade-out this is 1 - 5/9, about 0.444.
  float mid = group->alpha;
  EXPECT_GT(mid, 0.0f);
  EXPECT_LT(mid, 1.0f);
  UIManager::OnOnboardUIHidden.Raise();
  // The fade-out was removed before the new fade-in began; two tweens would compete for the
  // opacity.
  EXPECT_EQ(world->Tweens().ActiveCount(), 1u);
  Step();
  // A quarter of the way the easing is 1 - 0.75^2 = 0.4375, so 0.444 rises to about 0.6875. The
  // new fade takes its full 0.4 s although it starts part of the way up.
  EXPECT_NEAR(group->alpha, mid + (1.0f - mid) * 0.4375f, 1e-5f);  // out-quad at a quarter of 0.4 s
}

// With a minimum readable time, the overlay stays fully shown that long after its fade-in, however early the
// starting point is reached (before the overlay showed, during its fade-in, or while it is up); an arrival
// after the time dismisses it at once.
TEST_F(InstructionManagerTest, TheOverlayStaysReadableForItsMinimumTime) {
  struct Case {
    const char* name;
    int arriveAtStep;  // steps of 0.1 s after the onboarding panel went; -1: before
    int hiddenAtStep;  // the step in which the dismissal comes: after the 0.4 s fade-in and 2 s, a frame each
  };
  const Case cases[] = {
      {"before the overlay showed", -1, 25},
      {"during the fade-in", 2, 25},
      {"while readable", 10, 25},
      {"after the time", 30, 30},
  };
  manager->_minimumReadableSeconds = 2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIManager::RestartAR.Raise();
    ARModelManagerChannels::onModelAnchored.Raise();
    Step(5);
    completions = 0;
    if (c.arriveAtStep < 0) manager->OnStartingPointReached();
    UIManager::OnOnboardUIHidden.Raise();
    int hiddenAt = -1;
    int fullSteps = 0;
    for (int step = 0; step <= 40 && hiddenAt < 0; ++step) {
      if (step == c.arriveAtStep) manager->OnStartingPointReached();
      if (manager->_instructionUIState == UIState::hidden) hiddenAt = step;
      Step();
      fullSteps += group->alpha == 1.0f;
    }
    EXPECT_EQ(hiddenAt, c.hiddenAtStep);
    EXPECT_GE(fullSteps, 20);  // 2 s at full opacity
    EXPECT_EQ(completions, 1);
  }
}

TEST_F(InstructionManagerTest, DisablingUnsubscribes) {
  manager->SetEnabled(false);
  UIManager::OnOnboardUIHidden.Raise();
  EXPECT_EQ(manager->_instructionUIState, UIState::none);
  manager->SetEnabled(true);
  UIManager::OnOnboardUIHidden.Raise();
  EXPECT_EQ(manager->_instructionUIState, UIState::showen);
  // Re-enabling subscribes once. A leftover from before the disable would make this 2 and handle
  // each event twice.
  EXPECT_EQ(UIManager::OnOnboardUIHidden.CountFor(manager), 1u);
}

class TextInfoTest : public testing::GuidanceFixture {};

TEST_F(TextInfoTest, TheLabelIsWrittenOnceTheFirstTimeThereIsAText) {
  SceneObject& o = world->CreateObject("Label");
  Text& label = o.AddComponent<Text>();
  label.text = "authored";
  TextInfo& info = o.AddComponent<TextInfo>();
  Step();
  info.SetText("");
  Step(2);
  EXPECT_EQ(label.text, "authored");  // the empty text leaves it waiting
  EXPECT_FALSE(info.isTextSet);
  info.SetText("Pitch length 105 m");
  // SetText just stores the text; the label is written in the widget's own frame step, so callers
  // must not expect it to change within the call.
  EXPECT_EQ(label.text, "authored");  // applied by the next frame's step
  Step();
  EXPECT_EQ(label.text, "Pitch length 105 m");
  EXPECT_TRUE(info.isTextSet);
  info.SetText("later");
  Step();
  // Once the label is written, a new text still reaches the field but not the label.
  EXPECT_EQ(info.text, "later");
  EXPECT_EQ(label.text, "Pitch length 105 m");
}

TEST_F(TextInfoTest, AnInfoCardHandsItsTextToTheWidgetOnItsSecondChild) {
  Template card = [](Authoring& a) -> SceneObject& {
    SceneObject& root = a.Create("Card");
    // InfoCard is added before the children exist, yet its reference is set after Instantiate, so
    // the lookup has to wait until the whole tree is built.
    root.AddComponent<InfoCard>();
    // Takes the first place so that the text becomes the second child, which is where the card
    // looks.
    a.Create("Picture", &root);
    SceneObject& text = a.Create("Text", &root);
    text.AddComponent<Text>();
    text.AddComponent<TextInfo>();
    return root;
  };
  SceneObject& root = world->Instantiate(card);
  InfoCard& infoCard = *root.GetComponent<InfoCard>();
  ASSERT_TRUE(infoCard._textInfo);
  Step();
  infoCard.SetCardInfoText("Goal line");
  Step();
  EXPECT_EQ(root.Child(1)->GetComponent<Text>()->text, "Goal line");

  SceneObject& lone = world->CreateObject("Lone");
  // On an object that is already live the lookup runs while the component is added, so the report
  // is there without a frame.
  InfoCard& broken = lone.AddComponent<InfoCard>();
  EXPECT_TRUE(log->ContainsPrefix("InfoCard: \"Lone\" has no TextInfo on its second child"));
  broken.SetCardInfoText("x");  // reported, never a crash
  EXPECT_TRUE(log->ContainsPrefix("InfoCard: SetCardInfoText on \"Lone\""));
}

}  // namespace
}  // namespace pw
