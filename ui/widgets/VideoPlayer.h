#pragma once
// A minimal video player: it takes a fixed preparation time to prepare its clip (open, decode the first frame)
// and then reports itself prepared. It prepares when enabled if playOnAwake is set, or when Prepare() is called.
#include <string>

#include "platform/events/Event.h"
#include "platform/scene/Component.h"

namespace pw {

class VideoPlayer : public Component {
 public:
  std::string clip;                 // the clip's name (authoring data)
  float preparationSeconds = 0.5f;  // game time from Prepare() to prepared
  bool playOnAwake = true;

  bool IsPrepared() const { return _prepared; }
  bool IsPreparing() const { return _preparing; }
  bool IsPlaying() const { return _prepared && _playing; }
  void Prepare();
  void Play();
  void Stop();

  // Raised once the clip has been prepared.
  Event<> prepareCompleted;

  void OnEnabled() override;
  void OnFrame() override;

 private:
  bool _preparing = false;
  bool _prepared = false;
  bool _playing = false;
  float _elapsed = 0.0f;
};

}  // namespace pw
