/*
 * Turns each announced entry into a hotspot, in list order, while the component is enabled.
 */
#include "coordinates/HotspotManager.h"

#include "coordinates/FieldEventManager.h"
#include "coordinates/ModelProvider.h"
#include "coordinates/PipelineSupport.h"
#include "platform/scene/World.h"

namespace pw {

void HotspotManager::OnEnabled() {
  FieldEventManager::AddHotspots.Add<&HotspotManager::PlaceHotSpot>(this);
}
void HotspotManager::OnDisabled() {
  FieldEventManager::AddHotspots.Remove<&HotspotManager::PlaceHotSpot>(this);
}

void HotspotManager::PlaceHotSpot(const std::vector<CoordinateData>& hotspots) {
  for (const CoordinateData& entry : hotspots) {
    // Both references are checked per entry, so an empty list passes even when neither is set.
    if (!_hotspotPrefab) FailStep("HotspotManager: _hotspotPrefab is not set");
    Hotspot& hotspot = GetWorld().Instantiate(_hotspotPrefab);
    ModelProvider* provider = _modelProvider.Get();
    if (!provider) FailStep("HotspotManager: _modelProvider is not set");
    // Attached before Init, whose local position and turn count from the parent.
    provider->AttachChild(hotspot.Object());
    hotspot.Init(entry);
  }
}

}  // namespace pw
