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
#include "markers/HotspotRecordView.h"
#include "platform/canvas/Canvas.h"
#include "platform/media/AudioClip.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class HotspotRenderer : public HotspotRecordView {
 public:
  Ref<Image> HotspotImage;  // authoring data: the marker's picture display

  // Keeps the record, shows its picture, stands at (x, 0, -z) turned 360 - yRotation about the vertical axis.
  // A null record logs an error and changes nothing.
  void Init(const std::shared_ptr<const HotspotData>& hotspotData);
};

}  // namespace pw
