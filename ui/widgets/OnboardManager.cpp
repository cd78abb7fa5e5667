#include "ui/widgets/OnboardManager.h"

namespace pw {

void OnboardManager::OnFrame() {
  VideoPlayer* player = _videoPlayer.Get();
  if (!player || !player->IsPrepared() || !test) return;
  test = false;
  // The video's image shows through this tint from now on.
  if (RawImage* image = _rawImage.Get()) image->color = _readyTint;
}

}  // namespace pw
