#include "loaders/DownloadStatus.h"

#include <memory>

#include "loaders/LoaderSupport.h"

namespace pw {

void DownloadStatus::OnStarted() {
  StartRoutine(LoadAssets(matchId));
}

void DownloadStatus::OnDestroyed() {
  content_detail::ReleaseThrough(GetWorld(), _download);
}

void DownloadStatus::SetBar(float value) {
  if (Slider* bar = _downloadSlider.Get()) bar->value = value;
}

Routine DownloadStatus::LoadAssets(std::string label) {
  // Shared with the completion callback, which may run after this routine has gone (its host destroyed).
  auto isDone = std::make_shared<bool>(false);
  AssetClient* client = GetWorld().GetService<AssetClient>();
  if (!client) {
    GetWorld().GetLog().Error("DownloadStatus: " + content_detail::NoClientText("the content of " + label));
    if (Slider* bar = _downloadSlider.Get()) bar->value = bar->maxValue;
    co_return;
  }
  _download = client->DownloadDependenciesAsync(label);
  // The outcome does not matter here: a failed download leaves the bar full too, and the loads that follow
  // report their own failures. Called at once when the download has already ended.
  Ref<Slider> slider = _downloadSlider;
  _download.AddCompleted([isDone, slider](const AssetOperation&) {
    *isDone = true;
    if (Slider* bar = slider.Get()) bar->value = bar->maxValue;
  });
  while (!*isDone) {
    SetBar(_download.Progress());
    co_await NextFrame{};
  }
  WaitUntil ended{[isDone] { return *isDone; }};
  co_await std::move(ended);
  if (client == GetWorld().GetService<AssetClient>()) client->Release(_download);
}

}  // namespace pw
