/*
 * Drives the final card through its event manager: an event starts a fade of the card's canvas
 * group, and the tests step time and compare the opacity with the easing worked out by Faded. The
 * manager registers itself as the static Instance, and the card subscribes to it on being enabled,
 * so the manager must be made first. A running fade shows up both as a tween and as a routine, and
 * both are counted to prove that none is left behind.
 */
#include <gtest/gtest.h>

#include <memory>

#include "markers/FinalCardRenderer.h"
#include "markers/Templates.h"
#include "tests/markers/MarkersFixture.h"

namespace pw {
namespace {

// Divides the fades evenly: showing takes five steps for 0.5 s, hiding three for 0.3 s.
constexpr float kDt = 0.1f;

// The default easing of a fade after `elapsed` of `duration` seconds, from `from` to `to`.
float Faded(float from, float to, float elapsed, float duration) {
  // Four steps into showing, 0.4 / 0.5 gives ApplyEase the progress 0.8. Nothing is clamped here,
  // so callers keep elapsed within a duration above zero.
  return from + (to - from) * ApplyEase(kDefaultEase, elapsed / duration);
}

class FinalCardTest : public testing::MarkersFixture {
 protected:
  void SetUp() override {
    // The reverse order would leave the card without a channel, the case that
    // FinalCardWithoutChannelTest covers.
    manager = world->Instantiate(FinalCardEventManagerTemplate()).GetComponent<FinalCardEventManager>();
    card = &world->Instantiate(FinalCardTemplate());
    record.title = "Full time";
    record.content = "2 - 1";
    record.finalCardSprite = std::make_shared<Sprite>(Sprite::Whole(Texture::Create(8, 8)));
    card->Init(record);
  }
  float Alpha() const { return card->_canvasGroup->alpha; }
  // Goes through Instance and not the manager member, so a manager must be registered at the time
  // of the call.
  void Raise(bool inside) { FinalCardEventManager::Instance->CallOnUserInsideFinalCard(inside); }

  FinalCardEventManager* manager = nullptr;
  FinalCardRenderer* card = nullptr;
  FinalCardData record;
};

TEST_F(FinalCardTest, InitFillsTheCardWhichStartsHidden) {
  EXPECT_EQ(FinalCardEventManager::Instance.Get(), manager);
  EXPECT_EQ(card->_finalCardData, &record);
  EXPECT_EQ(card->playerCard->sprite, record.finalCardSprite);
  EXPECT_EQ(card->title->text, "Full time");
  EXPECT_EQ(card->content->text, "2 - 1");
  EXPECT_EQ(Alpha(), 0.0f);
  EXPECT_EQ(manager->OnUserInsideFinalCard.CountFor(card), 1u);  // subscribed when it was enabled
}

TEST_F(FinalCardTest, EnteringShowsOverHalfASecondAndLeavingHidesOverAThird) {
  Raise(true);
  EXPECT_TRUE(log->Contains("HandleFinalCardVisibility True"));
  Step(4, kDt);
  EXPECT_NEAR(Alpha(), Faded(0, 1, 0.4f, 0.5f), 1e-5f);
  Step(1, kDt);
  EXPECT_EQ(Alpha(), 1.0f);
  // The routine is checked one step after the opacity has reached 1, not in the same step.
  Step(1, kDt);
  EXPECT_FALSE(world->IsRoutineRunning(card->RunningFade()));

  Raise(false);
  EXPECT_TRUE(log->Contains("HandleFinalCardVisibility False"));
  // After 0.2 s of the 0.3 s the card must still show; the third step takes it to zero.
  Step(2, kDt);
  EXPECT_GT(Alpha(), 0.0f);
  Step(1, kDt);
  EXPECT_EQ(Alpha(), 0.0f);
}

TEST_F(FinalCardTest, LeavingMidFadeCancelsItAndHidesFromWhereItStood) {
  Raise(true);
  Step(2, kDt);
  const float reached = Alpha();
  EXPECT_NEAR(reached, Faded(0, 1, 0.2f, 0.5f), 1e-5f);
  Raise(false);
  EXPECT_EQ(world->Tweens().ActiveCount(), 1u);  // the fade-in is gone
  EXPECT_EQ(world->RoutineCount(), 1u);
  Step(1, kDt);
  // Hiding takes its full 0.3 s from whatever opacity was reached; it is not shortened because the
  // card was only partly shown.
  EXPECT_NEAR(Alpha(), Faded(reached, 0, 0.1f, 0.3f), 1e-5f);
  Step(2, kDt);
  EXPECT_EQ(Alpha(), 0.0f);
  // Another 0.5 s is as long as a whole fade-in, so one that had survived the cancelling would
  // show here.
  Step(5, kDt);
  EXPECT_EQ(Alpha(), 0.0f);  // nothing left to bring it back
}

TEST_F(FinalCardTest, EnteringTwiceRestartsTheFadeFromTheCurrentOpacity) {
  Raise(true);
  Step(2, kDt);
  const float reached = Alpha();
  Raise(true);
  EXPECT_EQ(world->Tweens().ActiveCount(), 1u);
  Step(4, kDt);
  EXPECT_NEAR(Alpha(), Faded(reached, 1, 0.4f, 0.5f), 1e-5f);  // a full new 0.5 s, not the 0.3 s left
  Step(1, kDt);
  EXPECT_EQ(Alpha(), 1.0f);

  Raise(true);  // already shown: stays at 1 throughout
  // The fade runs from 1 to 1. Six steps cover its 0.5 s and one more, which would reveal a
  // restart from zero.
  for (int i = 0; i < 6; ++i) {
    Step(1, kDt);
    EXPECT_EQ(Alpha(), 1.0f);
  }
  EXPECT_EQ(log->Count("HandleFinalCardVisibility True"), 3);
}

// Hiding a hidden card still starts a routine, which fades from 0 to 0 and is over by the fourth
// step.
TEST_F(FinalCardTest, ResetWhileHiddenChangesNothingVisible) {
  Raise(false);
  EXPECT_TRUE(world->IsRoutineRunning(card->RunningFade()));
  for (int i = 0; i < 3; ++i) {
    Step(1, kDt);
    EXPECT_EQ(Alpha(), 0.0f);
  }
  Step(1, kDt);
  EXPECT_FALSE(world->IsRoutineRunning(card->RunningFade()));
}

TEST_F(FinalCardTest, DisabledCardLeavesTheChannelAndDestroyedCardStopsItsFade) {
  // The subscription follows the enabled state. Exactly one after re-enabling means that an event
  // is not handled twice.
  card->Object().SetActive(false);
  EXPECT_EQ(manager->OnUserInsideFinalCard.CountFor(card), 0u);
  card->Object().SetActive(true);
  EXPECT_EQ(manager->OnUserInsideFinalCard.CountFor(card), 1u);

  Raise(true);
  Step(1, kDt);
  world->Destroy(card->Object());
  Step(1, kDt);
  EXPECT_TRUE(manager->OnUserInsideFinalCard.Empty());
  // The card was destroyed in mid-fade, so a surviving tween or routine would go on working for an
  // object that is gone.
  EXPECT_EQ(world->Tweens().ActiveCount(), 0u);
  EXPECT_EQ(world->RoutineCount(), 0u);
  Raise(false);  // no subscriber: nothing happens
}

TEST_F(FinalCardTest, SecondManagerStaysUnregisteredUntilTheFirstIsGone) {
  FinalCardEventManager* second =
      world->Instantiate(FinalCardEventManagerTemplate()).GetComponent<FinalCardEventManager>();
  EXPECT_EQ(FinalCardEventManager::Instance.Get(), manager);
  EXPECT_TRUE(second->Object().IsAlive());

  second->CallOnUserInsideFinalCard(true);  // the card listens to the first only
  EXPECT_FALSE(log->Contains("HandleFinalCardVisibility True"));
  Raise(true);
  EXPECT_TRUE(log->Contains("HandleFinalCardVisibility True"));

  // Destroying the registered manager empties Instance and does not promote the second, even
  // though that one is still alive.
  world->Destroy(manager->Object());
  Step(1, kDt);
  EXPECT_FALSE(FinalCardEventManager::Instance);
  // The second was created while the first was registered: it does not register later by itself.
  FinalCardEventManager* third =
      world->Instantiate(FinalCardEventManagerTemplate()).GetComponent<FinalCardEventManager>();
  EXPECT_EQ(FinalCardEventManager::Instance.Get(), third);
}

using FinalCardWithoutChannelTest = testing::MarkersFixture;

TEST_F(FinalCardWithoutChannelTest, CardMadeBeforeAnyChannelLogsAndStaysHidden) {
  FinalCardRenderer& card = world->Instantiate(FinalCardTemplate());
  EXPECT_TRUE(log->ContainsPrefix("FinalCardRenderer FinalCard: no FinalCardEventManager"));
  // Disabling normally ends the subscription; here there was none, and the card must cope with
  // that.
  card.Object().SetActive(false);  // nothing to leave
  EXPECT_EQ(card._canvasGroup->alpha, 0.0f);
}

}  // namespace
}  // namespace pw
