/*
 * Counts preparation and playback in game time from OnFrame; Play may come first, but pictures
 * show only once preparation ends.
 */
#include "ui/widgets/VideoPlayer.h"

#include <cmath>

#include "platform/scene/World.h"

namespace pw {

void VideoPlayer::OnEnabled() {
  if (playOnAwake) Play();
}

void VideoPlayer::Prepare() {
  if (_prepared || _preparing) return;
  _preparing = true;
  _elapsed = 0.0f;
}

void VideoPlayer::Play() {
  _playing = true;
  Prepare();
}

void VideoPlayer::Stop() {
  // _played is kept, so a later Play resumes from the same picture.
  _playing = false;
}

void VideoPlayer::OnFrame() {
  if (IsPlaying()) {
    _played += static_cast<double>(GetWorld().DeltaTime());
    ShowFrame();
  }
  if (!_preparing) return;
  _elapsed += GetWorld().DeltaTime();
  // The small margin keeps rounding in the summed steps from costing an extra frame.
  if (_elapsed + 1e-6f < preparationSeconds) return;
  _preparing = false;
  _prepared = true;
  ShowFrame();
  prepareCompleted.Raise();
}

std::size_t VideoPlayer::FrameIndex() const {
  if (frames.empty() || !(framesPerSecond > 0.0f)) return 0;
  // With 3 frames at 4 per second, 1.6 s gives floor(6.4) = 6, which wraps to frame 0.
  const double shown = std::floor(_played * static_cast<double>(framesPerSecond));
  return static_cast<std::size_t>(std::fmod(shown, static_cast<double>(frames.size())));
}

void VideoPlayer::ShowFrame() {
  RawImage* image = targetImage.Get();
  if (!image || frames.empty() || !IsPlaying()) return;
  const std::shared_ptr<Texture>& frame = frames[FrameIndex()];
  if (image->texture != frame) image->texture = frame;
}

}  // namespace pw
