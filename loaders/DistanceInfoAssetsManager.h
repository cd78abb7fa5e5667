#pragma once
// Loads the match's distance labels (one DistancesData under the key match id + "distance") and places one
// label per record under the field. The load is requested as soon as the component is created. The loader
// releases its operation when it is destroyed, as the other loaders do.
#include <string>
#include <vector>

#include "content/Records.h"
#include "markers/DistanceRenderer.h"
#include "platform/assets/AssetOperation.h"
#include "platform/events/Event.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Template.h"

namespace pw {

class FieldManager;

class DistanceInfoAssetsManager : public Component {
 public:
  // Authoring data.
  TemplateOf<DistanceRenderer> _distanceRenderer;
  Ref<FieldManager> _fieldManager;
  std::string matchId;  // the match the scene was opened for (empty: none, every key then names no asset)

  AssetHandle<DistancesData> _handleArrowsData;  // the labels' operation (the name is historical)
  std::string key;                               // match id + "distance", set when created

  Event<> OnCompleted;  // once, when the labels have been placed
  Event<> OnError;      // once, when they failed to load

  const std::vector<Ref<DistanceRenderer>>& PlacedLabels() const { return _labels; }

  void OnCreated() override;
  void OnDestroyed() override;

 private:
  Routine LoadDistanceLabels();
  void PopulateLabels(const std::vector<DistanceData>& distanceDatas);
  void PopulateLabel(const DistanceData& distanceData);

  std::vector<Ref<DistanceRenderer>> _labels;
};

}  // namespace pw
