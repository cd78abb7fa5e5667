#pragma once
// A distance label of the coordinate pipeline: shows a distance in metres ("12.5m") on the Text found four
// first-children deep (child 0, child 0, child 0, child 0) when the label is created.
#include "platform/canvas/Canvas.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class Distance : public Component {
 public:
  Ref<Text> _distanceText;

  // The value in the general number format followed by "m" (12 reads 12m); fails without the label.
  void Init(float distance);

  void OnCreated() override;
};

}  // namespace pw
