/*
 * Models preparation as a countdown in game time that Prepare() starts and OnFrame() finishes;
 * Play() may come first, its request being kept until then.
 */
#include "ui/widgets/VideoPlayer.h"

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

void VideoPlayer::Stop() { _playing = false; }

void VideoPlayer::OnFrame() {
  if (!_preparing) return;
  _elapsed += GetWorld().DeltaTime();
  if (_elapsed + 1e-6f < preparationSeconds) return;
  _preparing = false;
  _prepared = true;
  // Raised after both flags change, so handlers already see IsPrepared() as true.
  prepareCompleted.Raise();
}

}  // namespace pw
