#pragma once
// The final card: a card of the user interface with a picture, a title and a body text that fades in when the
// user reaches the end of the path and out when the user leaves it or resets. It listens to the final-card
// channel (channels/FinalCardEventManager.h).
#include "channels/FinalCardEventManager.h"
#include "content/Records.h"
#include "platform/canvas/Canvas.h"
#include "platform/events/Event.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/tween/Tween.h"

namespace pw {

class FinalCardRenderer : public Component {
 public:
  static constexpr float kShowSeconds = 0.5f;
  static constexpr float kHideSeconds = 0.3f;

  // The card's content (non-owning; the final-card loader's operation owns the record).
  const FinalCardData* _finalCardData = nullptr;
  Ref<Image> playerCard;          // authoring data: the picture display
  Ref<Text> title;                // authoring data
  Ref<Text> content;              // authoring data
  Ref<CanvasGroup> _canvasGroup;  // authoring data: the whole card's opacity

  // Fills the picture, the title and the body text.
  void Init(const FinalCardData& finalCardData);

  // Subscribes to the registered FinalCardEventManager's channel; unsubscribes again when disabled.
  void OnEnabled() override;
  void OnDisabled() override;

  // The fade started last (it may have ended since: World::IsRoutineRunning tells).
  RoutineHandle RunningFade() const { return _runningFade; }

 private:
  // The channel callback: logs the request, stops the running fade (cancelling its tween where it stands) and
  // starts a new one from the current opacity.
  void HandleFinalCardVisibility(bool isUserInside);
  // Fades to 1 over 0.5 s when isShow, to 0 over 0.3 s otherwise, and ends when the fade has.
  Routine ShowFinalCard(bool isShow);

  RoutineHandle _runningFade;
  TweenHandle _fadeTween;
  Ref<FinalCardEventManager> _subscribedTo;  // the channel subscribed in OnEnabled
};

}  // namespace pw
