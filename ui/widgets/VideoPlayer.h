#pragma once
// A minimal video player: it takes a fixed preparation time to prepare its clip (open, decode the first frame)
// and then reports itself prepared. It prepares when enabled if playOnAwake is set, or when Prepare() is called.
// A clip given as frames (pictures made ahead) is shown on the target image, looping at its frame rate, while
// the player is prepared and playing.
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "platform/events/Event.h"
#include "platform/media/Texture.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class VideoPlayer : public Component {
 public:
  std::string clip;                              // the clip's name (authoring data)
  std::vector<std::shared_ptr<Texture>> frames;  // the clip's pictures, when it has them (authoring data)
  float framesPerSecond = 8.0f;
  Ref<RawImage> targetImage;        // where the frames show (authoring data)
  float preparationSeconds = 0.5f;  // game time from Prepare() to prepared
  bool playOnAwake = true;

  bool IsPrepared() const { return _prepared; }
  bool IsPlaying() const { return _prepared && _playing; }
  // The frame shown now (0 before playing, or without frames).
  std::size_t FrameIndex() const;
  void Prepare();
  void Play();
  void Stop();

  // Raised once the clip has been prepared.
  Event<> prepareCompleted;

  void OnEnabled() override;
  void OnFrame() override;

 private:
  void ShowFrame();
  bool _preparing = false;
  bool _prepared = false;
  bool _playing = false;
  float _elapsed = 0.0f;
  double _played = 0.0;  // seconds of the clip shown so far
};

}  // namespace pw
