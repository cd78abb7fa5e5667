#pragma once
// Plane detection, a world service: world.GetService<ARPlaneManager>(). While detection is on and the session
// tracks, planes appear and grow as the camera looks at surfaces; switching it off keeps the planes found so
// far but stops finding and growing them.
#include <optional>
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
  // The same into `out`, reusing its storage: a list kept from frame to frame costs no allocation.
  virtual void GetTrackables(std::vector<ARPlane*>& out) const { out = Trackables(); }
  virtual ARPlane* GetPlane(TrackableId id) const = 0;
  // The floor's height in world space as the tracking service's own frame tells it (a reference space whose
  // origin stands on the floor), when it knows one; empty otherwise, and then only the planes say where the
  // floor is.
  virtual std::optional<float> ReferenceFloorHeight() const { return std::nullopt; }

  // Raised in the device phase of a frame in which planes were found or grew.
  Event<const ARPlanesChangedEventArgs&> PlanesChanged;
};

}  // namespace pw
