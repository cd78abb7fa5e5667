/*
 * Loads one record and makes the final card from it. Start launches the routine, which waits for
 * the operation, builds and fills the card and then reports through OnCompleted or OnError. The
 * handle holds the record until destruction releases it.
 */
#include "loaders/FinalCardAssetManager.h"

#include "loaders/LoaderSupport.h"

namespace pw {

void FinalCardAssetManager::OnCreated() {
  key = matchId + "finalcard";
}

void FinalCardAssetManager::OnStarted() {
  // A load still running from an earlier start is stopped first, so that two routines do not each
  // make a card. The handle is tested before the world is asked, as it is empty on the first
  // start.
  if (_loadRoutine && GetWorld().IsRoutineRunning(_loadRoutine)) StopRoutine(_loadRoutine);
  _loadRoutine = StartRoutine(LoadFinalCard());
}

void FinalCardAssetManager::OnDestroyed() {
  content_detail::ReleaseThrough(GetWorld(), _handleFinalCard);
}

Routine FinalCardAssetManager::LoadFinalCard() {
  Log& log = GetWorld().GetLog();
  AssetClient* client = GetWorld().GetService<AssetClient>();
  if (!client) {
    log.Info("LoadFinalCard");
    log.Error("FinalCard loading error " + content_detail::NoClientText("the final card " + key));
    OnError.Raise();
    co_return;
  }
  _handleFinalCard = client->LoadAssetAsync<FinalCardData>(key);
  co_await _handleFinalCard;

  log.Info("LoadFinalCard");
  if (_handleFinalCard.Status() == AsyncOperationStatus::Succeeded) {
    const FinalCardData* card = _handleFinalCard.Result();
    if (!card) co_return;  // released while the routine waited
    PopulateFinalCardData(*card);
    OnCompleted.Raise();
  } else if (_handleFinalCard.Status() == AsyncOperationStatus::Failed) {
    log.Error("FinalCard loading error " + _handleFinalCard.ExceptionText());
    OnError.Raise();
  }
}

void FinalCardAssetManager::PopulateFinalCardData(const FinalCardData& finalCardData) {
  // Made at the top level; creating it enables it, which subscribes it to the final-card channel before Init.
  FinalCardRenderer* card =
      content_detail::MakeFrom(GetWorld(), _finalCardRendererPrefab, "FinalCardAssetManager", "final card");
  if (!card) return;
  card->Init(finalCardData);
  // Stored only after Init, so Card() does not hand out a card that has yet to receive its data.
  _card = Ref<FinalCardRenderer>(card);
}

}  // namespace pw
