/*
 * Subscribes the anchoring model to the content loaders: each kind of content gets its own
 * completion handler, while a failure of any loader ends in one shared error handler.
 */
#include "content/LoaderWiring.h"

#include "content/ArrowAssetManager.h"
#include "content/DistanceInfoAssetsManager.h"
#include "content/HotspotAssetsManager.h"
#include "content/PlayerAssetManager.h"
#include "entry/ARModelManager.h"

namespace pw {

// A null loader is skipped, so a scene may lack some of them. The events get the model's address
// and nothing here removes it again, so the model has to stay alive while they can fire.
void ConnectLoadersToAnchoring(ARModelManager& model, ArrowAssetManager* arrows,
                               HotspotAssetsManager* hotspots, PlayerAssetManager* players,
                               DistanceInfoAssetsManager* distances) {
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
