/*
 * Plays a clip by game time: a frame hook calls Advance, which turns the elapsed time into a range
 * of clip frames and passes it to Emit, for `output` if set or else the world's AudioOutput
 * service. Play, Pause and Stop just change the state and position that Advance reads. The hook
 * exists between OnEnabled and OnDisabled.
 */
#include "platform/media/AudioPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/Ref.h"
#include "platform/scene/World.h"

namespace pw {

namespace {
// The same tolerance as game-time waits: the rounding of summed float frame times must not cost a frame.
constexpr double kEndTolerance = 1e-6;
}  // namespace

std::span<const float> AudioBlock::Samples() const {
  if (!clip || frameCount <= 0) return {};
  auto channels = static_cast<std::size_t>(clip->Channels());
  auto first = static_cast<std::size_t>(firstFrame) * channels;
  auto count = static_cast<std::size_t>(frameCount) * channels;
  const auto& samples = clip->Samples();
  if (first > samples.size()) return {};
  return std::span<const float>(samples).subspan(first, std::min(count, samples.size() - first));
}

void AudioPlayer::SetClip(std::shared_ptr<AudioClip> clip) {
  Stop();
  _clip = std::move(clip);
}

void AudioPlayer::Play() {
  if (!_clip || _clip->Frames() == 0) return;
  if (_playing) return;
  // Resumes after Pause, but starts from the beginning after Stop or a finished clip.
  if (!_paused) _position = 0.0;
  _paused = false;
  _playing = true;
}

void AudioPlayer::Pause() {
  if (!_playing) return;
  _playing = false;
  _paused = true;
}

void AudioPlayer::Stop() {
  _playing = false;
  _paused = false;
  _position = 0.0;
}

std::int64_t AudioPlayer::FrameAt(double seconds) const {
  if (!_clip) return 0;
  // The small nudge keeps a product rounded to just under a whole frame from losing that frame.
  // Advance uses this for both ends of a block, so consecutive blocks meet without gap or overlap.
  double frame = std::floor(seconds * static_cast<double>(_clip->SampleRate()) + 1e-9);
  return std::clamp(static_cast<std::int64_t>(frame), std::int64_t{0}, _clip->Frames());
}

void AudioPlayer::Emit(std::int64_t from, std::int64_t to) {
  if (to <= from) return;
  AudioBlock block{_clip.get(), from, to - from, volume};
  if (output) {
    output(block);
    return;
  }
  if (auto* device = GetWorld().GetService<AudioOutput>()) device->Submit(block);
}

void AudioPlayer::Advance(float deltaTime) {
  if (!_playing || !_clip) return;
  double length = _clip->Length();
  double next = _position + static_cast<double>(std::max(deltaTime, 0.0f));
  bool finished = next >= length - kEndTolerance;
  std::int64_t from = FrameAt(_position);
  // Finishing takes the rest of the clip, whatever the step: at 48000 Hz, a 1 s clip at 0.99 s
  // emits frames 47520 to 48000.
  std::int64_t to = finished ? _clip->Frames() : FrameAt(next);
  // The clip stays alive through the output call even if a listener assigns another one.
  std::shared_ptr<AudioClip> keep = _clip;
  // State is settled before Emit, so an output callback that calls Play or Stop is not overwritten
  // afterwards.
  if (finished) {
    _playing = false;
    _paused = false;
    _position = 0.0;
  } else {
    _position = next;
  }
  Emit(from, to);
}

void AudioPlayer::OnEnabled() {
  if (_hookId != 0) return;
  Ref<AudioPlayer> self(this);
  _hookId = GetWorld().AddFrameHook(FramePhase::Device, [self](float dt) {
    if (auto* player = self.Get()) player->Advance(dt);
  });
}

void AudioPlayer::OnDisabled() {
  Stop();
  if (_hookId != 0) GetWorld().RemoveFrameHook(_hookId);
  _hookId = 0;
}

}  // namespace pw
