#pragma once
// The hotspot record as the marker and the trigger read it.
#include <memory>
#include <string>

#include "content/Records.h"
#include "platform/media/AudioClip.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

// What the marker and the trigger share: the record, read at each call and never cached.
class HotspotRecordView : public Component {
 public:
  // Present when set by Init and not yet freed by the release of the loader's operation.
  std::weak_ptr<const HotspotData> _hotspotData;

  bool HasRecord() const { return !_hotspotData.expired(); }
  // The record's title, or "" when the record is absent.
  std::string GetTitle() const;
  // The record's subtitle (the body text), or "" when the record is absent.
  std::string GetContent() const;
  // The record's narration, or nullptr when the record is absent.
  std::shared_ptr<AudioClip> GetAudioClip() const;
};

}  // namespace pw
