#pragma once
// Loads every player of the match (each PlayerData asset labelled both "player" and the match id) and places
// a portrait under the field as each record arrives; announces the end of the load once, as completed or
// failed.
#include <string>
#include <vector>

#include "content/MatchKeys.h"
#include "content/Records.h"
#include "markers/PlayerRenderer.h"
#include "platform/assets/AssetOperation.h"
#include "platform/events/Event.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class FieldManager;

class PlayerAssetManager : public Component {
 public:
  // Authoring data.
  TemplateOf<PlayerRenderer> _playerRendererPrefab;
  Ref<FieldManager> _fieldManager;
  std::string matchId;  // the match the scene was opened for (empty: none, every key then names no asset)

  AssetListHandle<PlayerData> handle;  // owns the players until released
  std::string label = std::string(kPlayerLabel);
  std::vector<std::string> keys;  // label, then the match id; set when created

  Event<> OnCompleted;  // once, when the load has ended successfully
  Event<> OnError;      // once, when it has ended in failure

  // The portraits placed so far, in arrival order.
  const std::vector<Ref<PlayerRenderer>>& PlacedPortraits() const { return _portraits; }

  void OnCreated() override;
  void OnStarted() override;
  void OnDestroyed() override;

 private:
  Routine LoadPlayers();
  void PopulatePlayerData(const PlayerData& playerData);
  void OnLoadCompleted(const AssetListHandle<PlayerData>& obj);

  std::vector<Ref<PlayerRenderer>> _portraits;
};

}  // namespace pw
