#pragma once
// A hotspot is shown by two objects: a marker (HotspotRenderer), a picture standing at the hotspot's position
// and heading, and a trigger (HotspotTriggerRenderer), a volume tagged "Hotspot" at the trigger position,
// from which the user's volume reads the title, body text and narration.
//
// Record lifetime: both hold the record through a std::weak_ptr. The hotspot loader's operation owns the
// records and frees them when it is released; from then on the record reads as absent (GetTitle and
// GetContent give "", GetAudioClip nullptr) instead of dangling. The loader hands each record over with the
// ownership it gets from the asset client (the shared_ptr of the per-record callback).
#include <memory>
#include <string>

#include "content/Records.h"
#include "platform/canvas/Canvas.h"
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

class HotspotRenderer : public HotspotRecordView {
 public:
  Ref<Image> HotspotImage;  // authoring data: the marker's picture display

  // Keeps the record, shows its picture, stands at (x, 0, -z) turned 360 - yRotation about the vertical axis.
  // A null record logs an error and changes nothing.
  void Init(std::shared_ptr<const HotspotData> hotspotData);
};

class HotspotTriggerRenderer : public HotspotRecordView {
 public:
  // Logs "HotspotTriggerRenderer xTrigger zTrigger" (as authored), keeps the record and stands at
  // (xTrigger, 0, -zTrigger); the rotation stays the template's. A null record logs an error and changes
  // nothing.
  void Init(std::shared_ptr<const HotspotData> hotspotData);
};

}  // namespace pw
