#pragma once
// A distance label on the field: a text display stating a distance in metres, placed and turned by its
// record.
#include "content/Records.h"
#include "platform/canvas/Canvas.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class DistanceRenderer : public Component {
 public:
  Ref<Text> _distanceText;  // authoring data: the label's text display

  // Sets the text ("16.5m"), then the local position (x, 0, -z), then the heading (360 - yRotation).
  void Init(const DistanceData& distanceData);
};

}  // namespace pw
