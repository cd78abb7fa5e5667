#pragma once
// The phone's own tracking through WebXR: an immersive-ar session of the browser as the tracking service
// (session, plane detection, raycasts, anchors, camera frames with light estimates).
//
// The page's glue (WebXrGlue.js, beside this file) runs the XRSession: it asks for hit-test and anchors, and for
// light-estimation, dom-overlay and plane-detection where the browser grants them; every XR animation frame
// it gathers what the frame tells (the viewer pose and its view's projection, the centre hit test's results,
// the taps' rays and hit results, the detected planes, the anchors' poses, the light estimate, select events)
// into one list of numbers that ReadFrame takes (the layout is written in WebXrGlue.js and in ReadFrame). WebXR's
// coordinate frame is converted to this system's once, here (platform/ar/XrFrame.h).
//
// Constructing a WebXrDevice installs it into the world as the simulated device does (ARSessionService,
// ARPlaneManager, ARRaycastManager, ARAnchorManager, ARCameraManager) with a device-phase frame hook that
// applies the last frame read: the main camera's pose and lens, the light estimate (while tracking), the
// planes (while detection is on) and the anchors. Select events become touches at their screen points; a
// touch held moves with its input source's ray, as the frame's tap rays give it.
//
// The floor's height comes from the browser's 'local-floor' reference space where it offers one (empty
// otherwise): floor targeting takes it for the floor until a large level plane is tracked.
//
// Raycasts: the screen centre gives the viewer-space hit test's results, a tap's point the results of that
// input source's hit test; each result is a hit on a detected plane when the point lies on one (within its
// polygon, else its bounding box), else, with plane detection, a hit on an estimated surface. Without plane
// detection, the surfaces the browser's hit test meets stand in as planes of their own (one per height and
// facing), met on their infinite extension, so the field can still be anchored to them.
//
// Anchors come from the hit result that gave the pose (XRHitTestResult.createAnchor), else from the frame at
// the pose; until the browser has made it the anchor stands at the pose asked for. An anchor that is no
// longer among the frame's tracked anchors, or that the browser could not make, reads TrackingState::None; it
// reads Tracking again when it returns. Destroying its object deletes the browser's anchor.
//
// A session that ends leaves everything where it stood, not tracking, and its anchors ended (sessionEnded): a
// new session (Begin) starts with no planes and knows nothing of them. Nothing here needs the browser: the glue is given as
// functions, so the native tests drive it with frames of their own. Main thread only; destroy it before the
// world.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ar/ARAnchorManager.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/ar/ARServices.h"
#include "platform/ar/ARSession.h"
#include "platform/ar/XrFrame.h"
#include "platform/core/Result.h"
#include "platform/scene/Ref.h"

namespace pw {

class World;
class SceneObject;

// What the device asks of the page's glue: to make the browser's anchor `id` from a hit result (list -1: the
// centre's, else a tap ray's index; index: the result's place in it, -1 for none: then from the frame at
// `pose`, WebXR's frame), and to delete one.
struct WebXrGlue {
  std::function<void(int list, int index, std::int64_t id, const xr::XrTransform& pose)> createAnchor;
  std::function<void(std::int64_t id)> deleteAnchor;
};

class WebXrDevice final : public ARSessionService,
                          public ARPlaneManager,
                          public ARRaycastManager,
                          public ARCameraManager {
 public:
  WebXrDevice(World& world, WebXrGlue glue);
  ~WebXrDevice() override;
  WebXrDevice(const WebXrDevice&) = delete;
  WebXrDevice& operator=(const WebXrDevice&) = delete;

  // ARSessionService: tracking runs while it is enabled and a session is running.
  void SetTrackingEnabled(bool enabled) override {
    _trackingEnabled = enabled;
    _everTracked = _everTracked || enabled;
  }
  bool IsTracking() const override { return _trackingEnabled && _sessionRunning; }
  ARSessionState State() const override;
  // Lost while the browser gives no viewer pose.
  TrackingState CameraTrackingState() const override {
    return IsTracking() && _frame.viewer ? TrackingState::Tracking : TrackingState::None;
  }

  // ARPlaneManager.
  bool IsDetectionEnabled() const override { return _detection; }
  void SetDetectionEnabled(bool enabled) override { _detection = enabled; }
  std::vector<ARPlane*> Trackables() const override;
  void GetTrackables(std::vector<ARPlane*>& out) const override;
  ARPlane* GetPlane(TrackableId id) const override;
  // The floor as the browser's 'local-floor' reference space has it, while a session runs.
  std::optional<float> ReferenceFloorHeight() const override;

  // ARRaycastManager.
  bool Raycast(const Vec2& screenPoint, std::vector<ARRaycastHit>& hits,
               TrackableType mask = TrackableType::All) override;

  ARAnchorManager& Anchors();

  // A session began (again): the planes of an earlier one are gone.
  void Begin(bool planeDetectionGranted);
  // The session ended: nothing is tracked until the next one begins.
  void End();

  // One XR frame's data as the glue lays it out. Fails, saying where, on a list that does not hold what it
  // declares; the last good frame is kept then. Feeds the frame's select events to the world's input.
  Result<void> ReadFrame(const double* data, std::size_t count);
  // The framebuffer of the session's layer (an id of the GL object table) and its size, from the last frame.
  unsigned Framebuffer() const { return _frame.framebuffer; }
  glm::ivec2 FramebufferSize() const { return _frame.framebufferSize; }
  // What the centre hit test met in the last frame (for the page's status and tests).
  std::size_t CentreHitCount() const { return _frame.centreHits.size(); }
  // The kind of the nearest hit of the latest raycast from the screen centre (None: it met nothing).
  TrackableType CentreHitKind() const { return _centreKind; }

  // The device step (the frame hook calls it).
  void Update();

 private:
  class AnchorService;
  ARServices Services();
  struct TapRay {
    int source = 0;
    Vec3 origin{0.0f}, direction{0.0f};
    std::optional<Vec2> screenPoint;  // where the ray meets the screen
    std::vector<Pose> hits;
  };
  struct PlaneData {
    std::int64_t id = 0;
    bool vertical = false;
    Pose pose;
    std::vector<Vec2> boundary;  // plane space, counter-clockwise
  };
  struct AnchorData {
    std::int64_t id = 0;
    int state = 0;  // 0 being made, 1 tracked, 2 not tracked, 3 could not be made
    Pose pose;
  };
  struct SelectEvent {
    bool start = true;
    int source = 0;
    Vec3 origin{0.0f}, direction{0.0f};
  };
  struct Frame {
    double time = 0.0;
    bool viewer = false;
    Pose viewerPose;
    xr::XrMatrix projection{};
    unsigned framebuffer = 0;
    glm::ivec2 framebufferSize{1};
    std::vector<Pose> centreHits;
    bool planesGiven = false;
    std::vector<PlaneData> planes;
    std::vector<AnchorData> anchors;
    ARLightEstimation light;
    std::vector<SelectEvent> selects;
    std::vector<TapRay> taps;
    std::optional<float> floor;  // the height of the 'local-floor' space's origin, where the browser gives it
  };
  struct PlaneTrack {
    std::int64_t id = 0;  // the glue's id; 0 for a stand-in
    Ref<ARPlane> plane;
    bool seen = false;  // scratch of one update
  };
  struct AnchorTrack {
    std::int64_t id = 0;  // the glue's id
    Ref<ARAnchor> anchor;
  };
  struct Found {  // a hit result as the raycast reports it, with the glue's handle of the result
    ARRaycastHit hit;
    int list = -1;  // -1 the centre's, else the tap ray's index
    int index = 0;
  };

  void UpdateCamera();
  void UpdatePlanes();
  void UpdateAnchors();
  // Classifies a hit pose against the planes; empty when `mask` asks for none of what it is.
  std::optional<ARRaycastHit> Classify(const Pose& pose, const Vec3& rayOrigin, TrackableType mask);
  ARPlane* StandInPlane(const Pose& pose);
  Ref<ARAnchor> Attach(ARPlane& plane, const Pose& pose);

  World& _world;
  WebXrGlue _glue;
  int _hook = 0;
  bool _trackingEnabled = false;
  bool _everTracked = false;
  bool _sessionRunning = false;
  bool _planeDetectionGranted = false;
  bool _detection = false;
  Frame _frame;
  Frame _scratch;
  std::vector<PlaneTrack> _planes;
  std::vector<AnchorTrack> _anchors;
  TrackableType _centreKind = TrackableType::None;
  std::vector<Found> _lastFound;  // the hits of the latest raycast, to make an anchor from its result
  std::vector<int> _heldSources;  // input sources whose select is down, by touch id (index)
  std::unique_ptr<AnchorService> _anchorService;
  std::uint64_t _nextId = 0x5800000000000001ull;
  std::int64_t _nextAnchorId = 1;
};

}  // namespace pw
