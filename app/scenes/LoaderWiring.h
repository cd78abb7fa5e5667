#pragma once
// The connections the experience's authoring makes between the loaders and the field anchoring controller:
// each loader's completion to its ARModelManager receiver, and every loader's error to OnAssetsLoadingError.
// Any loader may be absent (nullptr). Call it while the scene is being built, before the components' created
// steps: the distance loader starts loading as soon as it is created. The controller must outlive the
// loaders' notifications (in the scene both live as long as the experience). The guide arrow's OnArrowsLoaded
// is connected by its own wiring.
namespace pw {

class ARModelManager;
class ArrowAssetManager;
class DistanceInfoAssetsManager;
class HotspotAssetsManager;
class PlayerAssetManager;

void ConnectLoadersToAnchoring(ARModelManager& model, ArrowAssetManager* arrows,
                               HotspotAssetsManager* hotspots, PlayerAssetManager* players,
                               DistanceInfoAssetsManager* distances);

}  // namespace pw
