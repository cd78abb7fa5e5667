#pragma once
// The tracking session. The session object carries an ARSession component: showing the object (enabling the
// component) starts tracking, hiding it stops tracking. The service behind it is ARSessionService, a world
// service: world.GetService<ARSessionService>().
#include "platform/ar/ARTypes.h"
#include "platform/scene/Component.h"

namespace pw {

enum class ARSessionState { None, Ready, Tracking, Stopped };

class ARSessionService {
 public:
  virtual ~ARSessionService() = default;
  virtual void SetTrackingEnabled(bool enabled) = 0;
  virtual bool IsTracking() const = 0;
  virtual ARSessionState State() const = 0;
  // How the device tracks its own pose (the camera's) now: Tracking while it knows where it is; None while it
  // does not track, or has lost its own pose (a covered camera, a view with nothing to go on).
  virtual TrackingState CameraTrackingState() const {
    return IsTracking() ? TrackingState::Tracking : TrackingState::None;
  }
};

// A session's state from whether it tracks now and whether it ever has: Ready until it first tracks, Stopped
// after.
inline ARSessionState SessionState(bool tracking, bool everTracked) {
  if (tracking) return ARSessionState::Tracking;
  return everTracked ? ARSessionState::Stopped : ARSessionState::Ready;
}

class ARSession : public Component {
 public:
  void OnEnabled() override;
  void OnDisabled() override;
};

}  // namespace pw
