#pragma once
// An audio player: plays one clip at a time, with play, pause, stop and the playback position in seconds.
//
// Clock. The player advances in a Device-phase frame hook (the first phase of every frame), registered while
// the component is enabled, so every component's per-frame step sees the position of this frame, whatever
// the order in which the components were created. A frame of dt seconds moves a playing clip dt further, so
// the position after n frames is exactly the sum of their frame times (added as doubles, as the world's clock
// is). A clip of length L finishes in the first frame whose advance brings the position to L (within one
// microsecond, the tolerance that game-time waits use): that frame hands out the clip's last samples, and
// from then on IsPlaying() is false, the player is neither playing nor paused and time() reads 0.
//
// Output. Each advance hands the sample frames it covered (a block; none when it covered none) to `output`
// when it is set, otherwise to the world's AudioOutput service when one is installed (a window's SDL audio
// device); headless nothing listens and the player only keeps time. The blocks of one playback are
// contiguous: block k ends where block k + 1 begins.
//
// Disabling the component stops the clip (the hook goes away with it); enabling it again does not resume.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/media/AudioClip.h"
#include "platform/scene/Component.h"

namespace pw {

// The sample frames one frame of playback covered: frames [firstFrame, firstFrame + frameCount) of clip.
struct AudioBlock {
  const AudioClip* clip = nullptr;
  std::int64_t firstFrame = 0;
  std::int64_t frameCount = 0;
  float volume = 1.0f;

  // The block's samples, interleaved by channel.
  std::span<const float> Samples() const;
};

// Where played samples go: a window installs one (World::SetService<AudioOutput>) that mixes the blocks of
// every player into its audio device. Called on the main thread, in the Device phase.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void Submit(const AudioBlock& block) = 0;
};

class AudioPlayer : public Component {
 public:
  float volume = 1.0f;  // 0..1, passed on with every block
  // This player's own output; when empty, the world's AudioOutput service (if any) receives the blocks.
  std::function<void(const AudioBlock&)> output;

  // Assigns a clip (nullptr: none). Whatever the player was doing with the previous clip ends: it is stopped
  // and the position goes back to 0.
  void SetClip(std::shared_ptr<AudioClip> clip);
  const std::shared_ptr<AudioClip>& Clip() const { return _clip; }

  // Plays: a paused clip resumes where it was paused; a stopped or finished clip starts from its beginning;
  // a playing clip goes on. Without a clip, or with an empty one, nothing plays.
  void Play();
  // Pauses a playing clip, keeping its position; does nothing otherwise.
  void Pause();
  // Stops: not playing, not paused, position 0.
  void Stop();

  bool IsPlaying() const { return _playing; }  // false while paused
  bool IsPaused() const { return _paused; }
  // The playback position in seconds (0 when stopped or finished).
  double time() const { return _position; }
  // The clip's length in seconds (0 without a clip).
  double ClipLength() const { return _clip ? _clip->Length() : 0.0; }

  // One frame of playback; the frame hook calls it with the frame time.
  void Advance(float deltaTime);

  void OnEnabled() override;
  void OnDisabled() override;

 private:
  std::int64_t FrameAt(double seconds) const;
  void Emit(std::int64_t from, std::int64_t to);

  std::shared_ptr<AudioClip> _clip;
  bool _playing = false;
  bool _paused = false;
  double _position = 0.0;
  int _hookId = 0;
};

}  // namespace pw
