#pragma once
// A relay from hotspot events to play and stop notifications by title, for audio listeners: each change of
// hotspot gives (previous title, false) then (new title, true). Nothing in the experience listens to it yet.
#include <optional>
#include <string>

#include "channels/Channels.h"
#include "platform/events/Event.h"
#include "platform/scene/Component.h"

namespace pw {

class HotspotEventData;

class AudioManager : public Component, public AudioManagerChannels {
 public:
  std::optional<std::string> currentHotspotTitle;

  void OnEnabled() override;
  void OnDisabled() override;

 private:
  // Entering and leaving alike: a title other than the current one, while someone listens, becomes current.
  void OnHotspotReached(const HotspotEventData& newEventData);
};

}  // namespace pw
