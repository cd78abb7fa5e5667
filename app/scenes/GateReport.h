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
// The final card is no part of the gate: the match starts without it, but its walk can never end, since the
// walk ends when the card shows. So the reporter is connected to the final-card loader too; its failure gives
//
//   the match A12 will end without its final card: its final card (key A12finalcard) did not load: no asset
//   carries the key A12finalcard
//
// and the reporter then follows the final-card channel, so that the program can tell when the visitor has come
// to the end of the path with no card to show (PathEndWithoutFinalCard).
//
// The loaders' own lines stay as they are. Runs on the main thread, where the loaders raise their errors.
#include <optional>
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {
class ArrowAssetManager;
class DistanceInfoAssetsManager;
class FinalCardAssetManager;
class FinalCardEventManager;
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
  Ref<FinalCardAssetManager> finalCard;  // not waited for; its failure is reported all the same

  // Receivers of the loaders' OnError.
  void OnArrowsFailed();
  void OnHotspotsFailed();
  void OnPlayersFailed();
  void OnDistancesFailed();
  void OnFinalCardFailed();

  // The key of the final card when it did not load and the visitor stands at the end of the path (inside the
  // volume that would show the card); nothing otherwise.
  std::optional<std::string> PathEndWithoutFinalCard() const;

  void OnEnabled() override;
  void OnDisabled() override;

  // A kind the gate waits for failed: the match cannot start (a final card that fails does not count).
  bool Reported() const { return _reported; }

 private:
  void Report(const std::string& what, const std::string& kind, const std::string& keys,
              const std::string& why);
  void OnUserInsideFinalCard(bool isUserInside);

  Ref<FinalCardEventManager> _subscribedTo;  // the final-card channel this reporter follows
  bool _finalCardFailed = false;
  bool _userAtPathEnd = false;
  bool _reported = false;  // a kind the gate waits for failed
};

// Adds the reporter to `host` and connects it to the loaders' error notifications (any of them may be null).
GateFailureReport& ReportGateFailures(SceneObject& host, ArrowAssetManager* arrows,
                                      HotspotAssetsManager* hotspots, PlayerAssetManager* players,
                                      DistanceInfoAssetsManager* distances, FinalCardAssetManager* finalCard);

}  // namespace pw::app
