#pragma once
// The field anchoring controller. It collects the loaders' reports and, once the arrow path, hotspots, players
// and distance labels are all in, starts the UI flow's loading-complete routine; it receives the anchor from
// floor targeting, announces it, and drives the FieldManager; it applies size changes to the anchor; and it
// clears the anchor on restart.
#include "channels/Channels.h"
#include "content/Records.h"
#include "platform/core/Math.h"
#include "platform/events/Event.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class ARAnchor;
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

  bool IsModelAnchored() const { return _isModelAnchored; }

  // Targets of the loaders' completion and error notifications (connected by the authoring).
  void OnHotspotsLoaded() { _hotspotLoaded = true; }
  void OnPlayersLoaded() { _playersLoaded = true; }
  void OnArrowsLoaded(const ArrowsData& arrowsData);
  void OnDistanceLoaded() { _distanceLoaded = true; }
  void OnAssetsLoadingError() { _assetsLoadingError = true; }

  void OnUserAnchored(ARAnchor* arAnchor);
  void ChangeAnchorScale(Vec3 scale);
  void ClearSession();

  void OnEnabled() override;
  void OnDisabled() override;
  void OnFrame() override;

 private:
  void OnFieldReady();
  bool _isModelAnchored = false;
};

}  // namespace pw
