#pragma once
// Places the coordinate file's player frames: for the image list announced on FieldEventManager::AddPlayers,
// one PlayerFrame per player entry (CoordinateData::IsPlayerData), hung under the field. Subscribed while
// enabled.
#include <vector>

#include "coordinates/CoordinateData.h"
#include "coordinates/PlayerFrame.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class ModelProvider;

class NewPlayerManager : public Component {
 public:
  Ref<ModelProvider> _modelProvider;
  TemplateOf<PlayerFrame> _playerFramePrefab;

  // Logs "NewPlayerManager: AddPlayers Count" + the number of entries and places the player entries. A
  // failure ends the loop (frames already placed stay) and passes on to the sender.
  void AddPlayers(const std::vector<CoordinateData>& playerCoordinates);
  void AddPlayer(const CoordinateData& cd);

  void OnEnabled() override;
  void OnDisabled() override;
};

}  // namespace pw
