#include "platform/webxr/WebXrDevice.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/type_ptr.hpp>

#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARPlane.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/ar/ARServices.h"
#include "platform/scene/World.h"
#include "platform/shell/Input.h"

namespace pw {
namespace {

// A hit this close to a plane (metres, along its normal) lies on it.
constexpr float kOnPlane = 0.03f;
// A raycast from within this many pixels of the screen centre reads the centre hit test.
constexpr float kCentrePixels = 2.0f;
// A raycast from within this many pixels of where a tap's ray meets the screen reads that tap's hit test.
constexpr float kTapPixels = 16.0f;
// The most planes, points of one plane's outline, hits, anchors, select events and tap rays one frame may
// hold.
constexpr std::size_t kMaxItems = 4096;
// The largest magnitude of any other number of a frame (positions lie within the room's bound,
// kMaxRoomCoordinate).
constexpr double kMaxMagnitude = 1e6;
// Ids of planes and anchors are whole numbers a double holds exactly.
constexpr double kMaxId = 9007199254740992.0;

// Walks the frame's list of numbers; every read checks that the list holds it.
class FrameReader {
 public:
  // Borrows the list, which must stay valid while the reader is in use.
  FrameReader(const double* data, std::size_t count) : _data(data), _count(count) {}

  bool Number(double& out, const char* what) {
    if (!_error.empty()) return false;
    if (_at >= _count) return Fail(std::string("the list ends before ") + what);
    out = _data[_at++];
    if (!std::isfinite(out)) return Fail(std::string("not a finite number: ") + what);
    return true;
  }
  bool Float(float& out, const char* what) {
    double d = 0.0;
    if (!Number(d, what)) return false;
    // Metres, matrix entries, intensities: far inside this, so sums and lengths of them stay finite.
    if (std::fabs(d) > kMaxMagnitude) return Fail(std::string("a number out of range: ") + what);
    out = static_cast<float>(d);
    return true;
  }
  // A whole number from 0 to max (an id, a state, a set of flags).
  bool Whole(double& out, const char* what, double max) {
    if (!Number(out, what)) return false;
    if (out < 0.0 || out > max || out != std::floor(out)) return Fail(std::string("a bad ") + what);
    return true;
  }
  bool Count(std::size_t& out, const char* what) {
    double d = 0.0;
    if (!Number(d, what)) return false;
    if (d < 0.0 || d > static_cast<double>(kMaxItems) || d != std::floor(d))
      return Fail(std::string("a bad count of ") + what);
    out = static_cast<std::size_t>(d);
    return true;
  }
  bool Vector(Vec3& out, const char* what) {
    return Float(out.x, what) && Float(out.y, what) && Float(out.z, what);
  }
  // A point of the room (metres): within the room's bound on every axis.
  bool Coordinate(float& out, const char* what) {
    if (!Float(out, what)) return false;
    if (!WithinRoom(out)) return OutsideRoom(what);
    return true;
  }
  bool Position(Vec3& out, const char* what) {
    return Coordinate(out.x, what) && Coordinate(out.y, what) && Coordinate(out.z, what);
  }
  bool Transform(xr::XrTransform& out, const char* what) {
    if (!(Position(out.position, what) && Float(out.orientation.x, what) && Float(out.orientation.y, what) &&
          Float(out.orientation.z, what) && Float(out.orientation.w, what)))
      return false;
    const xr::XrQuat& q = out.orientation;
    if (std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) < 1e-3f)
      return Fail(std::string("a rotation of no length: ") + what);
    return true;
  }
  bool Matrix(xr::XrMatrix& out, const char* what) {
    for (float& f : out)
      if (!Float(f, what)) return false;
    return true;
  }
  // A pose's matrix: its three axes have length, and its translation lies in the room.
  bool PoseMatrix(xr::XrMatrix& out, const char* what) {
    if (!Matrix(out, what)) return false;
    for (std::size_t i = 12; i < 15; ++i)
      if (!WithinRoom(out[i])) return OutsideRoom(what);
    for (std::size_t c = 0; c < 3; ++c) {
      const Vec3 axis(out[c * 4], out[c * 4 + 1], out[c * 4 + 2]);
      if (glm::length(axis) < 1e-3f) return Fail(std::string("a pose matrix without a rotation: ") + what);
    }
    return true;
  }
  bool OutsideRoom(const char* what) {
    return Fail(std::string("a position outside the room (beyond ") +
                std::to_string(static_cast<int>(kMaxRoomCoordinate)) + " m): " + what);
  }
  bool Fail(std::string text) {
    if (_error.empty()) _error = std::move(text) + " (at number " + std::to_string(_at) + ")";
    return false;
  }
  bool AtEnd() const { return _at == _count; }
  const std::string& Error() const { return _error; }

 private:
  const double* _data;
  std::size_t _count;
  std::size_t _at = 0;
  std::string _error;
};

// Poses read back from an object's transform differ from the ones given in the last bits.
bool SamePose(const Pose& a, const Pose& b) {
  // A quaternion and its negative are the same rotation, hence the absolute value. The limit on
  // the dot product lets through a turn of about 0.16 degrees.
  return glm::length(a.position - b.position) < 1e-5f &&
         std::fabs(glm::dot(a.rotation, b.rotation)) > 1.0f - 1e-6f;
}

// Where a point of WebXR's reference space meets the screen (pixels, origin bottom-left) for the viewer's
// pose and projection; empty behind the viewer.
std::optional<Vec2> XrScreenPoint(const Vec3& point, const xr::XrTransform& viewer,
                                  const xr::XrMatrix& projection, const Vec2& screenSize) {
  const Quat q(viewer.orientation.w, viewer.orientation.x, viewer.orientation.y, viewer.orientation.z);
  // Undoes the viewer's position and rotation, in that order, to get the point as the viewer sees
  // it.
  const Vec3 local = glm::inverse(glm::normalize(q)) * (point - viewer.position);
  const glm::vec4 clip = glm::make_mat4(projection.data()) * glm::vec4(local, 1.0f);
  // In a perspective projection w is the distance in front of the viewer. Dividing by a negative
  // one would mirror a point from behind onto the screen.
  if (clip.w <= 1e-6f) return std::nullopt;
  const Vec2 ndc(clip.x / clip.w, clip.y / clip.w);
  // Maps -1..1 to the screen: 0 is the middle, and 0.5 on a screen 1000 pixels wide is x = 750.
  return Vec2((ndc.x + 1.0f) * 0.5f * screenSize.x, (ndc.y + 1.0f) * 0.5f * screenSize.y);
}

}  // namespace

class WebXrDevice::AnchorService final : public ARAnchorManager {
 public:
  explicit AnchorService(WebXrDevice& device) : _device(device) {}
  Ref<ARAnchor> AttachAnchor(ARPlane& plane, const Pose& pose) override {
    return _device.Attach(plane, pose);
  }
  // This method is why anchors have a class of their own: the device already has a Trackables()
  // that returns planes, and two overrides can't differ in return type alone.
  std::vector<ARAnchor*> Trackables() const override {
    std::vector<ARAnchor*> out;
    for (auto& a : _device._anchors)
      if (ARAnchor* anchor = a.anchor.Get(); anchor && !anchor->Object().IsDestroyPending())
        out.push_back(anchor);
    return out;
  }

 private:
  WebXrDevice& _device;
};

WebXrDevice::WebXrDevice(World& world, WebXrGlue glue)
    : _world(world), _glue(std::move(glue)), _anchorService(std::make_unique<AnchorService>(*this)) {
  Services().Install(_world);
  _hook = _world.AddFrameHook(FramePhase::Device, [this](float) { Update(); });
}

WebXrDevice::~WebXrDevice() {
  _world.RemoveFrameHook(_hook);
  Services().Uninstall(_world);
}

ARServices WebXrDevice::Services() {
  return {this, this, this, _anchorService.get(), this};
}

ARAnchorManager& WebXrDevice::Anchors() {
  return *_anchorService;
}

ARSessionState WebXrDevice::State() const {
  return SessionState(IsTracking(), _everTracked);
}

std::vector<ARPlane*> WebXrDevice::Trackables() const {
  std::vector<ARPlane*> out;
  GetTrackables(out);
  return out;
}

void WebXrDevice::GetTrackables(std::vector<ARPlane*>& out) const {
  out.clear();
  for (auto& p : _planes)
    if (ARPlane* plane = p.plane.Get(); plane && !plane->Object().IsDestroyPending()) out.push_back(plane);
}

ARPlane* WebXrDevice::GetPlane(TrackableId id) const {
  for (auto& p : _planes)
    if (ARPlane* plane = p.plane.Get();
        plane && plane->trackableId == id && !plane->Object().IsDestroyPending())
      return plane;
  return nullptr;
}

std::optional<float> WebXrDevice::ReferenceFloorHeight() const {
  return _sessionRunning ? _frame.floor : std::nullopt;
}

void WebXrDevice::Begin(bool planeDetectionGranted) {
  _sessionRunning = true;
  _planeDetectionGranted = planeDetectionGranted;
  for (auto& p : _planes)
    if (ARPlane* plane = p.plane.Get()) _world.Destroy(plane->Object());
  _planes.clear();
  _frame = Frame{};
  for (auto& a : _anchors) {
    if (ARAnchor* anchor = a.anchor.Get()) {
      anchor->trackingState = TrackingState::None;
      anchor->sessionEnded = true;
    }
    a.id = 0;  // the browser forgot it with its session
  }
  for (std::size_t i = 0; i < _heldSources.size(); ++i)
    if (_heldSources[i] != 0) _world.GetInput().TouchUp(static_cast<int>(i));
  _heldSources.clear();
}

void WebXrDevice::End() {
  _sessionRunning = false;
  for (auto& a : _anchors)
    if (ARAnchor* anchor = a.anchor.Get()) {
      anchor->trackingState = TrackingState::None;
      anchor->sessionEnded = true;
    }
  for (std::size_t i = 0; i < _heldSources.size(); ++i)
    if (_heldSources[i] != 0) _world.GetInput().TouchUp(static_cast<int>(i));
  _heldSources.clear();
}

Result<void> WebXrDevice::ReadFrame(const double* data, std::size_t count) {
  FrameReader r(data, count);
  // Read into the spare frame, whose lists keep their storage from frame to frame; swapped in when whole.
  Frame& f = _scratch;
  f.light = ARLightEstimation{};
  double viewer = 0.0, framebuffer = 0.0;
  xr::XrTransform viewerXr;
  Vec2 size{1.0f};
  r.Number(f.time, "the frame's time") && r.Number(viewer, "the viewer flag") &&
      r.Transform(viewerXr, "the viewer pose") && r.Matrix(f.projection, "the projection") &&
      r.Whole(framebuffer, "framebuffer id", 1e9) && r.Float(size.x, "the framebuffer's width") &&
      r.Float(size.y, "the framebuffer's height");
  if (r.Error().empty() && (size.x < 1.0f || size.y < 1.0f || size.x > 16384.0f || size.y > 16384.0f))
    r.Fail("a bad framebuffer size");
  if (r.Error().empty() && viewer != 0.0 && std::fabs(f.projection[5]) < 1e-6f)
    r.Fail("a projection without a lens");
  if (!r.Error().empty()) return Result<void>::Fail("WebXR frame: " + r.Error());
  f.viewer = viewer != 0.0;
  f.viewerPose = xr::PoseFromXr(viewerXr);
  f.framebuffer = static_cast<unsigned>(framebuffer);
  f.framebufferSize = glm::ivec2(static_cast<int>(size.x), static_cast<int>(size.y));

  std::size_t n = 0;
  if (r.Count(n, "centre hits")) {
    f.centreHits.resize(n);
    xr::XrMatrix m{};
    for (auto& hit : f.centreHits)
      if (r.PoseMatrix(m, "a centre hit")) hit = xr::PoseFromXrMatrix(m);
  }
  double given = 0.0;
  if (r.Number(given, "the planes flag") && r.Count(n, "planes")) {
    f.planesGiven = given != 0.0;
    f.planes.resize(n);
    for (auto& plane : f.planes) {
      double id = 0.0, vertical = 0.0;
      xr::XrTransform pose;
      std::size_t points = 0;
      if (!(r.Whole(id, "plane id", kMaxId) && r.Number(vertical, "a plane's orientation") &&
            r.Transform(pose, "a plane's pose") && r.Count(points, "a plane's outline points")))
        break;
      plane.id = static_cast<std::int64_t>(id);
      plane.vertical = vertical != 0.0;
      plane.pose = xr::PoseFromXr(pose);
      plane.boundary.resize(points);
      // The outline in WebXR's plane space; mirrored, its winding turns, so it is read backwards.
      for (std::size_t i = 0; i < points; ++i) {
        Vec2& p = plane.boundary[points - 1 - i];
        float z = 0.0f;
        if (r.Coordinate(p.x, "an outline point") && r.Coordinate(z, "an outline point")) p.y = -z;
      }
    }
  }
  if (r.Count(n, "anchors")) {
    f.anchors.resize(n);
    for (auto& anchor : f.anchors) {
      double id = 0.0, state = 0.0;
      xr::XrTransform pose;
      if (!(r.Whole(id, "anchor id", kMaxId) && r.Whole(state, "anchor state", 3.0) &&
            r.Transform(pose, "an anchor's pose")))
        break;
      anchor.id = static_cast<std::int64_t>(id);
      anchor.state = static_cast<int>(state);
      anchor.pose = xr::PoseFromXr(pose);
    }
  }
  double flags = 0.0;
  Vec3 direction{0.0f}, intensity{0.0f};
  std::array<float, 27> sh{};
  if (r.Whole(flags, "set of light flags", 7.0) && r.Vector(direction, "the light's direction") &&
      r.Vector(intensity, "the light's intensity"))
    for (float& c : sh)
      if (!r.Float(c, "the harmonics")) break;
  const int lightFlags = r.Error().empty() ? static_cast<int>(flags) : 0;  // flags read whole, or none
  if (lightFlags & 1) {
    // WebXR gives the direction toward the light; the estimate holds the way the light travels.
    const float length = glm::length(direction);
    if (length > 1e-6f) f.light.mainLightDirection = -xr::PointFromXr(direction / length);
  }
  if (lightFlags & 2) {
    // An RGB intensity: its colour, and its strongest channel as the brightness figure (with the lumens that
    // give that figure back, so the estimate's intensity is applied as a device's would be).
    const float peak = std::max({intensity.x, intensity.y, intensity.z});
    if (peak > 1e-6f) {
      f.light.mainLightColor = Color(intensity.x / peak, intensity.y / peak, intensity.z / peak, 1.0f);
      f.light.averageMainLightBrightness = peak;
      f.light.mainLightIntensityLumens = peak * 1000.0f;
    }
  }
  if (lightFlags & 4) {
    // Nine RGB coefficients; mirroring z turns the sign of the basis functions odd in z: (1,0), (2,-1),
    // (2,1).
    SphericalHarmonicsL2 harmonics;
    for (int k = 0; k < 9; ++k) {
      const float sign = (k == 2 || k == 5 || k == 7) ? -1.0f : 1.0f;
      for (int c = 0; c < 3; ++c)
        harmonics(c, k) = sign * sh[static_cast<std::size_t>(k) * 3 + static_cast<std::size_t>(c)];
    }
    f.light.ambientSphericalHarmonics = harmonics;
  }
  if (r.Count(n, "select events")) {
    f.selects.resize(n);
    for (auto& e : f.selects) {
      double start = 0.0, source = 0.0;
      Vec3 origin{0.0f}, dir{0.0f};
      if (!(r.Number(start, "a select's kind") && r.Whole(source, "select source", 1e9) &&
            r.Position(origin, "a select's ray") && r.Vector(dir, "a select's ray")))
        break;
      e.start = start != 0.0;
      e.source = static_cast<int>(source);
      e.origin = origin;  // kept in WebXR's frame to find its screen point
      e.direction = dir;
    }
  }
  if (r.Count(n, "tap rays")) {
    f.taps.resize(n);
    for (auto& tap : f.taps) {
      double source = 0.0;
      std::size_t hits = 0;
      if (!(r.Whole(source, "tap source", 1e9) && r.Position(tap.origin, "a tap's ray") &&
            r.Vector(tap.direction, "a tap's ray") && r.Count(hits, "a tap's hits")))
        break;
      tap.source = static_cast<int>(source);
      tap.hits.resize(hits);
      xr::XrMatrix m{};
      for (auto& hit : tap.hits)
        if (r.PoseMatrix(m, "a tap's hit")) hit = xr::PoseFromXrMatrix(m);
    }
  }
  double floorGiven = 0.0;
  float floorHeight = 0.0f;
  if (r.Whole(floorGiven, "floor flag", 1.0) && r.Float(floorHeight, "the floor's height") &&
      floorGiven != 0.0)
    f.floor = floorHeight;  // a height: the same in both frames
  else
    f.floor.reset();
  if (r.Error().empty() && !r.AtEnd()) r.Fail("numbers left after the frame");
  if (!r.Error().empty()) return Result<void>::Fail("WebXR frame: " + r.Error());

  // The selects become touches where their rays meet the screen, under this frame's view.
  const Vec2 screen(f.framebufferSize);
  for (const SelectEvent& e : f.selects) {
    if (e.start) {
      if (std::find(_heldSources.begin(), _heldSources.end(), e.source + 1) != _heldSources.end()) continue;
      const auto point = XrScreenPoint(e.origin + e.direction, viewerXr, f.projection, screen);
      if (!point) continue;
      auto slot = std::find(_heldSources.begin(), _heldSources.end(), 0);
      if (slot == _heldSources.end()) slot = _heldSources.insert(_heldSources.end(), 0);
      *slot = e.source + 1;
      _world.GetInput().TouchDown(static_cast<int>(slot - _heldSources.begin()), *point);
    } else {
      auto slot = std::find(_heldSources.begin(), _heldSources.end(), e.source + 1);
      if (slot == _heldSources.end()) continue;
      *slot = 0;
      _world.GetInput().TouchUp(static_cast<int>(slot - _heldSources.begin()));
    }
  }
  for (TapRay& tap : f.taps) {
    // Kept in WebXR's frame until now: the screen point needs the viewer's pose as WebXR gives it.
    tap.screenPoint = XrScreenPoint(tap.origin + tap.direction, viewerXr, f.projection, screen);
    tap.origin = xr::PointFromXr(tap.origin);
    tap.direction = xr::PointFromXr(tap.direction);
    // A finger held on the screen moves with its ray (two fingers turn the field).
    const auto slot = std::find(_heldSources.begin(), _heldSources.end(), tap.source + 1);
    if (slot != _heldSources.end() && tap.screenPoint)
      _world.GetInput().TouchMove(static_cast<int>(slot - _heldSources.begin()), *tap.screenPoint);
  }
  std::swap(_frame, f);
  _world.SetScreenSize(screen);
  return {};
}

// The camera moves first, so listeners to the frame event see it at this frame's pose. Anchors are
// updated even without tracking, so that lost ones get marked.
void WebXrDevice::Update() {
  if (!_sessionRunning) return;
  UpdateCamera();
  if (IsTracking()) {
    ARCameraFrameEventArgs args;
    // The frame's time is in milliseconds, the event's in seconds.
    args.timestamp = _frame.time / 1000.0;
    args.lightEstimation = _frame.light;
    FrameReceived.Raise(args);
    if (_detection) UpdatePlanes();
  }
  UpdateAnchors();
}

void WebXrDevice::UpdateCamera() {
  if (!_frame.viewer) return;
  Camera* camera = _world.MainCamera();
  if (!camera) return;
  camera->Object().SetPositionAndRotation(_frame.viewerPose.position, _frame.viewerPose.rotation);
  const xr::XrLens lens = xr::LensFromXrProjection(_frame.projection);
  // A lens outside this range, or not a number, leaves the camera's field of view as it was.
  if (std::isfinite(lens.fieldOfView) && lens.fieldOfView > 1.0f && lens.fieldOfView < 179.0f)
    camera->fieldOfView = lens.fieldOfView;
}

void WebXrDevice::UpdatePlanes() {
  if (!_frame.planesGiven) return;
  ARPlanesChangedEventArgs changes;
  for (auto& p : _planes) p.seen = p.id == 0;  // stand-ins stay
  for (const PlaneData& data : _frame.planes) {
    auto track =
        std::find_if(_planes.begin(), _planes.end(), [&](const PlaneTrack& p) { return p.id == data.id; });
    ARPlane* plane = track != _planes.end() ? track->plane.Get() : nullptr;
    bool added = false;
    if (!plane) {
      SceneObject& object = _world.CreateObject("ARPlane " + std::to_string(data.id));
      plane = &object.AddComponent<ARPlane>();
      plane->trackableId = TrackableId{_nextId++};
      if (track != _planes.end()) _planes.erase(track);
      _planes.push_back({data.id, Ref<ARPlane>(*plane), true});
      added = true;
    } else {
      track->seen = true;
    }
    // WebXR says only "horizontal": which way such a plane faces is the side the viewer sees it from (a floor
    // from above, a ceiling from below), whichever way its normal points (browsers differ). Without a viewer
    // pose in this frame, its normal says until one comes.
    PlaneAlignment alignment = PlaneAlignment::Vertical;
    if (!data.vertical) {
      const bool above =
          _frame.viewer ? _frame.viewerPose.position.y >= data.pose.position.y : data.pose.Up().y >= 0.0f;
      alignment = above ? PlaneAlignment::HorizontalUp : PlaneAlignment::HorizontalDown;
    }
    const Pose current = plane->CentrePose();
    if (!added && SamePose(current, data.pose) && plane->boundary == data.boundary &&
        plane->alignment == alignment)
      continue;
    plane->Object().SetPositionAndRotation(data.pose.position, data.pose.rotation);
    plane->alignment = alignment;
    plane->SetBoundary(data.boundary);
    (added ? changes.added : changes.updated).push_back(Ref<ARPlane>(*plane));
  }
  // A plane the browser no longer reports (merged into another, or gone) goes.
  for (auto& p : _planes)
    if (!p.seen)
      if (ARPlane* plane = p.plane.Get()) _world.Destroy(plane->Object());
  std::erase_if(_planes, [](const PlaneTrack& p) { return !p.seen || !p.plane; });
  if (!changes.added.empty() || !changes.updated.empty()) PlanesChanged.Raise(changes);
}

void WebXrDevice::UpdateAnchors() {
  // Anchors the program destroyed are deleted in the browser too. This has to come before the
  // erase below, which throws away the id.
  for (auto& a : _anchors)
    if (!a.anchor && a.id != 0 && _glue.deleteAnchor) _glue.deleteAnchor(a.id);
  std::erase_if(_anchors, [](const AnchorTrack& a) { return !a.anchor; });
  for (auto& a : _anchors) {
    ARAnchor* anchor = a.anchor.Get();
    if (anchor->Object().IsDestroyPending()) continue;
    auto data = std::find_if(_frame.anchors.begin(), _frame.anchors.end(),
                             [&](const AnchorData& d) { return a.id != 0 && d.id == a.id; });
    // An anchor missing from the frame is kept, not removed, so it is tracked again as soon as a
    // later frame reports it with a good state.
    if (data == _frame.anchors.end() || data->state >= 2) {
      anchor->trackingState = TrackingState::None;
      continue;
    }
    anchor->trackingState = TrackingState::Tracking;
    if (data->state != 1) continue;  // still being made: it stands where it was asked for
    const Pose pose = anchor->WorldPose();
    // The transform is written only on a real change, so an anchor at rest isn't touched every
    // frame.
    if (!SamePose(pose, data->pose))
      anchor->Object().SetPositionAndRotation(data->pose.position, data->pose.rotation);
  }
}

// Gives hits a plane to belong to when the session has no plane detection. Later hits on the same
// surface reuse the plane and its trackableId, as long as the normals lie within about 18 degrees
// and the point is less than 3 cm off the plane.
ARPlane* WebXrDevice::StandInPlane(const Pose& pose) {
  const Vec3 normal = pose.Up();
  for (auto& p : _planes) {
    ARPlane* plane = p.plane.Get();
    if (p.id != 0 || !plane) continue;
    if (glm::dot(plane->Normal(), normal) > 0.95f &&
        std::fabs(plane->ToPlaneSpace(pose.position).y) < kOnPlane)
      return plane;
  }
  SceneObject& object = _world.CreateObject("ARPlane surface");
  ARPlane& plane = object.AddComponent<ARPlane>();
  plane.trackableId = TrackableId{_nextId++};
  object.SetPositionAndRotation(pose.position, pose.rotation);
  // The height of the normal decides: 0.95 is a floor, -0.95 a ceiling, 0.05 a wall, and 0.5 a
  // slope that fits none of these.
  plane.alignment = normal.y > 0.9f              ? PlaneAlignment::HorizontalUp
                    : normal.y < -0.9f           ? PlaneAlignment::HorizontalDown
                    : std::fabs(normal.y) < 0.1f ? PlaneAlignment::Vertical
                                                 : PlaneAlignment::NotAxisAligned;
  _planes.push_back({0, Ref<ARPlane>(plane), true});
  return &plane;
}

std::optional<ARRaycastHit> WebXrDevice::Classify(const Pose& pose, const Vec3& rayOrigin,
                                                  TrackableType mask) {
  ARRaycastHit hit;
  hit.pose = pose;
  hit.distance = glm::length(pose.position - rayOrigin);
  if (!_planeDetectionGranted) {
    if (HasAny(mask, TrackableType::PlaneWithinInfinity)) {
      ARPlane* plane = StandInPlane(pose);
      hit.hitType = TrackableType::PlaneWithinInfinity;
      hit.trackableId = plane->trackableId;
      hit.trackable = Ref<ARTrackable>(*plane);
      return hit;
    }
  } else {
    ARPlane* best = nullptr;
    TrackableType bestKind = TrackableType::None;
    for (const PlaneTrack& track : _planes) {
      ARPlane* plane = track.plane.Get();
      if (!plane || plane->Object().IsDestroyPending()) continue;
      const Vec3 local = plane->ToPlaneSpace(pose.position);
      if (std::fabs(local.y) > kOnPlane) continue;
      const Vec2 point(local.x, local.z);
      const TrackableType kind = plane->HitKind(point, mask);
      if (kind != TrackableType::None &&
          (!best || static_cast<std::uint32_t>(kind) < static_cast<std::uint32_t>(bestKind))) {
        best = plane;
        bestKind = kind;
      }
    }
    if (best) {
      hit.hitType = bestKind;
      hit.trackableId = best->trackableId;
      hit.trackable = Ref<ARTrackable>(*best);
      return hit;
    }
  }
  if (!HasAny(mask, TrackableType::PlaneEstimated)) return std::nullopt;
  hit.hitType = TrackableType::PlaneEstimated;
  return hit;
}

// Answers only near the screen's centre or near a tap of the current frame, because the browser
// computed hits for those rays alone. Elsewhere it finds nothing, even over a known plane.
bool WebXrDevice::Raycast(const Vec2& screenPoint, std::vector<ARRaycastHit>& hits, TrackableType mask) {
  hits.clear();
  // Attach looks up its pose in these results, so an anchor has to be asked for before another
  // raycast replaces them.
  _lastFound.clear();
  if (!IsTracking() || !_frame.viewer || !HasAny(mask, TrackableType::Planes)) return false;
  const Vec2 screen(_frame.framebufferSize);
  if (screenPoint.x < 0.0f || screenPoint.y < 0.0f || screenPoint.x > screen.x || screenPoint.y > screen.y)
    return false;
  const std::vector<Pose>* poses = nullptr;
  Vec3 origin = _frame.viewerPose.position;
  // -1 stands for the centre hits; any other value is the tap's index in the frame.
  int list = -1;
  if (glm::length(screenPoint - screen * 0.5f) <= kCentrePixels) {
    poses = &_frame.centreHits;
  } else {
    float nearest = kTapPixels;
    for (std::size_t i = 0; i < _frame.taps.size(); ++i) {
      if (!_frame.taps[i].screenPoint) continue;
      const float d = glm::length(*_frame.taps[i].screenPoint - screenPoint);
      // Starting from the limit, this keeps the closest tap; of two equally close, the later one
      // wins.
      if (d <= nearest) {
        nearest = d;
        poses = &_frame.taps[i].hits;
        origin = _frame.taps[i].origin;
        list = static_cast<int>(i);
      }
    }
  }
  if (!poses) return false;
  for (std::size_t i = 0; i < poses->size(); ++i) {
    auto hit = Classify((*poses)[i], origin, mask);
    if (!hit) continue;
    // One hit per trackable: the nearest.
    auto same = std::find_if(_lastFound.begin(), _lastFound.end(), [&](const Found& f) {
      // Estimated hits have no valid id. They aren't merged with each other, as they may lie on
      // different surfaces.
      return hit->trackableId.IsValid() && f.hit.trackableId == hit->trackableId;
    });
    if (same != _lastFound.end()) {
      if (same->hit.distance <= hit->distance) continue;
      *same = {*hit, list, static_cast<int>(i)};
      continue;
    }
    _lastFound.push_back({*hit, list, static_cast<int>(i)});
  }
  // Nearest first; equal distances keep the results' order. (std::sort: a stable sort would take a buffer.)
  std::sort(_lastFound.begin(), _lastFound.end(), [](const Found& a, const Found& b) {
    return a.hit.distance < b.hit.distance || (a.hit.distance == b.hit.distance && a.index < b.index);
  });
  for (const Found& f : _lastFound) hits.push_back(f.hit);
  // Only a centre raycast changes this; a tap's result says nothing about the centre.
  if (list < 0) _centreKind = hits.empty() ? TrackableType::None : hits[0].hitType;
  return !hits.empty();
}

Ref<ARAnchor> WebXrDevice::Attach(ARPlane& plane, const Pose& pose) {
  // The plane must be alive and still be the one found under its id, which also refuses planes of
  // another device or of an earlier session.
  if (!plane.IsAlive() || GetPlane(plane.trackableId) != &plane) {
    _world.GetLog().Error("AR: an anchor was asked for on a plane that is not tracked");
    return {};
  }
  // The hit result that gave this pose makes the browser's anchor; without one, the frame makes it at the
  // pose.
  int list = -1, index = -1;
  // A remembered hit within 1 cm of the pose counts as its source. If none is that close, list and
  // index both stay -1; for a centre hit only list is -1.
  float nearest = 0.01f;
  for (const Found& f : _lastFound) {
    const float d = glm::length(f.hit.pose.position - pose.position);
    if (d <= nearest) {
      nearest = d;
      list = f.list;
      index = f.index;
    }
  }
  // Two ids with different uses: this one is shared with the browser and finds the anchor in later
  // frames, the trackableId is what the program sees.
  const std::int64_t id = _nextAnchorId++;
  const TrackableId trackable{_nextId++};
  SceneObject& object = _world.CreateObject("ARAnchor " + trackable.ToString());
  object.SetPositionAndRotation(pose.position, pose.rotation);
  ARAnchor& anchor = object.AddComponent<ARAnchor>();
  anchor.trackableId = trackable;
  anchor.attachedPlaneId = plane.trackableId;
  _anchors.push_back({id, Ref<ARAnchor>(anchor)});
  // The pose is converted back to WebXR's convention for the page. Without this hook the anchor
  // still exists as an object.
  if (_glue.createAnchor) _glue.createAnchor(list, index, id, xr::PoseToXr(pose));
  // Until the next frame says otherwise, it is tracked where it was asked for.
  _frame.anchors.push_back({id, 0, pose});
  return Ref<ARAnchor>(anchor);
}

}  // namespace pw
