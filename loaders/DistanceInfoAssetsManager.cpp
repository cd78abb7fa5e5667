/*
 * Fetches the match's distance records and makes one label from each, in a routine started at
 * creation. The routine waits for the operation, hands the records to the populate methods and
 * then raises OnCompleted, or OnError if there is no client or the load failed. The handle keeps
 * the operation until destruction releases it.
 */
#include "loaders/DistanceInfoAssetsManager.h"

#include "entry/FieldManager.h"
#include "loaders/LoaderSupport.h"
#include "platform/scene/SceneObject.h"

namespace pw {

void DistanceInfoAssetsManager::OnCreated() {
  // The key comes first because the routine reads it, and matchId must already be set by then.
  key = matchId + "distance";
  StartRoutine(LoadDistanceLabels());  // at creation, not at start
}

void DistanceInfoAssetsManager::OnDestroyed() {
  content_detail::ReleaseThrough(GetWorld(), _handleArrowsData);
}

Routine DistanceInfoAssetsManager::LoadDistanceLabels() {
  Log& log = GetWorld().GetLog();
  AssetClient* client = GetWorld().GetService<AssetClient>();
  if (!client) {
    log.Info("LoadDistanceLabels status");
    log.Error("loading labels error " + content_detail::NoClientText("the distance labels " + key));
    OnError.Raise();
    co_return;
  }
  _handleArrowsData = client->LoadAssetAsync<DistancesData>(key);
  co_await _handleArrowsData;

  const DistancesData* labels = _handleArrowsData.Result();
  // Logged before the status is examined, so a failed load leaves this line too, without any label
  // text.
  log.Info("LoadDistanceLabels status" + (labels ? labels->ToString() : std::string()));
  if (_handleArrowsData.Status() == AsyncOperationStatus::Succeeded) {
    if (!labels) co_return;  // released while the routine waited
    PopulateLabels(labels->distanceDatas);
    // Raised for an empty record list as well, and also when some labels could not be made.
    OnCompleted.Raise();
  } else if (_handleArrowsData.Status() == AsyncOperationStatus::Failed) {
    log.Error("loading labels error " + _handleArrowsData.ExceptionText());
    OnError.Raise();
  }
}

void DistanceInfoAssetsManager::PopulateLabels(const std::vector<DistanceData>& distanceDatas) {
  for (const DistanceData& d : distanceDatas) PopulateLabel(d);
}

void DistanceInfoAssetsManager::PopulateLabel(const DistanceData& distanceData) {
  World& world = GetWorld();
  DistanceRenderer* label =
      content_detail::MakeFrom(world, _distanceRenderer, "DistanceInfoAssetsManager", "distance label");
  // A label that cannot be made is skipped, so _labels may be shorter than the record list and its
  // indices need not match the records.
  if (!label) return;
  label->Init(distanceData);
  if (FieldManager* field = _fieldManager.Get()) {
    field->AddChild(label->Object());
  } else {
    world.GetLog().Error(
        "DistanceInfoAssetsManager: no FieldManager is set; the label stays at the top level");
  }
  _labels.emplace_back(label);
}

}  // namespace pw
