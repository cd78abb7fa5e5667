/*
 * Passes each list by reference to its process-wide channel, with logging around the player send.
 */
#include "coordinates/FieldEventManager.h"

#include "platform/scene/World.h"

namespace pw {

void FieldEventManager::SendAddHotspotsEvent(const std::vector<CoordinateData>& hotspotList) {
  AddHotspots.Raise(hotspotList);
}

// The list has to outlive the send: the arrow placer hands the same reference on, and the guide
// arrow keeps its address.
void FieldEventManager::SendAddArrowsEvent(const std::vector<CoordinateData>& arrowList) {
  AddArrows.Raise(arrowList);
}

void FieldEventManager::SendAddPlayersEvent(const std::vector<CoordinateData>& playersList) {
  Log& log = GetWorld().GetLog();
  log.Info("FieldEventManager: SendAddPlayersEvent");
  if (AddPlayers.Empty()) {
    log.Info("FieldEventManager: AddPlayers is null");
    return;
  }
  AddPlayers.Raise(playersList);
}

}  // namespace pw
