#pragma once
// Plane detection, a world service: world.GetService<ARPlaneManager>(). While detection is on and the session
// tracks, planes appear and grow as the camera looks at surfaces; switching it off keeps the planes found so
// far but stops finding and growing them.
#include <vector>

#include "platform/ar/ARPlane.h"
#include "platform/events/Event.h"
#include "platform/scene/Ref.h"

namespace pw {

struct ARPlanesChangedEventArgs {
  std::vector<Ref<ARPlane>> added;
  std::vector<Ref<ARPlane>> updated;
};

class ARPlaneManager {
 public:
  virtual ~ARPlaneManager() = default;

  virtual bool IsDetectionEnabled() const = 0;
  virtual void SetDetectionEnabled(bool enabled) = 0;
  // The planes tracked now, in the order they were found (the objects may be hidden).
  virtual std::vector<ARPlane*> Trackables() const = 0;
  virtual ARPlane* GetPlane(TrackableId id) const = 0;

  // Raised in the device phase of a frame in which planes were found or grew.
  Event<const ARPlanesChangedEventArgs&> PlanesChanged;
};

}  // namespace pw
