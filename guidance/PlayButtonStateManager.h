#pragma once
// The narration's play/pause button; its channel is guidance/PlayPauseEventManager.h. The button flips its
// icon on each press and announces the new state on the channel's registered instance; the info panel learns
// the state only from those announcements. A restart shows the pause picture again without announcing
// anything.
#include <memory>

#include "platform/canvas/Canvas.h"
#include "platform/events/Event.h"
#include "platform/media/Sprite.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class PlayButtonStateManager : public Component {
 public:
  // The icon the button shows: PlayIcon while the narration is paused, PauseIcon while it plays, None before
  // any press has been announced.
  enum class ButtonState { PlayIcon = 0, PauseIcon = 1, None = 2 };

  Ref<Image> _buttonImage;               // authoring data
  std::shared_ptr<Sprite> _playSprite;   // authoring data
  std::shared_ptr<Sprite> _pauseSprite;  // authoring data
  ButtonState _buttonStateCurrent = ButtonState::PauseIcon;

  // The button's press handler (the authoring connects Button::onClick to it): flips the icon and calls the
  // registered channel's listeners with the new state. Presses made while no channel is registered are lost.
  void OnPlayClicked();

  void OnEnabled() override;
  void OnStarted() override;
  void OnDisabled() override;

 private:
  void OnRestartAr();
  void Show(const std::shared_ptr<Sprite>& sprite);
};

}  // namespace pw
