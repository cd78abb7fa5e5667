#include "entry/ARModelManager.h"

#include "entry/FieldManager.h"
#include "platform/ar/ARAnchor.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/World.h"
#include "ui/UIManager.h"

namespace pw {

void ARModelManager::OnEnabled() { UIManager::RestartAR.Add<&ARModelManager::ClearSession>(this); }
void ARModelManager::OnDisabled() { UIManager::RestartAR.Remove<&ARModelManager::ClearSession>(this); }

void ARModelManager::OnFrame() {
  // The readiness gate: each loader reports once per scene load, so it opens at most once.
  if (_hotspotLoaded && _playersLoaded && _arrowsLoaded && _distanceLoaded) {
    OnFieldReady();
    _hotspotLoaded = _playersLoaded = _arrowsLoaded = _distanceLoaded = false;
  }
}

void ARModelManager::OnFieldReady() {
  if (auto* ui = _uiManager.Get())
    StartRoutine(ui->OnAssetsLoadingCompleted());
  else
    GetWorld().GetLog().Error("ARModelManager: the field is ready but there is no UI flow to start");
}

void ARModelManager::OnArrowsLoaded(const ArrowsData& arrowsData) {
  _arrowsLoaded = true;
  if (arrowsData.arrowDatas.empty()) return;  // counts as loaded; the first-arrow position stays
  const ArrowData& r = arrowsData.arrowDatas.front();
  _firstArrowPosition = {r.x, 0.0f, -r.z};
}

void ARModelManager::OnUserAnchored(ARAnchor* arAnchor) {
  if (!arAnchor || !arAnchor->IsAlive()) {
    GetWorld().GetLog().Error("ARModelManager: OnUserAnchored was given no anchor; the field stays where it is");
    return;
  }
  _isModelAnchored = true;
  _currentAnchor = Ref<ARAnchor>(arAnchor);
  onModelAnchored.Raise();  // listeners see the field's pose from before the placement
  if (auto* field = _fieldManager.Get()) {
    field->AttachToAnchor(*arAnchor);
    field->MoveUnderCamera(_firstArrowPosition);
  }
}

void ARModelManager::ChangeAnchorScale(Vec3 scale) {
  Log& log = GetWorld().GetLog();
  log.Info("ARModelManager: ChangeModeScale " + FormatVector(scale));
  log.Info("scale " + FormatNumber(scale.x) + " y " + FormatNumber(scale.y) + " z" + FormatNumber(scale.z));
  ARAnchor* anchor = _currentAnchor.Get();
  if (!anchor || anchor->Object().IsDestroyPending()) {
    log.Error("ARModelManager: ChangeModeScale without an anchor changes nothing");
    return;
  }
  // The field and every marker scale with the anchor, about the anchor's origin.
  anchor->Object().SetLocalScale(scale);
}

void ARModelManager::ClearSession() {
  ARAnchor* anchor = _currentAnchor.Get();
  if (!anchor || anchor->Object().IsDestroyPending()) return;
  SceneObject& anchorObject = anchor->Object();
  anchorObject.DetachChildren();  // frees the field, keeping its world pose
  GetWorld().Destroy(anchorObject);
  // Detaching from a scaled anchor left the field with the anchor's scale as its own: HideField restores 1.
  if (auto* field = _fieldManager.Get()) field->HideField();
  _isModelAnchored = false;
}

}  // namespace pw
