#pragma once
// The hotspot event channel and its payload. Walking into or out of a hotspot's trigger volume becomes one
// HotspotEventData, sent to every listener of the static OnHotspotReached list; the title identifies the
// hotspot.
#include <memory>
#include <string>

#include "platform/events/Event.h"
#include "platform/media/AudioClip.h"
#include "platform/scene/Component.h"

namespace pw {

// The payload of one hotspot event, passed by reference to every listener. Listeners that need the title
// later keep their own copy of it.
class HotspotEventData {
 public:
  HotspotEventData(bool show, std::string title, std::string content, std::shared_ptr<AudioClip> audioClip)
      : _isHotspotNear(show),
        _title(std::move(title)),
        _content(std::move(content)),
        _audioClip(std::move(audioClip)) {}

  // true when the hotspot's volume entered the user's volume, false when it left it.
  bool GetIsHotspotNear() const { return _isHotspotNear; }
  const std::string& GetTitle() const { return _title; }
  const std::string& GetContent() const { return _content; }
  const std::shared_ptr<AudioClip>& GetAudioClip() const { return _audioClip; }

  // Same hotspot: the titles are the same text (exact, case-sensitive); the other fields do not count.
  bool IsEqualData(const HotspotEventData& other) const { return _title == other._title; }

 private:
  bool _isHotspotNear;
  std::string _title;
  std::string _content;
  std::shared_ptr<AudioClip> _audioClip;
};

class HotspotEventManager : public Component {
 public:
  using HotspotEvent = Delegate<void(const HotspotEventData&)>;

  // Shared by every instance; listeners add themselves and remove themselves when they go away.
  inline static Event<const HotspotEventData&> OnHotspotReached;

  // Calls every listener in the order of subscription; does nothing when there is none.
  void SendHotspotReachedEvent(const HotspotEventData& hotspotEventData) const {
    OnHotspotReached.Raise(hotspotEventData);
  }
};

}  // namespace pw
