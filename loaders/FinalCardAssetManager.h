#pragma once
// Loads the match's final card (one FinalCardData under the key match id + "finalcard") and creates the card,
// a card of the user interface at the top level of the scene (not under the field). Nothing waits for it: a
// card that fails to load leaves the end of the path without one.
#include <string>

#include "content/Records.h"
#include "markers/FinalCardRenderer.h"
#include "platform/assets/AssetOperation.h"
#include "platform/events/Event.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class FinalCardAssetManager : public Component {
 public:
  // Authoring data.
  TemplateOf<FinalCardRenderer> _finalCardRendererPrefab;
  std::string matchId;  // the match the scene was opened for (empty: none, every key then names no asset)
  std::string key;      // match id + "finalcard", set when created
  AssetHandle<FinalCardData> _handleFinalCard;  // owns the card's record until released

  Event<> OnCompleted;  // once, when the card has been created
  Event<> OnError;      // once, when it failed to load

  // The load routine while it runs; empty before the first start.
  RoutineHandle LoadRoutine() const { return _loadRoutine; }
  FinalCardRenderer* Card() const { return _card.Get(); }

  void OnCreated() override;
  void OnStarted() override;
  void OnDestroyed() override;

 private:
  Routine LoadFinalCard();
  void PopulateFinalCardData(const FinalCardData& finalCardData);

  RoutineHandle _loadRoutine;
  Ref<FinalCardRenderer> _card;
};

}  // namespace pw
