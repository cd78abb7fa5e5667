/*
 * Flips the play/pause icon on each press, announces the new state, and goes back to the pause
 * icon on start and on restart.
 */
#include "guidance/PlayButtonStateManager.h"

#include "channels/Channels.h"
#include "guidance/PlayPauseEventManager.h"

namespace pw {

void PlayButtonStateManager::OnEnabled() {
  UIManagerChannels::RestartAR.Add<&PlayButtonStateManager::OnRestartAr>(this);
}

void PlayButtonStateManager::OnStarted() {
  _buttonStateCurrent = ButtonState::PauseIcon;
  Show(_pauseSprite);
}

void PlayButtonStateManager::OnDisabled() {
  UIManagerChannels::RestartAR.Remove<&PlayButtonStateManager::OnRestartAr>(this);
}

void PlayButtonStateManager::Show(const std::shared_ptr<Sprite>& sprite) {
  if (auto* image = _buttonImage.Get()) image->sprite = sprite;
}

void PlayButtonStateManager::OnPlayClicked() {
  // Any state other than PlayIcon counts as playing, so presses starting from PauseIcon give
  // PlayIcon, then PauseIcon again.
  if (_buttonStateCurrent != ButtonState::PlayIcon) {
    _buttonStateCurrent = ButtonState::PlayIcon;
    Show(_playSprite);
  } else {
    Show(_pauseSprite);
    _buttonStateCurrent = ButtonState::PauseIcon;
  }
  // The icon has flipped by now, with or without a channel to tell.
  if (auto* channel = PlayPauseEventManager::Instance.Get())
    channel->OnUserClickPlayButton.Raise(_buttonStateCurrent);
}

void PlayButtonStateManager::OnRestartAr() {
  _buttonStateCurrent = ButtonState::PauseIcon;
  Show(_pauseSprite);
}

}  // namespace pw
