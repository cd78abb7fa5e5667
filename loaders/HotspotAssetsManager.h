#pragma once
// Loads every hotspot of the match (each HotspotData asset labelled both "hotspot" and the match id) and
// places, as each record arrives, its marker and its trigger volume under the field; announces the end of the
// load once, as completed or failed. Records that arrived before a failure keep their objects.
#include <memory>
#include <string>
#include <vector>

#include "content/MatchKeys.h"
#include "content/Records.h"
#include "markers/HotspotRenderer.h"
#include "markers/HotspotTriggerRenderer.h"
#include "platform/assets/AssetOperation.h"
#include "platform/events/Event.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class FieldManager;

class HotspotAssetsManager : public Component {
 public:
  // Authoring data.
  Ref<FieldManager> _fieldManager;
  TemplateOf<HotspotRenderer> _hotspotRenderer;
  TemplateOf<HotspotTriggerRenderer> _hotspotTriggerRenderer;
  std::string matchId;  // the match the scene was opened for (empty: none, every key then names no asset)

  AssetListHandle<HotspotData> hotspotHandle;  // owns the hotspots until released
  std::vector<std::string> keys;               // label, then the match id; set when created
  std::string label = std::string(kHotspotLabel);

  Event<> OnCompleted;  // once, when the load has ended successfully
  Event<> OnError;      // once, when it has ended in failure

  // The objects placed so far, in arrival order (marker i and trigger i come from the same record).
  const std::vector<Ref<HotspotRenderer>>& PlacedMarkers() const { return _markers; }
  const std::vector<Ref<HotspotTriggerRenderer>>& PlacedTriggers() const { return _triggers; }

  void OnCreated() override;
  void OnStarted() override;
  void OnDestroyed() override;

 private:
  Routine LoaddHotspots();
  // The per-record callback: the record comes with the ownership the operation holds, which the markers keep
  // a weak reference to.
  void PopulateHotspotData(const std::shared_ptr<const HotspotData>& hotspotdata);
  void OnLoadingCompleted(const AssetListHandle<HotspotData>& obj);

  std::vector<Ref<HotspotRenderer>> _markers;
  std::vector<Ref<HotspotTriggerRenderer>> _triggers;
};

}  // namespace pw
