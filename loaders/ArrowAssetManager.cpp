/*
 * Turns the match's path record into placed scene objects, in a routine that waits for the asset
 * client. Creation fixes the key, start launches the routine, and the routine keeps its operation
 * in the handle, lays everything out in one pass and then raises either OnCompleted with the path
 * or OnError. A record released during the wait raises neither. The size of populatedArrows,
 * compared with the number of points, tells the later steps whether markers and points still
 * correspond.
 */
#include "loaders/ArrowAssetManager.h"

#include "channels/Channels.h"
#include "entry/FieldManager.h"
#include "loaders/LoaderSupport.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"

namespace pw {

void ArrowAssetManager::OnCreated() {
  // matchId has to be set before creation: the key is built once here, and a later change would
  // not reach it.
  key = matchId + "arrow";
}

void ArrowAssetManager::OnEnabled() {
  // Paired with the removal in OnDisabled, so a restart raised while this loader is disabled
  // leaves the arrow colours alone.
  UIManagerChannels::RestartAR.Add<&ArrowAssetManager::ResetArrowColors>(this);
}

void ArrowAssetManager::OnStarted() {
  StartRoutine(LoadArrows());
}

void ArrowAssetManager::OnDisabled() {
  UIManagerChannels::RestartAR.Remove<&ArrowAssetManager::ResetArrowColors>(this);
}

void ArrowAssetManager::OnDestroyed() {
  content_detail::ReleaseThrough(GetWorld(), _handleArrowsData);
}

Routine ArrowAssetManager::LoadArrows() {
  Log& log = GetWorld().GetLog();
  AssetClient* client = GetWorld().GetService<AssetClient>();
  if (!client) {
    log.Info("LoadArrowsNew download status " + std::string(StatusName(AsyncOperationStatus::Failed)));
    log.Error("Arrows loading error " + content_detail::NoClientText("the arrow path " + key));
    OnError.Raise();
    co_return;
  }
  // Kept in the member, not in the routine, so that OnDestroyed can release it even while the load
  // is running.
  _handleArrowsData = client->LoadAssetAsync<ArrowsData>(key);
  co_await _handleArrowsData;

  const AsyncOperationStatus status = _handleArrowsData.Status();
  log.Info("LoadArrowsNew download status " + std::string(StatusName(status)));
  if (status == AsyncOperationStatus::Succeeded) {
    const ArrowsData* path = _handleArrowsData.Result();
    if (!path) co_return;  // released while the routine waited: nothing is left to lay out
    if (!_arrowRendererPrefab) {
      log.Error("Arrows loading error no arrow marker template is set");
      OnError.Raise();
      co_return;
    }
    PopulateArrows(path->arrowDatas);
    const int n = static_cast<int>(path->arrowDatas.size());
    // Catches markers that could not be made: with five points and one failure the list holds
    // four. What has been placed by then stays in the scene.
    if (populatedArrows.size() != static_cast<size_t>(n)) {
      log.Error("Arrows loading error only " + FormatCount(static_cast<int64_t>(populatedArrows.size())) +
                " of " + FormatCount(n) + " arrow markers could be made");
      OnError.Raise();
      co_return;
    }
    // An empty path passes the count check above, 0 against 0, and is turned away here.
    if (n < kMinimumPoints) {
      log.Error("Arrows loading error the path has " + FormatCount(n) + " points; at least " +
                FormatCount(kMinimumPoints) + " are needed");
      OnError.Raise();
      co_return;
    }
    // The reference leads into the record that the handle owns, so a receiver that needs the path
    // after its release has to copy it.
    OnCompleted.Raise(*path);  // receivers find every marker in place
  } else if (status == AsyncOperationStatus::Failed) {
    log.Error("Arrows loading error " + _handleArrowsData.ExceptionText());
    OnError.Raise();
  }
}

void ArrowAssetManager::PopulateArrows(const std::vector<ArrowData>& arrowDatas) {
  const int n = static_cast<int>(arrowDatas.size());
  for (int i = 0; i < n; ++i) {
    PopulateArrow(arrowDatas[static_cast<size_t>(i)], i);
    // The size equals i + 1 only while no marker has been missed, and only then does index i
    // belong to point i. If point 1 yields no marker, the list holds two at i = 2 instead of
    // three, so that pair and the later ones are not turned.
    if (i == 0 || populatedArrows.size() != static_cast<size_t>(i) + 1) continue;
    ArrowRenderer* previous = populatedArrows[static_cast<size_t>(i) - 1].Get();
    ArrowRenderer* current = populatedArrows[static_cast<size_t>(i)].Get();
    if (previous && current) previous->Object().LookAt(current->Object(), kWorldUp);
  }
  if (n == 0) return;
  // The last point shows no arrow, and its volume no longer reacts.
  if (populatedArrows.size() == static_cast<size_t>(n)) {
    if (ArrowRenderer* last = populatedArrows.back().Get()) last->Object().SetActive(false);
  }
  populateFinalMark(arrowDatas.back());
  if (n > 2) populateStartingPointTrigger(arrowDatas[2]);  // the third point, not the first
}

void ArrowAssetManager::PopulateArrow(const ArrowData& arrowData, int index) {
  GetWorld().GetLog().Info("ArrowData available x" + FormatNumber(arrowData.x) + " z" +
                           FormatNumber(-arrowData.z));
  ArrowRenderer* marker =
      content_detail::MakeFrom(GetWorld(), _arrowRendererPrefab, "ArrowAssetManager", "arrow marker");
  if (!marker) return;
  marker->Init(arrowData, index);
  Attach(marker->Object());
  populatedArrows.emplace_back(marker);
}

void ArrowAssetManager::populateFinalMark(const ArrowData& arrowData) {
  // A missing template is only logged: LoadArrows checks the markers and the number of points, not
  // this mark, so the path can still complete.
  if (!_finalMarkPrefab) {
    GetWorld().GetLog().Error("ArrowAssetManager: no final mark template is set");
    return;
  }
  SceneObject& mark = GetWorld().Instantiate(_finalMarkPrefab);
  Attach(mark);
  mark.SetLocalPosition(FieldPoint(arrowData.x, 0.0f, arrowData.z));
  _finalMark = Ref<SceneObject>(mark);
}

void ArrowAssetManager::populateStartingPointTrigger(const ArrowData& arrowData) {
  if (!_startingPointTriggerPrefab) {
    GetWorld().GetLog().Error("ArrowAssetManager: no starting-point trigger template is set");
    return;
  }
  SceneObject& trigger = GetWorld().Instantiate(_startingPointTriggerPrefab);
  trigger.SetLocalPosition(FieldPoint(arrowData.x, 0.0f, arrowData.z));
  Attach(trigger);
  _startingPointTrigger = Ref<SceneObject>(trigger);
}

void ArrowAssetManager::ResetArrowColors() {
  // Switched-off markers are included; a transparent marker ignores the call.
  for (const Ref<ArrowRenderer>& marker : populatedArrows)
    if (ArrowRenderer* m = marker.Get()) m->SetUnmarked();
}

// Having no field does not count as a loading error; the child keeps existing outside the field
// and the layout goes on.
void ArrowAssetManager::Attach(SceneObject& child) {
  if (FieldManager* field = _fieldManager.Get()) {
    field->AddChild(child);
  } else {
    GetWorld().GetLog().Error("ArrowAssetManager: no FieldManager is set; " + child.Name() +
                              " stays at the top level");
  }
}

}  // namespace pw
