#pragma once
// Places the coordinate file's hotspots: one Hotspot per entry of the list announced on
// FieldEventManager::AddHotspots, hung under the field. Subscribed while enabled.
#include <vector>

#include "coordinates/CoordinateData.h"
#include "coordinates/Hotspot.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class ModelProvider;

class HotspotManager : public Component {
 public:
  TemplateOf<Hotspot> _hotspotPrefab;  // its second child carries the picture surface
  Ref<ModelProvider> _modelProvider;

  // Every entry becomes a hotspot, whatever its hotspot flag. A failure ends the loop (hotspots already
  // placed stay) and passes on to the sender.
  void PlaceHotSpot(const std::vector<CoordinateData>& hotspots);

  void OnEnabled() override;
  void OnDisabled() override;
};

}  // namespace pw
