/*
 * Drives the hotspot panel from three event sources and a check on every frame. A near event with
 * a new title stops whatever is showing, stores the title and starts the routine that fills the
 * texts, plays the clip and fades the panel in; OnFrame then moves the progress bar and notices
 * the end of the clip. _currentTitle decides whether an event is a repeat, while _isPlaying and
 * _currentButtonState together tell a finished clip from a paused one.
 */
#include "guidance/HotspotInfoUI.h"

#include "channels/Channels.h"
#include "guidance/PlayPauseEventManager.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void HotspotInfoUI::OnStarted() {
  Log& log = GetWorld().GetLog();
  auto missing = [&](bool present, const char* name) {
    if (!present) log.Error(std::string("HotspotInfoUI: the reference ") + name + " is not set");
  };
  missing(static_cast<bool>(_tmpTitle), "_tmpTitle");
  missing(static_cast<bool>(_tmpContent), "_tmpContent");
  missing(static_cast<bool>(_cgHotspotInfo), "_cgHotspotInfo");
  missing(static_cast<bool>(_audioSource), "_audioSource");
  missing(static_cast<bool>(_audioProgressbar), "_audioProgressbar");
  if (!_playPauseChannel)
    log.Error(
        "HotspotInfoUI: no PlayPauseEventManager is registered; button presses will not reach the panel");
}

void HotspotInfoUI::OnEnabled() {
  HotspotEventManager::OnHotspotReached.Add<&HotspotInfoUI::OnHotSpotEvent>(this);
  UIManagerChannels::RestartAR.Add<&HotspotInfoUI::OnRestartAr>(this);
  _playPauseChannel = PlayPauseEventManager::Instance;
  if (auto* channel = _playPauseChannel.Get())
    channel->OnUserClickPlayButton.Add<&HotspotInfoUI::OnPlayButtonStateChanged>(this);
}

void HotspotInfoUI::OnDisabled() {
  HotspotEventManager::OnHotspotReached.Remove<&HotspotInfoUI::OnHotSpotEvent>(this);
  UIManagerChannels::RestartAR.Remove<&HotspotInfoUI::OnRestartAr>(this);
  // Uses the reference kept from OnEnabled instead of reading Instance again, so the removal goes
  // to the channel that was subscribed to even if another one has registered since.
  if (auto* channel = _playPauseChannel.Get())
    channel->OnUserClickPlayButton.Remove<&HotspotInfoUI::OnPlayButtonStateChanged>(this);
}

void HotspotInfoUI::OnFrame() {
  AudioPlayer* audio = _audioSource.Get();
  if (!audio) return;
  if (audio->IsPlaying()) {
    if (auto* bar = _audioProgressbar.Get()) bar->value = static_cast<float>(audio->time());
    // _isPlaying stays true through a pause, so an end reached after resuming is still caught
    // below.
    _isPlaying = true;
  } else if (_isPlaying && _currentButtonState != PlayButtonStateManager::ButtonState::PlayIcon) {
    // The narration ended by itself (a pause by the user leaves the state at PlayIcon). The title stays, so
    // the same hotspot does not show again until another one has been shown or the experience restarts.
    _isPlaying = false;
    StopRoutine(_showRoutine);  // a fade-in still under way would bring the panel back
    if (auto* group = _cgHotspotInfo.Get()) group->alpha = 0.0f;
  }
}

void HotspotInfoUI::OnHotSpotEvent(const HotspotEventData& newHotspotEventData) {
  GetWorld().GetLog().Info(std::string("HotspotInfoUI: OnHotSpotEvent Show ") +
                           (newHotspotEventData.GetIsHotspotNear() ? "True" : "False"));
  HandleNewEvent(newHotspotEventData);
}

void HotspotInfoUI::HandleNewEvent(const HotspotEventData& newEvent) {
  if (!newEvent.GetIsHotspotNear()) return;  // leaving a hotspot changes nothing on the panel
  OnHotSpotReached(newEvent);
}

void HotspotInfoUI::OnHotSpotReached(const HotspotEventData& newEvent) {
  if (_currentTitle) {
    if (*_currentTitle == newEvent.GetTitle()) return;  // playing, paused or over: the same hotspot again
    // StopOngoing clears _currentTitle, so the new title has to be stored after it. With "A"
    // showing, another "A" returns above, while "B" clears "A" here and then stores "B"; stored
    // first, it would be wiped and the next "B" event would start the narration over.
    StopOngoing();
    _currentTitle = newEvent.GetTitle();
  } else {
    GetWorld().GetLog().Info("CurrentTitle is Null ");
    _currentTitle = newEvent.GetTitle();
  }
  _showRoutine = StartRoutine(StartNewHotspot(newEvent));
}

Routine HotspotInfoUI::StartNewHotspot(HotspotEventData newEvent) {
  // The reference points into the routine's own copy of the event, so it stays valid for as long
  // as the routine lives.
  const std::shared_ptr<AudioClip>& audioClip = newEvent.GetAudioClip();
  if (auto* label = _tmpTitle.Get()) label->text = newEvent.GetTitle();
  if (auto* label = _tmpContent.Get()) label->text = newEvent.GetContent();
  AudioPlayer* audio = _audioSource.Get();
  Slider* bar = _audioProgressbar.Get();
  if (audio) audio->SetClip(audioClip);
  if (bar) bar->value = 0.0f;
  if (audio) audio->Play();
  // The bar counts in seconds: with a 20 s clip the maximum is 20, and a playback time of 5 sets
  // the value to 5. Without a clip the maximum is 0.
  if (bar) bar->maxValue = audioClip ? audioClip->LengthFloat() : 0.0f;
  CanvasGroup* group = _cgHotspotInfo.Get();
  if (!group) co_return;
  TweenHandle fade = FadeTo(*group, 1.0f, kFadeSeconds);
  co_await fade;
}

void HotspotInfoUI::StopOngoing() {
  GetWorld().GetLog().Info("StopOngoing");
  if (auto* bar = _audioProgressbar.Get()) bar->value = 0.0f;
  _currentTitle.reset();
  if (auto* audio = _audioSource.Get(); audio && audio->IsPlaying()) audio->Stop();
  StopRoutine(_showRoutine);
  StartRoutine(HideUI());
}

Routine HotspotInfoUI::HideUI() {
  GetWorld().GetLog().Info("HideUI");
  CanvasGroup* group = _cgHotspotInfo.Get();
  if (!group) co_return;
  TweenHandle fade = FadeTo(*group, 0.0f, kFadeSeconds);
  co_await fade;
}

void HotspotInfoUI::OnRestartAr() {
  GetWorld().GetLog().Info("HotspotInfoUI OnRestartAr");
  StopOngoing();
}

void HotspotInfoUI::OnPlayButtonStateChanged(PlayButtonStateManager::ButtonState buttonState) {
  if (AudioPlayer* audio = _audioSource.Get()) {
    if (buttonState == PlayButtonStateManager::ButtonState::PlayIcon) {
      if (audio->IsPlaying()) audio->Pause();
    } else if (!audio->IsPlaying()) {
      audio->Play();  // resumes a paused clip
    }
  }
  // Pausing and recording the state sit in one call, so the next OnFrame finds the clip stopped
  // and the state at PlayIcon together and does not take the pause for an end.
  _currentButtonState = buttonState;
}

}  // namespace pw
