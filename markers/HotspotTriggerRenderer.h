#pragma once
// A hotspot's trigger: a volume tagged "Hotspot" at the trigger position, from which the user's volume reads
// the title, body text and narration (see markers/HotspotRenderer.h for the record's lifetime).
#include <memory>

#include "content/Records.h"
#include "markers/HotspotRecordView.h"

namespace pw {

class HotspotTriggerRenderer : public HotspotRecordView {
 public:
  // Logs "HotspotTriggerRenderer xTrigger zTrigger" (as authored), keeps the record and stands at
  // (xTrigger, 0, -zTrigger); the rotation stays the template's. A null record logs an error and changes
  // nothing.
  void Init(const std::shared_ptr<const HotspotData>& hotspotData);
};

}  // namespace pw
