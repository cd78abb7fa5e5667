#pragma once
// Something the tracking service tracks: a scene object whose pose the service keeps fixed to the real world
// (a plane, an anchor). The service creates these objects; everyone else holds Refs, which read as empty once
// the object has been destroyed.
#include "platform/ar/ARTypes.h"
#include "platform/scene/Component.h"

namespace pw {

class ARTrackable : public Component {
 public:
  TrackableId trackableId;
  TrackingState trackingState = TrackingState::Tracking;
};

}  // namespace pw
