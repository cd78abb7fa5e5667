/*
 * Turns a loader's error notification into one error line in the world's log. ReportGateFailures
 * adds the component and, for each loader it is given, stores a reference and connects the handler
 * for that kind. When the error is raised, the handler reads the keys and the exception text from
 * the loader and hands them to Report. A handler whose reference is unset returns without a line.
 */
#include "app/GateReport.h"

#include "entry/DeepLinkManager.h"
#include "loaders/ArrowAssetManager.h"
#include "loaders/DistanceInfoAssetsManager.h"
#include "loaders/HotspotAssetsManager.h"
#include "loaders/PlayerAssetManager.h"
#include "platform/assets/Catalog.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw::app {

void GateFailureReport::Report(const std::string& kind, const std::string& keys, const std::string& why) {
  // Nothing sets this back, so Reported() stays true from the first failure on, whichever kind it
  // was.
  _reported = true;
  DeepLinkManager* link = DeepLinkManager::Instance.Get();
  // Without a DeepLinkManager the line still goes out, with no match id in it.
  const std::string match = link ? "the match " + link->matchId : std::string("the match");
  GetWorld().GetLog().Error(
      match + " cannot start: its " + kind + " (" + keys + ") did not load: " +
      (why.empty() ? std::string("the loader reported an error (see its line above)") : why));
}

void GateFailureReport::OnArrowsFailed() {
  ArrowAssetManager* loader = arrows.Get();
  if (!loader) return;
  std::string why = loader->_handleArrowsData.ExceptionText();
  // A path that loaded but is too short fails after the load, with no exception text.
  const ArrowsData* path = loader->_handleArrowsData.Result();
  // The point count is the reason only when there is no exception text and a result is there. With
  // neither, why stays empty and Report puts its general wording in its place.
  if (why.empty() && path &&
      path->arrowDatas.size() < static_cast<std::size_t>(ArrowAssetManager::kMinimumPoints))
    why = "the path has " + FormatCount(static_cast<std::int64_t>(path->arrowDatas.size())) +
          " points; at least " + FormatCount(ArrowAssetManager::kMinimumPoints) + " are needed";
  Report("arrow path", "key " + loader->key, why);
}

void GateFailureReport::OnHotspotsFailed() {
  if (HotspotAssetsManager* loader = hotspots.Get())
    Report("hotspots", "keys " + KeyListText(loader->keys), loader->hotspotHandle.ExceptionText());
}

void GateFailureReport::OnPlayersFailed() {
  if (PlayerAssetManager* loader = players.Get())
    Report("players", "keys " + KeyListText(loader->keys), loader->handle.ExceptionText());
}

void GateFailureReport::OnDistancesFailed() {
  if (DistanceInfoAssetsManager* loader = distances.Get())
    Report("distance labels", "key " + loader->key, loader->_handleArrowsData.ExceptionText());
}

GateFailureReport& ReportGateFailures(SceneObject& host, ArrowAssetManager* arrows,
                                      HotspotAssetsManager* hotspots, PlayerAssetManager* players,
                                      DistanceInfoAssetsManager* distances) {
  // The loaders and the reporter live in the same scene and go with it, so the connections need no undoing.
  auto& report = host.AddComponent<GateFailureReport>();
  // A null loader is skipped: its reference stays unset and its kind is not reported. For the
  // others the reference is set before the connection, so the handler finds its loader whenever
  // the error comes.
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
  return report;
}

}  // namespace pw::app
