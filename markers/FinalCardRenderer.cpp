#include "markers/FinalCardRenderer.h"

#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

void FinalCardRenderer::Init(const FinalCardData& finalCardData) {
  _finalCardData = &finalCardData;
  Log& log = GetWorld().GetLog();
  if (Image* picture = playerCard.Get())
    picture->sprite = finalCardData.finalCardSprite;
  else
    log.Error("FinalCardRenderer " + Object().Name() + ": no picture display is set");
  if (Text* titleText = title.Get())
    titleText->text = finalCardData.title;
  else
    log.Error("FinalCardRenderer " + Object().Name() + ": no title display is set");
  if (Text* contentText = content.Get())
    contentText->text = finalCardData.content;
  else
    log.Error("FinalCardRenderer " + Object().Name() + ": no content display is set");
}

void FinalCardRenderer::OnEnabled() {
  FinalCardEventManager* channel = FinalCardEventManager::Instance.Get();
  if (!channel) {
    GetWorld().GetLog().Error("FinalCardRenderer " + Object().Name() +
                              ": no FinalCardEventManager is registered; the card will never show");
    return;
  }
  channel->OnUserInsideFinalCard.Add<&FinalCardRenderer::HandleFinalCardVisibility>(this);
  _subscribedTo = Ref<FinalCardEventManager>(channel);
}

void FinalCardRenderer::OnDisabled() {
  // The channel we joined, even if another instance has registered since; gone with its object otherwise.
  if (FinalCardEventManager* channel = _subscribedTo.Get())
    channel->OnUserInsideFinalCard.Remove<&FinalCardRenderer::HandleFinalCardVisibility>(this);
  _subscribedTo.Reset();
}

void FinalCardRenderer::HandleFinalCardVisibility(bool isUserInside) {
  GetWorld().GetLog().Info("HandleFinalCardVisibility " + FormatBool(isUserInside));
  // Only the newest request drives the opacity: stopping the routine frees its wait on the tween, and the
  // explicit cancel covers a tween that is no longer waited on.
  if (_runningFade) StopRoutine(_runningFade);
  _fadeTween.Cancel();
  _runningFade = StartRoutine(ShowFinalCard(isUserInside));
}

Routine FinalCardRenderer::ShowFinalCard(bool isShow) {
  CanvasGroup* group = _canvasGroup.Get();
  if (!group) {
    GetWorld().GetLog().Error("FinalCardRenderer " + Object().Name() + ": no opacity group is set");
    co_return;
  }
  TweenHandle fade = isShow ? FadeTo(*group, 1.0f, kShowSeconds) : FadeTo(*group, 0.0f, kHideSeconds);
  _fadeTween = fade;
  co_await fade;
}

}  // namespace pw
