#include "entry/ARModelManager.h"

#include "entry/FieldManager.h"
#include "entry/FloorFit.h"
#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARSession.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "ui/UIManager.h"

namespace pw {

void ARModelManager::OnEnabled() {
  UIManager::RestartAR.Add<&ARModelManager::ClearSession>(this);
}
void ARModelManager::OnDisabled() {
  UIManager::RestartAR.Remove<&ARModelManager::ClearSession>(this);
}

void ARModelManager::OnFrame() {
  // The readiness gate: each loader reports once per scene load, so it opens at most once.
  if (_hotspotLoaded && _playersLoaded && _arrowsLoaded && _distanceLoaded) {
    OnFieldReady();
    _hotspotLoaded = _playersLoaded = _arrowsLoaded = _distanceLoaded = false;
  }
  WatchDevice();
  if (_isModelAnchored) WatchTracking();
}

bool ARModelManager::DeviceTracked() const {
  // A session that does not track at all (before it starts, after it ends) runs nothing to be lost.
  const ARSessionService* session = GetWorld().GetService<ARSessionService>();
  return !session || !session->IsTracking() || session->CameraTrackingState() == TrackingState::Tracking;
}

void ARModelManager::WatchDevice() {
  const bool lost = !DeviceTracked();
  if (lost == _deviceLost) return;
  _deviceLost = lost;
  // A placed field says so itself, in its own lines (WatchTracking).
  if (!_isModelAnchored)
    GetWorld().GetLog().Info(lost ? "ARModelManager: the device's own tracking is lost"
                                  : "ARModelManager: the device's own tracking is back");
  ShowMessage();
}

void ARModelManager::WatchTracking() {
  ARAnchor* anchor = _currentAnchor.Get();
  const bool present = anchor && !anchor->Object().IsDestroyPending();
  Log& log = GetWorld().GetLog();
  if (present && anchor->sessionEnded) {
    // A new tracking session knows nothing of the anchor: it will not come back, and nothing is lost to report.
    log.Info("ARModelManager: the tracking session of the field's anchor has ended; the placement is reset");
    SetTrackingLost(false);
    ResetPlacement();
    return;
  }
  const bool anchorTracked = present && anchor->trackingState == TrackingState::Tracking;
  const bool tracked = anchorTracked && DeviceTracked();
  if (!_trackingLost) {
    if (tracked) return;
    _lostByDevice = anchorTracked;
    log.Info(
        _lostByDevice
            ? "ARModelManager: the device's own tracking is lost; the field is hidden until it returns"
            : "ARModelManager: tracking of the field's anchor is lost; the field is hidden until it returns");
    _lostSeconds = 0.0f;
    SetTrackingLost(true);
    SetFieldShown(false);
    return;
  }
  if (tracked) {
    log.Info(_lostByDevice
                 ? "ARModelManager: the device's own tracking is back; the field stands where it was"
                 : "ARModelManager: tracking of the field's anchor is back; the field stands where it was");
    SetTrackingLost(false);
    SetFieldShown(true);
    return;
  }
  _lostSeconds += GetWorld().DeltaTime();
  if (!(_lostSeconds >= _trackingLostResetSeconds)) return;
  log.Info("ARModelManager: tracking did not return within " + FormatNumber(_trackingLostResetSeconds) +
           " s; the placement is reset");
  SetTrackingLost(false);
  ResetPlacement();
}

void ARModelManager::ResetPlacement() {
  if (OnPlacementLost.Empty())
    ClearSession();
  else
    OnPlacementLost.Raise();
}

void ARModelManager::SetTrackingLost(bool lost) {
  _trackingLost = lost;
  ShowMessage();
}

void ARModelManager::ShowMessage() {
  if (auto* message = _trackingLostMessage.Get()) message->SetActive(_trackingLost || _deviceLost);
}

void ARModelManager::SetFieldShown(bool shown) {
  // Only the field is hidden: the anchor, its scale and the field's pose under it stay for its return.
  if (auto* field = _fieldManager.Get()) {
    if (auto* root = field->_field.Get()) root->SetActive(shown);
    return;
  }
  if (shown) {
    for (const Ref<SceneObject>& hidden : _hiddenUnderAnchor)
      if (SceneObject* object = hidden.Get()) object->SetActive(true);
    _hiddenUnderAnchor.clear();
    return;
  }
  _hiddenUnderAnchor.clear();
  ARAnchor* anchor = _currentAnchor.Get();
  if (!anchor || anchor->Object().IsDestroyPending()) return;
  SceneObject& anchorObject = anchor->Object();
  for (int i = 0; i < anchorObject.ChildCount(); ++i) {
    SceneObject* child = anchorObject.Child(i);
    if (!child || !child->ActiveSelf()) continue;
    child->SetActive(false);
    _hiddenUnderAnchor.emplace_back(*child);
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
    GetWorld().GetLog().Error(
        "ARModelManager: OnUserAnchored was given no anchor; the field stays where it is");
    return;
  }
  _isModelAnchored = true;
  _currentAnchor = Ref<ARAnchor>(arAnchor);
  if (_trackingLost) SetTrackingLost(false);  // a new anchor ends the wait for the old one
  onModelAnchored.Raise();                    // listeners see the field's pose from before the placement
  if (auto* field = _fieldManager.Get()) {
    field->AttachToAnchor(*arAnchor);
    field->MoveUnderCamera(_firstArrowPosition);
    FitToFloor(*arAnchor);
  }
}

void ARModelManager::FitToFloor(const ARAnchor& anchor) {
  if (!(_fieldSize.x > 0.0f && _fieldSize.y > 0.0f)) return;
  auto* planes = GetWorld().GetService<ARPlaneManager>();
  const ARPlane* floor = planes ? planes->GetPlane(anchor.attachedPlaneId) : nullptr;
  const std::optional<Vec2> size = floor ? FloorSize(*floor) : std::nullopt;
  if (!size || FloorHolds(*size, _fieldSize)) return;
  const Vec2 half = _fieldSize * 0.5f;
  GetWorld().GetLog().Info("ARModelManager: the floor, " + FormatNumber(size->x) + " x " +
                           FormatNumber(size->y) + " m, is smaller than the field at 1:1, " +
                           FormatNumber(_fieldSize.x) + " x " + FormatNumber(_fieldSize.y) +
                           " m: it is placed at 1:2" +
                           (FloorHolds(*size, half) ? "" : ", still larger than the floor"));
  OnFloorSmallerThanField.Raise();
  // The size changed about the anchor's origin: the first arrow goes below the visitor again.
  if (auto* field = _fieldManager.Get()) field->MoveUnderCamera(_firstArrowPosition);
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

void ARModelManager::TurnField(float degrees) {
  FieldManager* field = _fieldManager.Get();
  ARAnchor* anchor = _currentAnchor.Get();
  if (!_isModelAnchored || !field || !anchor || anchor->Object().IsDestroyPending()) return;
  field->TurnAboutAnchor(degrees);
}

void ARModelManager::ClearSession() {
  if (_trackingLost) SetTrackingLost(false);
  _hiddenUnderAnchor.clear();  // what the loss hid stays hidden: the restart takes it away
  ARAnchor* anchor = _currentAnchor.Get();
  if (!anchor || anchor->Object().IsDestroyPending()) {
    // An anchor that went away by another road leaves nothing to detach, but the placement is over all the same.
    _isModelAnchored = false;
    return;
  }
  SceneObject& anchorObject = anchor->Object();
  anchorObject.DetachChildren();  // frees the field, keeping its world pose
  GetWorld().Destroy(anchorObject);
  // Detaching from a scaled anchor left the field with the anchor's scale as its own: HideField restores 1.
  if (auto* field = _fieldManager.Get()) field->HideField();
  _isModelAnchored = false;
}

}  // namespace pw
