#pragma once
// The screen's buttons; the size buttons raise OnScaleClicked.
#include "channels/Channels.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "ui/UIManager.h"

namespace pw {

// The actions of the screen's buttons: reset, close, half size, full size.
class UIEventsManager : public Component, public UIEventsManagerChannels {
 public:
  Ref<UIManager> _uiManager;  // authoring data

  void OnResetClicked();
  void OnCloseButtonClick();
  void OnHalfScaleClicked() { OnScaleClicked.Raise(0.5f); }
  void OnFullScaleClicked() { OnScaleClicked.Raise(1.0f); }
};

}  // namespace pw
