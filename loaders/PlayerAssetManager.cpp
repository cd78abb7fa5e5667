#include "loaders/PlayerAssetManager.h"

#include "entry/FieldManager.h"
#include "loaders/LoaderSupport.h"
#include "platform/scene/SceneObject.h"

namespace pw {

void PlayerAssetManager::OnCreated() {
  keys = {label, matchId};
}

void PlayerAssetManager::OnStarted() {
  StartRoutine(LoadPlayers());
}

void PlayerAssetManager::OnDestroyed() {
  content_detail::ReleaseThrough(GetWorld(), handle);
}

Routine PlayerAssetManager::LoadPlayers() {
  AssetClient* client = GetWorld().GetService<AssetClient>();
  if (!client) {
    // A world without an asset client is a fault of the program's set-up, not of the content: say so.
    GetWorld().GetLog().Error("PlayerAssetManager: loading error " +
                              content_detail::NoClientText("the players " + KeyListText(keys)));
    OnError.Raise();
    co_return;
  }
  Ref<PlayerAssetManager> self(this);
  handle = client->LoadAssetsAsync<PlayerData>(keys, [self](const PlayerData& playerData) {
    if (PlayerAssetManager* loader = self.Get()) loader->PopulatePlayerData(playerData);
  });
  handle.AddCompleted([self](const AssetListHandle<PlayerData>& obj) {
    if (PlayerAssetManager* loader = self.Get()) loader->OnLoadCompleted(obj);
  });
  co_await handle;
}

void PlayerAssetManager::PopulatePlayerData(const PlayerData& playerData) {
  World& world = GetWorld();
  PlayerRenderer* portrait =
      content_detail::MakeFrom(world, _playerRendererPrefab, "PlayerAssetManager", "player portrait");
  if (!portrait) return;
  // Placed before it is attached, unlike the hotspots.
  portrait->Init(playerData);
  if (FieldManager* field = _fieldManager.Get()) {
    field->AddChild(portrait->Object());
  } else {
    world.GetLog().Error("PlayerAssetManager: no FieldManager is set; the portrait stays at the top level");
  }
  _portraits.emplace_back(portrait);
}

void PlayerAssetManager::OnLoadCompleted(const AssetListHandle<PlayerData>& obj) {
  if (obj.Status() == AsyncOperationStatus::Succeeded) {
    OnCompleted.Raise();
  } else if (obj.Status() == AsyncOperationStatus::Failed) {
    // Which player failed and why, for the author; the ones that loaded stay placed.
    // No error line for this kind; the operation's text says what failed.
    OnError.Raise();
  }
}

}  // namespace pw
