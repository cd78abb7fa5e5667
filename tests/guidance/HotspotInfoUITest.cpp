/*
 * Drives the hotspot panel, its play button and the title relay with hotspot events and frames,
 * and checks picture, opacity, narration and log after each step. Enter and Leave send through the
 * hotspot channel, and the panel turns what arrives into fades and playback. A button press
 * reaches the panel over the separate play/pause channel. One Step is a frame of 0.1 s, so the
 * expected values are frame counts times 0.1. Events take effect within the call that raises them,
 * while fades, the progress bar and a narration's end need frames.
 */
#include "guidance/HotspotInfoUI.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channels/HotspotEventManager.h"
#include "guidance/AudioManager.h"
#include "guidance/PlayButtonStateManager.h"
#include "guidance/PlayPauseEventManager.h"
#include "guidance/Templates.h"
#include "tests/guidance/GuidanceFixture.h"

namespace pw {
namespace {

using ButtonState = PlayButtonStateManager::ButtonState;

// A narration of `seconds` at 1000 frames per second.
std::shared_ptr<AudioClip> Narration(const char* name, int milliseconds) {
  // At 1000 frames per second one frame lasts a millisecond, so the millisecond count serves
  // directly as the frame count: 1000 gives a clip of 1 s, 200 one of 0.2 s.
  return AudioClip::Silence(name, milliseconds, 1, 1000);
}

class HotspotInfoUITest : public testing::GuidanceFixture {
 protected:
  void SetUp() override {
    playSprite = std::make_shared<Sprite>();
    pauseSprite = std::make_shared<Sprite>();
    ui = &world->Instantiate(HotspotInfoPanelTemplate(playSprite, pauseSprite));
    // The lookups go by position: the panel is the root's second child and the button the panel's
    // fourth. Reordering children in the template breaks every test of this fixture.
    SceneObject& panel = *ui->Object().Child(1);
    SceneObject& buttonObject = *panel.Child(3);
    group = ui->_cgHotspotInfo.Get();
    audio = ui->_audioSource.Get();
    bar = ui->_audioProgressbar.Get();
    button = buttonObject.GetComponent<Button>();
    buttonState = buttonObject.GetComponent<PlayButtonStateManager>();
    image = buttonObject.GetComponent<Image>();
    // The panel exists before this sender does. That order works because OnHotspotReached is a
    // static event, which the panel can join without a channel object.
    channel = &world->CreateObject("HotspotEventManager").AddComponent<HotspotEventManager>();
    clipA = Narration("a", 1000);
    clipB = Narration("b", 1000);
    Step();  // every component starts and subscribes
  }

  void Enter(const char* title, std::shared_ptr<AudioClip> clip) {
    channel->SendHotspotReachedEvent(
        HotspotEventData(true, title, std::string("About ") + title, std::move(clip)));
  }
  void Leave(const char* title, std::shared_ptr<AudioClip> clip) {
    channel->SendHotspotReachedEvent(
        HotspotEventData(false, title, std::string("About ") + title, std::move(clip)));
  }

  std::shared_ptr<Sprite> playSprite, pauseSprite;
  HotspotInfoUI* ui = nullptr;
  CanvasGroup* group = nullptr;
  AudioPlayer* audio = nullptr;
  Slider* bar = nullptr;
  Button* button = nullptr;
  PlayButtonStateManager* buttonState = nullptr;
  Image* image = nullptr;
  HotspotEventManager* channel = nullptr;
  std::shared_ptr<AudioClip> clipA, clipB;
};

// Follows one hotspot from entry to full opacity, then leaves and re-enters it under the same
// title.
TEST_F(HotspotInfoUITest, WalkingIntoAHotspotShowsItAndPlaysItsNarration) {
  EXPECT_EQ(group->alpha, 0.0f);
  // The button starts with the pause picture although nothing plays yet, so the first press in
  // these tests means "pause".
  EXPECT_EQ(image->sprite, pauseSprite);
  Enter("A", clipA);
  EXPECT_TRUE(log->Contains("HotspotInfoUI: OnHotSpotEvent Show True"));
  EXPECT_TRUE(log->Contains("CurrentTitle is Null "));
  EXPECT_EQ(ui->_tmpTitle->text, "A");
  EXPECT_EQ(ui->_tmpContent->text, "About A");
  EXPECT_EQ(audio->Clip(), clipA);
  EXPECT_TRUE(audio->IsPlaying());
  EXPECT_EQ(audio->time(), 0.0);
  EXPECT_EQ(bar->maxValue, 1.0f);
  Step(3);
  // With a clip of one second the bar's value equals the playing time: three frames of 0.1 s give
  // 0.3. The comparison is approximate because frame times add up in floating point.
  EXPECT_NEAR(bar->value, 0.3f, 1e-5f);
  EXPECT_LT(group->alpha, 1.0f);
  Step(2);
  EXPECT_EQ(group->alpha, 1.0f);  // 0.5 s fade

  // Out of A and back into A: nothing changes, the narration goes on.
  Leave("A", clipA);
  EXPECT_TRUE(log->Contains("HotspotInfoUI: OnHotSpotEvent Show False"));
  Enter("A", clipA);
  Step();
  EXPECT_NEAR(audio->time(), 0.6, 1e-6);
  // The null-title line is logged when a hotspot arrives with no title stored. A count still at 1
  // shows that the second entry found "A" in place and did not start over.
  EXPECT_EQ(log->Count("CurrentTitle is Null "), 1);
  EXPECT_EQ(log->Count("StopOngoing"), 0);
}

TEST_F(HotspotInfoUITest, ANarrationEndingByItselfHidesThePanelAtOnce) {
  Enter("A", clipA);
  Step(9);
  EXPECT_EQ(group->alpha, 1.0f);
  EXPECT_TRUE(audio->IsPlaying());
  // Nine frames left the clip at 0.9 s; this tenth reaches 1.0 s. A fade of 0.5 s would still
  // leave some opacity after one frame, so the zero below proves a direct cut.
  Step();  // the narration's last frame: the panel goes without a fade
  EXPECT_FALSE(audio->IsPlaying());
  EXPECT_EQ(group->alpha, 0.0f);
  EXPECT_FALSE(ui->_isPlaying);
  // The title outlives the narration. That is why entering A again below counts as the same
  // hotspot and neither shows nor plays anything.
  EXPECT_EQ(ui->_currentTitle, std::optional<std::string>("A"));

  Enter("A", clipA);  // the same hotspot again shows nothing
  Step(3);
  EXPECT_EQ(group->alpha, 0.0f);
  EXPECT_FALSE(audio->IsPlaying());
}

TEST_F(HotspotInfoUITest, ANarrationShorterThanTheFadeInLeavesNoPanelBehind) {
  Enter("A", Narration("short", 200));  // over before the 0.5 s fade-in is
  // After 0.3 s the clip of 0.2 s is over, while the fade-in would have 0.2 s left to run.
  Step(3);
  EXPECT_FALSE(audio->IsPlaying());
  EXPECT_EQ(group->alpha, 0.0f);
  // A fade-in still alive would lift the opacity to 1 within these five frames, so the zero after
  // them shows that it was stopped along with the panel.
  Step(5);  // the fade-in's remaining time: it must not bring the panel back
  EXPECT_EQ(group->alpha, 0.0f);
  EXPECT_EQ(world->Tweens().ActiveCount(), 0u);
}

// B arrives without A being left first, as with neighbouring hotspots. The panel stops A, starts
// hiding and starts showing B within one event, so two fades drive the same opacity.
TEST_F(HotspotInfoUITest, SwitchingHotspotsLaunchesBothFadesAndEndsFullyVisible) {
  Enter("A", clipA);
  Step(2);
  float before = group->alpha;
  EXPECT_GT(before, 0.0f);
  Enter("B", clipB);
  EXPECT_TRUE(log->Contains("StopOngoing"));
  EXPECT_TRUE(log->Contains("HideUI"));
  // The switch found title A stored, so the null-title line is not logged a second time.
  EXPECT_EQ(log->Count("CurrentTitle is Null "), 1);
  EXPECT_EQ(ui->_tmpTitle->text, "B");
  EXPECT_EQ(audio->Clip(), clipB);
  EXPECT_TRUE(audio->IsPlaying());
  EXPECT_EQ(audio->time(), 0.0);
  // A's fade-in stopped where it stood; the fade-out and B's fade-in run.
  EXPECT_EQ(world->Tweens().ActiveCount(), 2u);
  // Five frames are the full 0.5 s of both fades. If the fade-out were applied last in a frame,
  // the opacity would fall below the previous value and fail the check inside the loop.
  for (int i = 0; i < 5; ++i) {
    Step();
    EXPECT_GE(group->alpha, before);  // the later fade-in prevails every frame
    before = group->alpha;
  }
  EXPECT_EQ(group->alpha, 1.0f);
  EXPECT_EQ(world->Tweens().ActiveCount(), 0u);

  Leave("B", clipB);
  Enter("B", clipB);
  // Leaving and re-entering the current hotspot must not stop it, so the count stays at the one
  // stop made by the switch from A to B.
  EXPECT_EQ(log->Count("StopOngoing"), 1);
  EXPECT_TRUE(audio->IsPlaying());
}

TEST_F(HotspotInfoUITest, APauseIsNeverTakenForAnEnd) {
  Enter("A", clipA);
  Step(3);
  button->Press();
  EXPECT_EQ(image->sprite, playSprite);
  // The state names the icon on show, not what the audio does: PlayIcon stands for a paused
  // narration, PauseIcon for a running one.
  EXPECT_EQ(buttonState->_buttonStateCurrent, ButtonState::PlayIcon);
  EXPECT_EQ(ui->_currentButtonState, ButtonState::PlayIcon);
  EXPECT_TRUE(audio->IsPaused());
  // Ten seconds pass, ten times the clip's length. The panel must tell a paused player from a
  // finished one, or it would hide here; the fade-in, at 0.3 of 0.5 s when the pause came, still
  // completes.
  Step(100);
  EXPECT_EQ(group->alpha, 1.0f);
  EXPECT_NEAR(bar->value, 0.3f, 1e-5f);  // the bar stopped with the narration
  button->Press();
  EXPECT_EQ(image->sprite, pauseSprite);
  EXPECT_TRUE(audio->IsPlaying());
  Step();
  EXPECT_NEAR(audio->time(), 0.4, 1e-6);  // resumed from the paused position
}

TEST_F(HotspotInfoUITest, ANewHotspotPlaysWhateverTheIconAndStaysVisibleWhenItEnds) {
  Enter("A", clipA);
  Step(2);
  button->Press();  // A paused
  Enter("B", clipB);
  EXPECT_TRUE(audio->IsPlaying());
  EXPECT_EQ(audio->time(), 0.0);
  // A new hotspot starts its narration without touching the button, so the play icon from A's
  // pause stays on show while B is heard.
  EXPECT_EQ(image->sprite, playSprite);
  // 1.2 s cover B's whole second. With PlayIcon as the last state the panel treats the silence as
  // a pause and stays, unlike the test above where a clip ends under the pause icon.
  Step(12);  // B ends by itself, but the last announced state is PlayIcon
  EXPECT_FALSE(audio->IsPlaying());
  EXPECT_EQ(group->alpha, 1.0f);
  button->Press();
  EXPECT_EQ(image->sprite, pauseSprite);
  EXPECT_TRUE(audio->IsPlaying());  // B again from its beginning
  EXPECT_EQ(audio->time(), 0.0);
}

TEST_F(HotspotInfoUITest, RestartStopsEverythingAndTheSameHotspotShowsAgain) {
  Enter("A", clipA);
  Step(3);
  UIManager::RestartAR.Raise();
  EXPECT_TRUE(log->Contains("HotspotInfoUI OnRestartAr"));
  EXPECT_TRUE(log->Contains("StopOngoing"));
  EXPECT_TRUE(log->Contains("HideUI"));
  EXPECT_EQ(bar->value, 0.0f);
  EXPECT_FALSE(audio->IsPlaying());
  // A restart clears the title, which a narration's natural end does not. The same hotspot
  // therefore counts as new below and logs the null-title line a second time.
  EXPECT_FALSE(ui->_currentTitle.has_value());
  Step(5);  // the fade-out of 0.5 s
  EXPECT_EQ(group->alpha, 0.0f);
  EXPECT_FALSE(ui->_isPlaying);

  Enter("A", clipA);
  EXPECT_EQ(log->Count("CurrentTitle is Null "), 2);
  EXPECT_TRUE(audio->IsPlaying());
  Step(5);
  EXPECT_EQ(group->alpha, 1.0f);
}

TEST_F(HotspotInfoUITest, RestartShowsThePausePictureWithoutAnnouncingIt) {
  Enter("A", clipA);
  button->Press();
  EXPECT_EQ(image->sprite, playSprite);
  UIManager::RestartAR.Raise();
  EXPECT_EQ(image->sprite, pauseSprite);
  EXPECT_EQ(buttonState->_buttonStateCurrent, ButtonState::PauseIcon);
  // The press took the button from PauseIcon to PlayIcon and announced it; the restart set the
  // button back silently. Button and panel now differ until the next press.
  EXPECT_EQ(ui->_currentButtonState, ButtonState::PlayIcon);  // the panel keeps the last announced state
  // From PauseIcon the button goes to PlayIcon again, so the panel hears the value it already
  // holds.
  button->Press();
  EXPECT_EQ(ui->_currentButtonState, ButtonState::PlayIcon);
}

TEST_F(HotspotInfoUITest, ThePlayPauseChannelRegistersItsFirstInstanceOnly) {
  PlayPauseEventManager* first = PlayPauseEventManager::Instance.Get();
  ASSERT_NE(first, nullptr);
  auto& second = world->CreateObject("second").AddComponent<PlayPauseEventManager>();
  // A later instance neither replaces the registered one nor is destroyed for coming second.
  EXPECT_EQ(PlayPauseEventManager::Instance.Get(), first);
  EXPECT_TRUE(second.IsAlive());

  struct Listener {
    std::vector<ButtonState> seen;
    void On(ButtonState s) { seen.push_back(s); }
  } listener;
  first->OnUserClickPlayButton.Add<&Listener::On>(&listener);
  first->CallOnUserClickPlayButton(ButtonState::None);
  // The button starts at PauseIcon, so its first press announces PlayIcon.
  button->Press();
  EXPECT_EQ(listener.seen, (std::vector<ButtonState>{ButtonState::None, ButtonState::PlayIcon}));
  first->OnUserClickPlayButton.Remove<&Listener::On>(&listener);

  world->Destroy(first->Object());
  Step();
  // The second channel is still there but does not move up into the empty place.
  EXPECT_FALSE(PlayPauseEventManager::Instance);
  button->Press();  // lost: nobody is registered
  // The press above had set the play picture, so the pause picture here shows that the button
  // flips by itself and just the announcement is lost.
  EXPECT_EQ(image->sprite, pauseSprite);
}

using HotspotInfoPanel = testing::WorldFixture;

// Uses the plain world fixture and runs no frame, so the first counts show what the build alone
// has subscribed. Hiding must drop each subscription, and showing must restore exactly one.
TEST_F(HotspotInfoPanel, ListensFromItsBuildWhileEnabled) {
  HotspotInfoUI& ui = world->Instantiate(HotspotInfoPanelTemplate(nullptr, nullptr));
  PlayPauseEventManager* channel = PlayPauseEventManager::Instance.Get();
  ASSERT_NE(channel, nullptr);  // the panel's own channel, registered before the panel subscribed
  auto* state = ui.Object().Child(1)->Child(3)->GetComponent<PlayButtonStateManager>();
  struct Case {
    const char* name;
    // A function rather than a number, because each count is read afresh three times: after the
    // build, while hidden and when shown again.
    std::function<std::size_t()> count;
  };
  const std::vector<Case> cases = {
      {"OnHotspotReached", [&] { return HotspotEventManager::OnHotspotReached.CountFor(&ui); }},
      {"RestartAR (panel)", [&] { return UIManager::RestartAR.CountFor(&ui); }},
      {"RestartAR (button)", [&] { return UIManager::RestartAR.CountFor(state); }},
      {"OnUserClickPlayButton", [&] { return channel->OnUserClickPlayButton.CountFor(&ui); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.count(), 1u) << c.name << " before any frame";
  ui.Object().SetActive(false);
  for (const Case& c : cases) EXPECT_EQ(c.count(), 0u) << c.name << " while hidden";
  ui.Object().SetActive(true);
  for (const Case& c : cases) EXPECT_EQ(c.count(), 1u) << c.name << " shown again";
}

// The relay of hotspot events to audio listeners by title.
struct RelayListener {
  // Title and play flag of each call, in order. The title is optional because the first stop has
  // no previous title to name.
  std::vector<std::pair<std::optional<std::string>, bool>> calls;
  void On(const std::optional<std::string>& title, bool play) { calls.emplace_back(title, play); }
};

TEST_F(HotspotInfoUITest, TheRelayStopsThePreviousTitleAndPlaysTheNewOne) {
  AudioManager& relay = world->CreateObject("AudioManager").AddComponent<AudioManager>();
  Enter("A", clipA);  // nobody listens: nothing changes
  // With no listener the relay does not store the title either; otherwise the second entry into A
  // would look like a repeat and send nothing.
  EXPECT_FALSE(relay.currentHotspotTitle.has_value());

  RelayListener listener;
  AudioManager::PlayAudioEvent.Add<&RelayListener::On>(&listener);
  using Calls = std::vector<std::pair<std::optional<std::string>, bool>>;
  Enter("A", clipA);
  // The stop comes before the play even when nothing was current, and then carries no title.
  EXPECT_EQ(listener.calls, (Calls{{std::nullopt, false}, {"A", true}}));
  listener.calls.clear();
  Enter("B", clipB);
  EXPECT_EQ(listener.calls, (Calls{{"A", false}, {"B", true}}));
  listener.calls.clear();
  Leave("B", clipB);
  EXPECT_TRUE(listener.calls.empty());
  Leave("A", clipA);  // overlapping volumes: leaving A while B is current
  // The relay goes by the title, not by near or far: leaving A differs from the current B, so B is
  // stopped and A is played.
  EXPECT_EQ(listener.calls, (Calls{{"B", false}, {"A", true}}));
  EXPECT_EQ(relay.currentHotspotTitle, std::optional<std::string>("A"));
  // PlayAudioEvent is static and outlives this test, while the listener is a local, so it has to
  // be taken off.
  AudioManager::PlayAudioEvent.Remove<&RelayListener::On>(&listener);
}

}  // namespace
}  // namespace pw
