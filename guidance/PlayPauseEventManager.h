#pragma once
#include "guidance/PlayButtonStateManager.h"
#include "platform/events/Event.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

// The play/pause channel: the first instance created while no live one is registered becomes Instance; a
// later one stays unregistered and alive.
class PlayPauseEventManager : public Component {
 public:
  using PlayPauseEventHandler = Delegate<void(PlayButtonStateManager::ButtonState)>;

  inline static Ref<PlayPauseEventManager> Instance;

  Event<PlayButtonStateManager::ButtonState> OnUserClickPlayButton;

  void CallOnUserClickPlayButton(PlayButtonStateManager::ButtonState buttonState) {
    OnUserClickPlayButton.Raise(buttonState);
  }

  // Registration happens when the instance is created: a build creates every component before it enables any,
  // so the panel that subscribes when enabled finds it.
  void OnCreated() override;
  void OnDestroyed() override;
};

}  // namespace pw
