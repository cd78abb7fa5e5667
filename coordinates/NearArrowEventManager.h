#pragma once
// The path channel of the coordinate pipeline: once the path arrows are laid, the path placer passes the
// whole walking path on here and the guide arrow takes its start pose from it. Same conventions as
// FieldEventManager.
#include <vector>

#include "channels/Channels.h"
#include "coordinates/CoordinateData.h"
#include "platform/events/Event.h"
#include "platform/scene/Component.h"

namespace pw {

class NearArrowEventManager : public Component, public NearArrowEventChannels {
 public:
  using ArrowsPopulatedEvent = Delegate<void(const std::vector<CoordinateData>&)>;

  void SendOnArrowsPopulatedEvent(const std::vector<CoordinateData>& arrowCoordinates) {
    OnArrowsPopulated.Raise(arrowCoordinates);
  }
};

}  // namespace pw
