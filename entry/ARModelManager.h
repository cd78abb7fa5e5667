#pragma once
// The field anchoring controller. It collects the loaders' reports and, once the arrow path, hotspots, players
// and distance labels are all in, starts the UI flow's loading-complete routine; it receives the anchor from
// floor targeting, announces it, and drives the FieldManager; it applies size changes to the anchor; and it
// clears the anchor on restart.
//
// While the field is anchored it watches the anchor: when the tracking service stops tracking it (or it goes
// away by any road but the restart), the field is hidden and the visitor is asked to point at the floor again.
// If the anchor is tracked again within _trackingLostResetSeconds, the field returns where it stood; if not,
// OnPlacementLost is raised, which the authoring connects to what the reset button does, so the next tap
// places the field again. An anchor whose tracking session has ended (a new session knows nothing of it) resets
// the placement at once, with no message. The device losing its own pose counts as a loss of the placed field
// too, and shows the same message, placed or not, for as long as it lasts.
//
// A placement on a floor smaller than the field at 1:1 (_fieldSize, authoring data; zero leaves the size
// alone) places it at 1:2, the smaller of the offered sizes: the controller raises OnFloorSmallerThanField,
// which the authoring connects to what the 1:2 button does, and recentres the field on the first arrow at that
// size. A floor of no known size (a plane without an outline) is taken to hold it.
//
// The field that hides is the FieldManager's. A scene without one builds its field on the anchor itself (the
// coordinate pipeline's provider hangs its field object under the anchor floor targeting placed): there what
// hangs under the anchor is hidden, and shown again when the anchor returns.
#include <vector>

#include "channels/Channels.h"
#include "content/Records.h"
#include "platform/core/Math.h"
#include "platform/events/Event.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class ARAnchor;
class SceneObject;
class FieldManager;
class UIManager;

class ARModelManager : public Component, public ARModelManagerChannels {
 public:
  Ref<FieldManager> _fieldManager;  // authoring data
  Ref<UIManager> _uiManager;        // authoring data

  bool _hotspotLoaded = false;
  bool _playersLoaded = false;
  bool _arrowsLoaded = false;
  bool _distanceLoaded = false;
  bool _assetsLoadingError = false;  // nothing reads it
  Ref<ARAnchor> _currentAnchor;      // reads as absent once the restart destroyed it
  Vec3 _firstArrowPosition{0.0f};    // field space: (x, 0, -z) of the first ArrowData
  Ref<SceneObject>
      _trackingLostMessage;  // authoring data: shown while the placed anchor, or the device's own
                             // pose, is not tracked
  float _trackingLostResetSeconds = 4.0f;  // authoring data: how long a lost anchor may take to come back

  Vec2 _fieldSize{
      0.0f};  // authoring data: the field's footprint at 1:1 (metres); zero: not fitted to the floor
  // Raised at a placement on a floor smaller than the field at 1:1 (connected by the authoring to the 1:2 button's
  // actions); the field is recentred after it.
  Event<> OnFloorSmallerThanField;

  // Raised when the anchor has not come back in time (connected by the authoring to the reset's actions).
  // Without a listener the controller clears the anchor itself.
  Event<> OnPlacementLost;

  bool IsModelAnchored() const { return _isModelAnchored; }
  // Anchored, and the anchor is not tracked now: the field is hidden until it returns or the placement resets.
  bool IsTrackingLost() const { return _trackingLost; }

  // Targets of the loaders' completion and error notifications (connected by the authoring).
  void OnHotspotsLoaded() { _hotspotLoaded = true; }
  void OnPlayersLoaded() { _playersLoaded = true; }
  void OnArrowsLoaded(const ArrowsData& arrowsData);
  void OnDistanceLoaded() { _distanceLoaded = true; }
  void OnAssetsLoadingError() { _assetsLoadingError = true; }

  void OnUserAnchored(ARAnchor* arAnchor);
  void ChangeAnchorScale(Vec3 scale);
  // Turns the placed field about its anchor (the visitor's two fingers); nothing while not anchored.
  void TurnField(float degrees);
  void ClearSession();

  void OnEnabled() override;
  void OnDisabled() override;
  void OnFrame() override;

 private:
  void OnFieldReady();
  void FitToFloor(const ARAnchor& anchor);
  bool DeviceTracked() const;
  void WatchDevice();
  void WatchTracking();
  void ResetPlacement();
  void SetTrackingLost(bool lost);
  void ShowMessage();
  void SetFieldShown(bool shown);
  bool _isModelAnchored = false;
  bool _trackingLost = false;
  bool _lostByDevice = false;  // the loss under way is the device's own, its anchor still tracked
  bool _deviceLost = false;    // the device's own pose is lost now
  float _lostSeconds = 0.0f;
  std::vector<Ref<SceneObject>> _hiddenUnderAnchor;  // without a FieldManager: what the loss hid
};

}  // namespace pw
