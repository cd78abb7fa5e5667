#pragma once
// An anchor: a scene object that the tracking service keeps fixed to the real world. Anchors are created by
// the anchor service attached to a plane; the component carries what the service knows of it.
#include <string>

#include "platform/scene/Component.h"

namespace pw {

class ARAnchor : public Component {
 public:
  std::string trackableId;  // the plane it is attached to ("" when free)
};

}  // namespace pw
