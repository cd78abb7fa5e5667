#pragma once
// The distance channel of the coordinate pipeline: the provider announces the file's image list here during a
// field build, and the distance placer labels the distance entries. Same conventions as FieldEventManager,
// except that the distance placer leaves the list only when it is destroyed.
#include <vector>

#include "channels/Channels.h"
#include "coordinates/CoordinateData.h"
#include "platform/events/Event.h"
#include "platform/scene/Component.h"

namespace pw {

class DistanceAnnotationEventManager : public Component, public DistanceAnnotationEventChannels {
 public:
  using DistanceAnnotationsEvent = Delegate<void(const std::vector<CoordinateData>&)>;

  void SendAddDistanceAnnotations(const std::vector<CoordinateData>& distanceCoordinates) {
    AddDistanceAnnotationsEvent.Raise(distanceCoordinates);
  }
};

}  // namespace pw
