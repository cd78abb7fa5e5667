/*
 * Turns loader failures into error lines and remembers enough to tell when the user stands at the
 * path's end with no final card. ReportGateFailures adds the component, hands it the loaders and
 * subscribes a receiver to each one's error event. A receiver takes the reason from its loader's
 * handle and passes it to Report, which writes the line. A second input, the final-card channel,
 * is followed from enabling to disabling, and PathEndWithoutFinalCard joins the two.
 */
#include "app/scenes/GateReport.h"

#include "channels/FinalCardEventManager.h"
#include "entry/DeepLinkManager.h"
#include "loaders/ArrowAssetManager.h"
#include "loaders/DistanceInfoAssetsManager.h"
#include "loaders/FinalCardAssetManager.h"
#include "loaders/HotspotAssetsManager.h"
#include "loaders/PlayerAssetManager.h"
#include "platform/assets/Catalog.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw::app {

namespace {
constexpr const char* kCannotStart = "cannot start";
}  // namespace

void GateFailureReport::Report(const std::string& what, const std::string& kind, const std::string& keys,
                               const std::string& why) {
  // Compared by text: the four gate receivers pass this constant, while the final card's other
  // wording leaves Reported() false.
  if (what == kCannotStart) _reported = true;
  DeepLinkManager* link = DeepLinkManager::Instance.Get();
  const std::string match = link ? "the match " + link->matchId : std::string("the match");
  GetWorld().GetLog().Error(
      match + " " + what + ": its " + kind + " (" + keys + ") did not load: " +
      (why.empty() ? std::string("the loader reported an error (see its line above)") : why));
}

void GateFailureReport::OnArrowsFailed() {
  ArrowAssetManager* loader = arrows.Get();
  if (!loader) return;
  std::string why = loader->_handleArrowsData.ExceptionText();
  // A path that loaded but is too short fails after the load, with no exception text.
  const ArrowsData* path = loader->_handleArrowsData.Result();
  // The load's own exception text wins; the length is checked only when that is empty and there is
  // a result. If why is still empty, Report falls back on its general wording.
  if (why.empty() && path &&
      path->arrowDatas.size() < static_cast<std::size_t>(ArrowAssetManager::kMinimumPoints))
    why = "the path has " + FormatCount(static_cast<std::int64_t>(path->arrowDatas.size())) +
          " points; at least " + FormatCount(ArrowAssetManager::kMinimumPoints) + " are needed";
  Report(kCannotStart, "arrow path", "key " + loader->key, why);
}

void GateFailureReport::OnHotspotsFailed() {
  if (HotspotAssetsManager* loader = hotspots.Get())
    Report(kCannotStart, "hotspots", "keys " + KeyListText(loader->keys),
           loader->hotspotHandle.ExceptionText());
}

void GateFailureReport::OnPlayersFailed() {
  if (PlayerAssetManager* loader = players.Get())
    Report(kCannotStart, "players", "keys " + KeyListText(loader->keys), loader->handle.ExceptionText());
}

void GateFailureReport::OnDistancesFailed() {
  if (DistanceInfoAssetsManager* loader = distances.Get())
    Report(kCannotStart, "distance labels", "key " + loader->key, loader->_handleArrowsData.ExceptionText());
}

void GateFailureReport::OnFinalCardFailed() {
  FinalCardAssetManager* loader = finalCard.Get();
  if (!loader) return;
  // Kept apart from _reported, because the match still starts. The failure and the user's arrival
  // may come in either order.
  _finalCardFailed = true;
  Report("will end without its final card", "final card", "key " + loader->key,
         loader->_handleFinalCard.ExceptionText());
}

// Subscribes on enabling, not on the card's failure, so that a user already inside when the load
// fails is known.
void GateFailureReport::OnEnabled() {
  if (FinalCardEventManager* channel = FinalCardEventManager::Instance.Get()) {
    channel->OnUserInsideFinalCard.Add<&GateFailureReport::OnUserInsideFinalCard>(this);
    // Remembered so that OnDisabled unsubscribes from this same channel, even if Instance names
    // another by then.
    _subscribedTo = Ref<FinalCardEventManager>(*channel);
  }
}

void GateFailureReport::OnDisabled() {
  if (FinalCardEventManager* channel = _subscribedTo.Get())
    channel->OnUserInsideFinalCard.Remove<&GateFailureReport::OnUserInsideFinalCard>(this);
  _subscribedTo.Reset();
}

void GateFailureReport::OnUserInsideFinalCard(bool isUserInside) {
  _userAtPathEnd = isUserInside;
}

std::optional<std::string> GateFailureReport::PathEndWithoutFinalCard() const {
  FinalCardAssetManager* loader = finalCard.Get();
  // Both flags must hold: for the key A12finalcard, a failed load with the user outside gives
  // nothing, and once the user steps inside the result is A12finalcard.
  if (!_finalCardFailed || !_userAtPathEnd || !loader) return std::nullopt;
  return loader->key;
}

GateFailureReport& ReportGateFailures(SceneObject& host, ArrowAssetManager* arrows,
                                      HotspotAssetsManager* hotspots, PlayerAssetManager* players,
                                      DistanceInfoAssetsManager* distances,
                                      FinalCardAssetManager* finalCard) {
  // The loaders and the reporter live in the same scene and go with it, so the connections need no undoing.
  auto& report = host.AddComponent<GateFailureReport>();
  // Each ref is set before the subscription, since the receiver reads its loader through it and
  // returns without a line when it is empty. A null loader is skipped, so its kind is not
  // reported.
  if (arrows) {
    report.arrows = Ref<ArrowAssetManager>(*arrows);
    arrows->OnError.Add<&GateFailureReport::OnArrowsFailed>(&report);
  }
  if (hotspots) {
    report.hotspots = Ref<HotspotAssetsManager>(*hotspots);
    hotspots->OnError.Add<&GateFailureReport::OnHotspotsFailed>(&report);
  }
  if (players) {
    report.players = Ref<PlayerAssetManager>(*players);
    players->OnError.Add<&GateFailureReport::OnPlayersFailed>(&report);
  }
  if (distances) {
    report.distances = Ref<DistanceInfoAssetsManager>(*distances);
    distances->OnError.Add<&GateFailureReport::OnDistancesFailed>(&report);
  }
  if (finalCard) {
    report.finalCard = Ref<FinalCardAssetManager>(*finalCard);
    finalCard->OnError.Add<&GateFailureReport::OnFinalCardFailed>(&report);
  }
  return report;
}

}  // namespace pw::app
