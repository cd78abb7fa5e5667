/*
 * Subscribes one anchoring controller to the completion and error events of up to four loaders.
 * Each completion has a receiver of its own, so the controller learns which kind is ready. The
 * error events carry no argument, so the shared receiver is not told which loader failed.
 */
#include "app/scenes/LoaderWiring.h"

#include "entry/ARModelManager.h"
#include "loaders/ArrowAssetManager.h"
#include "loaders/DistanceInfoAssetsManager.h"
#include "loaders/HotspotAssetsManager.h"
#include "loaders/PlayerAssetManager.h"

namespace pw {

void ConnectLoadersToAnchoring(ARModelManager& model, ArrowAssetManager* arrows,
                               HotspotAssetsManager* hotspots, PlayerAssetManager* players,
                               DistanceInfoAssetsManager* distances) {
  // An absent loader is skipped, so its completion never reaches the controller from here.
  if (arrows) {
    arrows->OnCompleted.Add<&ARModelManager::OnArrowsLoaded>(&model);
    arrows->OnError.Add<&ARModelManager::OnAssetsLoadingError>(&model);
  }
  if (hotspots) {
    hotspots->OnCompleted.Add<&ARModelManager::OnHotspotsLoaded>(&model);
    hotspots->OnError.Add<&ARModelManager::OnAssetsLoadingError>(&model);
  }
  if (players) {
    players->OnCompleted.Add<&ARModelManager::OnPlayersLoaded>(&model);
    players->OnError.Add<&ARModelManager::OnAssetsLoadingError>(&model);
  }
  if (distances) {
    distances->OnCompleted.Add<&ARModelManager::OnDistanceLoaded>(&model);
    distances->OnError.Add<&ARModelManager::OnAssetsLoadingError>(&model);
  }
}

}  // namespace pw
