#pragma once
// The program's line for a match that cannot start. The anchoring controller opens the experience only once
// the arrow path, the hotspots, the players and the distance labels have all loaded; a kind that fails keeps
// it on its intro screen for good, and the hotspot and player loaders log nothing of their own when they
// fail. So the authoring connects this reporter to the four loaders' error notifications: each failure gives
// one error line naming the match, the kind, the keys it was asked for and why it failed, e.g.
//
//   the match A12 cannot start: its hotspots (keys [hotspot, A12]) did not load: no asset carries the keys
//   [hotspot, A12]
//
// The loaders' own lines stay as they are. Runs on the main thread, where the loaders raise their errors.
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {
class ArrowAssetManager;
class DistanceInfoAssetsManager;
class HotspotAssetsManager;
class PlayerAssetManager;
}  // namespace pw

namespace pw::app {

class GateFailureReport : public Component {
 public:
  // Authoring data: the loaders the readiness gate waits for.
  Ref<ArrowAssetManager> arrows;
  Ref<HotspotAssetsManager> hotspots;
  Ref<PlayerAssetManager> players;
  Ref<DistanceInfoAssetsManager> distances;

  // Receivers of the loaders' OnError.
  void OnArrowsFailed();
  void OnHotspotsFailed();
  void OnPlayersFailed();
  void OnDistancesFailed();

  // Some kind failed: the match cannot start.
  bool Reported() const { return _reported; }

 private:
  void Report(const std::string& kind, const std::string& keys, const std::string& why);
  bool _reported = false;
};

// Adds the reporter to `host` and connects it to the loaders' error notifications (any of them may be null).
GateFailureReport& ReportGateFailures(SceneObject& host, ArrowAssetManager* arrows,
                                      HotspotAssetsManager* hotspots, PlayerAssetManager* players,
                                      DistanceInfoAssetsManager* distances);

}  // namespace pw::app
