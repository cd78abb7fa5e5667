/*
 * Turns an announced image list into player frames on the field. The channel binding made on
 * enabling and removed on disabling brings the list to AddPlayers, which hands each player entry
 * to AddPlayer to be instantiated, parented and initialised.
 */
#include "coordinates/NewPlayerManager.h"

#include "coordinates/FieldEventManager.h"
#include "coordinates/ModelProvider.h"
#include "coordinates/PipelineSupport.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/World.h"

namespace pw {

void NewPlayerManager::OnEnabled() {
  GetWorld().GetLog().Info("NewPlayerManager: OnEnable");
  FieldEventManager::AddPlayers.Add<&NewPlayerManager::AddPlayers>(this);
}

void NewPlayerManager::OnDisabled() {
  GetWorld().GetLog().Info("NewPlayerManager: OnDisable");
  FieldEventManager::AddPlayers.Remove<&NewPlayerManager::AddPlayers>(this);
}

void NewPlayerManager::AddPlayers(const std::vector<CoordinateData>& playerCoordinates) {
  GetWorld().GetLog().Info("NewPlayerManager: AddPlayers Count" +
                           FormatCount(static_cast<std::int64_t>(playerCoordinates.size())));
  // Iterates by reference because each frame keeps the address of its entry; a loop copy would
  // leave it dangling.
  for (const CoordinateData& entry : playerCoordinates)
    if (entry.IsPlayerData()) AddPlayer(entry);
}

void NewPlayerManager::AddPlayer(const CoordinateData& cd) {
  GetWorld().GetLog().Info("NewPlayerManager: AddPlayer " + cd.GetImageUrl().value_or(""));
  if (!_playerFramePrefab) FailStep("NewPlayerManager: _playerFramePrefab is not set");
  PlayerFrame& frame = GetWorld().Instantiate(_playerFramePrefab);
  ModelProvider* provider = _modelProvider.Get();
  if (!provider) FailStep("NewPlayerManager: _modelProvider is not set");
  // Parent before Init: AttachChild keeps the world pose, while Init writes a local pose that is
  // meant relative to the field.
  provider->AttachChild(frame.Object());
  frame.Init(cd);
}

}  // namespace pw
