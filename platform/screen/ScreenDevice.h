#pragma once
// A phone without augmented reality (a browser with no WebXR AR session: iPhone Safari, Firefox, a desktop):
// the field stands in 3D on the screen, over a floor this device makes up, and the camera is the visitor's
// eye on the walk (ScreenWalk moves it). There is no camera picture and no room to find.
//
// Constructing a ScreenDevice installs it into the world as the other devices do: ARSessionService,
// ARPlaneManager, ARRaycastManager, ARAnchorManager and ARCameraManager, with a device-phase frame hook. The
// floor is one horizontal plane at height 0, a square `floorSize` across centred under the camera, found in
// the first frame in which tracking runs with detection on; raycasts from a screen point meet it (inside its
// square, or on its extension), and anchors made on it stay where they were made, always tracked. No camera
// frames are raised: there is no light to estimate, so the scene keeps the light it was authored with.
//
// Main thread only; destroy it before the world.
#include <memory>
#include <vector>

#include "platform/ar/ARAnchorManager.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/ar/ARServices.h"
#include "platform/ar/ARSession.h"
#include "platform/scene/Ref.h"

namespace pw {

class World;

class ScreenDevice final : public ARSessionService,
                           public ARPlaneManager,
                           public ARRaycastManager,
                           public ARCameraManager {
 public:
  explicit ScreenDevice(World& world);
  ~ScreenDevice() override;
  ScreenDevice(const ScreenDevice&) = delete;
  ScreenDevice& operator=(const ScreenDevice&) = delete;

  float floorSize = 200.0f;  // metres across

  // ARSessionService.
  void SetTrackingEnabled(bool enabled) override;
  bool IsTracking() const override { return _tracking; }
  ARSessionState State() const override;

  // ARPlaneManager. Detection starts off; the UI flow switches it on.
  bool IsDetectionEnabled() const override { return _detection; }
  void SetDetectionEnabled(bool enabled) override { _detection = enabled; }
  std::vector<ARPlane*> Trackables() const override;
  ARPlane* GetPlane(TrackableId id) const override;

  // ARRaycastManager.
  bool Raycast(const Vec2& screenPoint, std::vector<ARRaycastHit>& hits,
               TrackableType mask = TrackableType::All) override;

  ARAnchorManager& Anchors();

  // The device step (the frame hook calls it): the floor, once.
  void Update();

 private:
  class AnchorService;
  ARServices Services();

  World& _world;
  int _hook = 0;
  bool _tracking = false;
  bool _everTracked = false;
  bool _detection = false;
  Ref<ARPlane> _floor;
  ARPlanesChangedEventArgs _changes;
  std::unique_ptr<AnchorService> _anchorService;
  std::uint64_t _nextId = 0x5300000000000001ull;
};

}  // namespace pw
