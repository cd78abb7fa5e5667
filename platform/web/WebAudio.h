#pragma once
// Sound in the browser: the world's AudioOutput through Web Audio. Each clip a player hands out is given to
// Web Audio once, as an AudioBuffer of its samples (Web Audio resamples it to the device's rate); while a
// player's blocks arrive contiguously the clip plays on from an AudioBufferSourceNode started at the first
// block's position, at the block's volume; a jump or a frame with no block stops it. The page resumes the
// audio context on the first user gesture, as browsers require; until then nothing is heard.
//
// Main thread only.
#include <cstdint>
#include <unordered_map>

#include "platform/media/AudioPlayer.h"

namespace pw {

class WebAudioOutput final : public AudioOutput {
 public:
  WebAudioOutput();
  ~WebAudioOutput() override;
  WebAudioOutput(const WebAudioOutput&) = delete;
  WebAudioOutput& operator=(const WebAudioOutput&) = delete;

  void Submit(const AudioBlock& block) override;
  // After each frame's step: the clips that got no block this frame stop.
  void EndFrame();

 private:
  struct Voice {
    int id = 0;                  // the page's handle of the clip's buffer
    std::int64_t nextFrame = 0;  // where a contiguous block starts
    bool playing = false;
    bool heard = false;  // a block arrived this frame
    float volume = 1.0f;
    const float* samples =
        nullptr;  // the clip's samples as given: another clip at a freed one's address differs
    std::int64_t frames = 0;
  };
  std::unordered_map<const AudioClip*, Voice> _voices;
  int _nextId = 1;
};

}  // namespace pw
