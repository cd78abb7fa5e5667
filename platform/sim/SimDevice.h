#pragma once
// The simulated phone: the tracking service (session, plane detection, raycasts, anchors, camera frames with
// light estimates) on a virtual room, with a camera driver that moves the main camera object.
//
// Constructing a SimDevice installs it into the world: it registers itself as ARSessionService,
// ARPlaneManager, ARRaycastManager, ARAnchorManager and ARCameraManager, and adds a device-phase frame hook that
// runs, each frame: the camera pose from the driver, the camera frame with its light estimate (while tracking),
// then plane discovery and growth (while tracking with detection on) and the anchors' tracked poses.
//
// Anchors can be lost and found again, as a phone loses them when its view of the room gives too little to
// go on (a covered camera, a bare wall, fast turns): a lost anchor reports TrackingState::None, and its object
// keeps the pose it had, which the device no longer updates; restored, it is tracked again at its place.
// Destroying it uninstalls it; destroy it before the world.
//
// Plane discovery, as on a phone: the camera's view is sampled on a grid of rays; a surface of the room that
// the view has rested on for `detectSeconds` in total becomes a plane covering what was seen, which then grows
// toward whatever part of the surface comes into view, at a bounded speed, up to the surface's edges. Everything
// is deterministic: the same poses at the same frame times give the same planes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/ARAnchorManager.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/ar/ARServices.h"
#include "platform/ar/ARSession.h"
#include "platform/core/Result.h"
#include "platform/scene/Ref.h"
#include "platform/sim/CameraDriver.h"
#include "platform/sim/LightModel.h"
#include "platform/sim/Room.h"

namespace pw {
class World;
class SceneObject;
}  // namespace pw

namespace pw::sim {

// A slow, steady error of the tracked anchor poses, as a phone's tracking drifts; off by default.
struct AnchorDrift {
  bool enabled = false;
  Vec3 velocity{0.004f, 0.0f, -0.002f};  // metres per second of device time
  float yawDegreesPerSecond = 0.05f;
};

struct PlaneDiscovery {
  float detectSeconds = 1.0f;        // looking at a surface this long in total finds its plane
  float estimateSeconds = 0.3f;      // this long gives estimated-plane hits on it
  float growMetresPerSecond = 1.0f;  // how fast each edge of a plane moves out toward what is seen
  float sightRange = 5.0f;           // surfaces further from the camera are not seen
  float initialPadding = 0.15f;      // a new plane covers what was seen plus this margin
  int gridSize = 9;                  // rays per side of the sampling grid
};

struct DeviceOptions {
  std::string roomFile;        // empty: the built-in room
  std::string trajectoryFile;  // TUM trajectory; empty: no driver (something else moves the camera)
  std::string lightPreset = "default";
  std::optional<LightValues> lightValues;  // empty: the preset's own set
  AnchorDrift anchorDrift;
  bool estimatedPlanes = true;  // raycasts of kind PlaneEstimated hit surfaces that have no plane yet
};

class SimDevice final : public ARSessionService,
                        public ARPlaneManager,
                        public ARRaycastManager,
                        public ARCameraManager {
 public:
  SimDevice(World& world, Room room, LightModel light = LightModel());
  ~SimDevice() override;
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  // ARSessionService.
  void SetTrackingEnabled(bool enabled) override;
  bool IsTracking() const override { return _tracking; }
  ARSessionState State() const override;

  // ARPlaneManager. Detection starts off; the UI flow switches it on.
  bool IsDetectionEnabled() const override { return _detection; }
  void SetDetectionEnabled(bool enabled) override { _detection = enabled; }
  std::vector<ARPlane*> Trackables() const override;
  void GetTrackables(std::vector<ARPlane*>& out) const override;
  ARPlane* GetPlane(TrackableId id) const override;

  // ARRaycastManager.
  bool Raycast(const Vec2& screenPoint, std::vector<ARRaycastHit>& hits,
               TrackableType mask = TrackableType::All) override;

  ARAnchorManager& Anchors();
  // Every anchor alive now stops being tracked (LoseAnchors) or, when lost, is tracked again (RestoreAnchors),
  // at once; anchors made later are tracked. Each changed anchor gets one log line; returns how many changed.
  int LoseAnchors();
  int RestoreAnchors();

  // The device step (the frame hook calls it).
  void Update(float deltaTime);

  void SetCameraDriver(std::unique_ptr<CameraDriver> driver) { _driver = std::move(driver); }
  CameraDriver* GetCameraDriver() const { return _driver.get(); }
  // The object the driver moves; by default the main camera's object.
  void SetCameraObject(SceneObject* object);
  const LightModel& GetLightModel() const { return _light; }
  void SetAnchorDrift(const AnchorDrift& drift) { _drift = drift; }
  void SetEstimatedPlanes(bool on) { _estimatedPlanes = on; }
  const Room& GetRoom() const { return _room; }
  double DeviceTime() const { return _time; }
  World& GetWorld() const { return _world; }

 private:
  class AnchorService;
  ARServices Services();
  struct SurfaceTrack {
    float observedSeconds = 0.0f;
    bool seen = false;  // some of it has been seen (seenMin/seenMax hold)
    Vec2 seenMin{0.0f}, seenMax{0.0f};
    Vec2 planeMin{0.0f}, planeMax{0.0f};
    bool seenNow = false;  // scratch of one observation pass
    Vec2 nowMin{0.0f}, nowMax{0.0f};
    bool hasPlane = false;
    Ref<ARPlane> plane;
  };
  struct AnchorTrack {
    Ref<ARAnchor> anchor;
    Pose room;  // where it was placed in the room
    double placedAt = 0.0;
    // The pose last given to the anchor's object and the object's world transform stamp right after: while
    // both hold, the object still stands there and is not set again (which would rebuild the colliders under it).
    bool set = false;
    Pose given;
    std::uint64_t stamp = 0;
    bool lost = false;  // not tracked: the pose is left as it was
  };

  SceneObject* CameraObject();
  void ObserveSurfaces(float dt, std::vector<Ref<ARPlane>>& added, std::vector<Ref<ARPlane>>& updated);
  void PlacePlane(std::size_t surface, ARPlane& plane);
  void UpdateAnchors();
  // The nearest room surface along a ray within `maxDistance`, or -1; `distance` and `point` get the hit.
  int NearestSurface(const Vec3& origin, const Vec3& direction, float maxDistance, float& distance,
                     Vec3& point) const;
  TrackableId NextId() { return TrackableId{_nextId++}; }

  World& _world;
  Room _room;
  LightModel _light;
  AnchorDrift _drift;
  PlaneDiscovery _discovery;
  bool _estimatedPlanes = true;
  bool _tracking = false;
  bool _everTracked = false;
  bool _detection = false;
  double _time = 0.0;
  int _hook = 0;
  std::unique_ptr<CameraDriver> _driver;
  Ref<SceneObject> _cameraObject;
  std::vector<SurfaceTrack> _surfaces;
  std::vector<Ref<ARPlane>> _planes;  // in the order they were found
  std::vector<AnchorTrack> _anchors;
  ARPlanesChangedEventArgs _planeChanges;  // the lists of the frame's plane changes
  std::unique_ptr<AnchorService> _anchorService;
  std::uint64_t _nextId = 0x5100000000000001ull;
};

// Builds the device the program's options ask for and installs it into `world`: the room file (or the built-in
// room), the trajectory (if any) as the camera driver, the light preset. Fails, naming the file, line and
// problem, on a bad room or trajectory file, and on an unknown preset.
Result<std::unique_ptr<SimDevice>> InstallDevice(World& world, const DeviceOptions& options);

}  // namespace pw::sim
