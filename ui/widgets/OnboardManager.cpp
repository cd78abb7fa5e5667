#include "ui/widgets/OnboardManager.h"

namespace pw {

void OnboardManager::OnFrame() {
  VideoPlayer* player = _videoPlayer.Get();
  if (!player || !player->IsPrepared() || !test) return;
  test = false;
  // Full red and blue, no green: the video's image shows through this tint from now on.
  if (RawImage* image = _rawImage.Get()) image->color = Color(1.0f, 0.0f, 1.0f, 1.0f);
}

}  // namespace pw
