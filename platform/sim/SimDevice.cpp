/*
 * Simulates tracking on a virtual room. Each step advances the device clock, poses the camera,
 * raises the camera frame, turns surfaces looked at long enough into planes and re-poses the
 * anchors, in that order, so discovery looks from the camera pose of the same step. _surfaces
 * matches _room.surfaces index by index and holds what has been seen of each. _planes and _anchors
 * refer to scene objects that the world can destroy, so they are checked or pruned before use.
 * Raycasts and anchor requests work on the planes as the last step left them.
 */
#include "platform/sim/SimDevice.h"

#include <iterator>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/ar/ARServices.h"
#include "platform/scene/World.h"

namespace pw::sim {

// The anchor service: a separate object because its Trackables() would clash with the plane manager's.
class SimDevice::AnchorService final : public ARAnchorManager {
 public:
  explicit AnchorService(SimDevice& device) : _device(device) {}

  Ref<ARAnchor> AttachAnchor(ARPlane& plane, const Pose& pose) override {
    // The id must lead back to this very object, so a plane that merely carries a known id is
    // refused. A refusal logs an error and returns an empty reference.
    if (!plane.IsAlive() || _device.GetPlane(plane.trackableId) != &plane) {
      _device._world.GetLog().Error("AR: an anchor was asked for on a plane that is not tracked");
      return {};
    }
    TrackableId id = _device.NextId();
    SceneObject& object = _device._world.CreateObject("ARAnchor " + id.ToString());
    object.SetPositionAndRotation(pose.position, pose.rotation);
    ARAnchor& anchor = object.AddComponent<ARAnchor>();
    anchor.trackableId = id;
    anchor.attachedPlaneId = plane.trackableId;
    // Keeps the pose as the placement in the room and the current time as the start of its drift.
    // It starts as not set, so the next UpdateAnchors poses the object in any case.
    _device._anchors.push_back({Ref<ARAnchor>(anchor), pose, _device._time, false, Pose{}, 0, false});
    return Ref<ARAnchor>(anchor);
  }

  std::vector<ARAnchor*> Trackables() const override {
    std::vector<ARAnchor*> out;
    // Lost anchors stay in the list; only destroyed ones and those about to be destroyed are left
    // out.
    for (auto& a : _device._anchors)
      if (ARAnchor* anchor = a.anchor.Get(); anchor && !anchor->Object().IsDestroyPending())
        out.push_back(anchor);
    return out;
  }

 private:
  SimDevice& _device;
};

SimDevice::SimDevice(World& world, Room room, LightModel light)
    : _world(world),
      _room(std::move(room)),
      _light(light),
      _anchorService(std::make_unique<AnchorService>(*this)) {
  // One track for each room surface, in the same order. It is sized before the hook is added,
  // because the step uses indices from NearestSurface on it.
  _surfaces.resize(_room.surfaces.size());
  Services().Install(_world);
  _hook = _world.AddFrameHook(FramePhase::Device, [this](float dt) { Update(dt); });
}

SimDevice::~SimDevice() {
  // The hook captures this, so it goes first. The services are taken out while the anchor service
  // still exists, since members are destroyed only after this body.
  _world.RemoveFrameHook(_hook);
  Services().Uninstall(_world);
}

ARServices SimDevice::Services() {
  return {this, this, this, _anchorService.get(), this};
}

ARAnchorManager& SimDevice::Anchors() {
  return *_anchorService;
}

int SimDevice::LoseAnchors() {
  int changed = 0;
  for (auto& a : _anchors) {
    ARAnchor* anchor = a.anchor.Get();
    // Anchors already lost are skipped, so a second call straight after the first logs nothing and
    // returns 0.
    if (!anchor || a.lost || anchor->Object().IsDestroyPending()) continue;
    a.lost = true;
    anchor->trackingState = TrackingState::None;
    _world.GetLog().Info("AR: anchor " + anchor->trackableId.ToString() + " is no longer tracked");
    ++changed;
  }
  return changed;
}

int SimDevice::RestoreAnchors() {
  int changed = 0;
  for (auto& a : _anchors) {
    ARAnchor* anchor = a.anchor.Get();
    if (!anchor || !a.lost || anchor->Object().IsDestroyPending()) continue;
    a.lost = false;
    a.set = false;  // its place is given again in the next device step
    anchor->trackingState = TrackingState::Tracking;
    _world.GetLog().Info("AR: anchor " + anchor->trackableId.ToString() + " is tracked again");
    ++changed;
  }
  // Poses the restored anchors at once. Drift counts from placedAt, so the time spent lost is
  // included and an anchor returns to where it would stand had it stayed tracked.
  UpdateAnchors();
  return changed;
}

void SimDevice::SetTrackingEnabled(bool enabled) {
  _tracking = enabled;
  // Once true it stays true, so State can tell a device that stopped tracking from one that never
  // started.
  _everTracked = _everTracked || enabled;
}

ARSessionState SimDevice::State() const {
  return SessionState(_tracking, _everTracked);
}

std::vector<ARPlane*> SimDevice::Trackables() const {
  std::vector<ARPlane*> out;
  GetTrackables(out);
  return out;
}

void SimDevice::GetTrackables(std::vector<ARPlane*>& out) const {
  // Drops the old content but keeps the storage. Planes destroyed since the last step are still in
  // _planes and are skipped here.
  out.clear();
  for (auto& p : _planes)
    if (ARPlane* plane = p.Get()) out.push_back(plane);
}

ARPlane* SimDevice::GetPlane(TrackableId id) const {
  for (auto& p : _planes)
    if (ARPlane* plane = p.Get(); plane && plane->trackableId == id) return plane;
  return nullptr;
}

void SimDevice::SetCameraObject(SceneObject* object) {
  _cameraObject = Ref<SceneObject>(object);
}

SceneObject* SimDevice::CameraObject() {
  // Falls back to the main camera when no object was set or the one set is gone; the result is
  // null when there is no main camera either.
  if (SceneObject* o = _cameraObject.Get()) return o;
  Camera* camera = _world.MainCamera();
  return camera ? &camera->Object() : nullptr;
}

// ---- the device step -----------------------------------------------------------------------------------------

void SimDevice::Update(float deltaTime) {
  // The negated test catches NaN as well. A bad step counts as zero, so the clock cannot run
  // backwards or turn into NaN, and the rest of the step still runs.
  if (!(deltaTime >= 0.0f) || !std::isfinite(deltaTime)) deltaTime = 0.0f;
  _time += static_cast<double>(deltaTime);

  if (_driver)
    if (SceneObject* camera = CameraObject()) {
      // The driver works with tracking off too. It moves CameraObject, while discovery and
      // raycasts look through the world's main camera, so the two differ if another object was
      // set.
      Pose pose = _driver->PoseAt(_time);
      camera->SetPositionAndRotation(pose.position, pose.rotation);
    }

  // The estimate depends only on the time, so skipping it while nobody listens changes no later
  // frame.
  if (_tracking && !FrameReceived.Empty()) {
    ARCameraFrameEventArgs args;
    args.timestamp = _time;
    args.lightEstimation = _light.Estimate(_time);
    FrameReceived.Raise(args);
  }

  // Planes whose objects went away (a scene load) are forgotten; their surfaces are found again.
  for (auto& track : _surfaces)
    if (track.hasPlane && !track.plane) track = SurfaceTrack{};
  // A track reset above starts again at zero observedSeconds, so its surface needs the full
  // detectSeconds before it gets a new plane.
  std::erase_if(_planes, [](const Ref<ARPlane>& p) { return !p; });

  if (_tracking && _detection) {
    // The lists keep their storage from frame to frame.
    ARPlanesChangedEventArgs& changes = _planeChanges;
    changes.added.clear();
    changes.updated.clear();
    ObserveSurfaces(deltaTime, changes.added, changes.updated);
    // Raised after the whole pass, so listeners get all of the frame's changes in one event with
    // the planes already placed, and no event when nothing changed.
    if (!changes.added.empty() || !changes.updated.empty()) PlanesChanged.Raise(changes);
  }
  // Runs with tracking off too; only an anchor's own lost flag holds its pose still.
  UpdateAnchors();
}

int SimDevice::NearestSurface(const Vec3& origin, const Vec3& direction, float maxDistance, float& distance,
                              Vec3& point) const {
  int best = -1;
  // Doubles as the search limit: it shrinks to each accepted hit, so later surfaces must be at
  // least as near.
  distance = maxDistance;
  // A nearly level ray would divide by almost zero below. point is left untouched when -1 is
  // returned.
  if (std::fabs(direction.y) < 1e-6f) return -1;
  for (std::size_t i = 0; i < _room.surfaces.size(); ++i) {
    const RoomSurface& s = _room.surfaces[i];
    // How far along the ray it reaches the surface's height. From height 1.5 with direction.y
    // -0.5, a table at 0.75 gives 1.5 and the floor gives 3.0, so the table wins if the point lies
    // in its rectangle.
    float t = (s.height - origin.y) / direction.y;
    if (!(t > 0.0f) || t > distance) continue;
    Vec3 p = origin + direction * t;
    if (!s.Contains(p.x, p.z)) continue;
    // Surfaces are seen from above only: a ray from below a table top meets its underside, not the top.
    if (origin.y < s.height) continue;
    best = static_cast<int>(i);
    distance = t;
    point = p;
  }
  return best;
}

void SimDevice::ObserveSurfaces(float dt, std::vector<Ref<ARPlane>>& added,
                                std::vector<Ref<ARPlane>>& updated) {
  Camera* camera = _world.MainCamera();
  if (!camera) return;

  // What of each surface is in view this frame.
  const int n = std::max(2, _discovery.gridSize);
  for (auto& track : _surfaces) {
    track.seenNow = false;
    // Extreme start values make the first point both minimum and maximum. They are read only when
    // seenNow is set.
    track.nowMin = Vec2(1e30f);
    track.nowMax = Vec2(-1e30f);
  }
  for (int iy = 0; iy < n; ++iy)
    for (int ix = 0; ix < n; ++ix) {
      // Samples run from 0.05 to 0.95 of the view on both axes; a grid of 9 steps by 0.9 / 8 =
      // 0.1125. The lower bound of 2 on n keeps n - 1 from being zero.
      Vec3 viewport{0.05f + 0.9f * static_cast<float>(ix) / static_cast<float>(n - 1),
                    0.05f + 0.9f * static_cast<float>(iy) / static_cast<float>(n - 1), 0.0f};
      Ray ray = camera->ViewportPointToRay(viewport);
      float distance = 0.0f;
      Vec3 point{0.0f};
      int s = NearestSurface(ray.origin, ray.direction, _discovery.sightRange, distance, point);
      if (s < 0) continue;
      // Only the nearest surface is credited, so a table top hides the floor behind it from this
      // ray. The record is a bounding box, though, so hidden parts between seen points count as
      // seen.
      SurfaceTrack& track = _surfaces[static_cast<std::size_t>(s)];
      track.seenNow = true;
      track.nowMin = glm::min(track.nowMin, Vec2(point.x, point.z));
      track.nowMax = glm::max(track.nowMax, Vec2(point.x, point.z));
    }

  for (std::size_t i = 0; i < _surfaces.size(); ++i) {
    SurfaceTrack& track = _surfaces[i];
    const RoomSurface& surface = _room.surfaces[i];
    if (track.seenNow) {
      // Added once a frame however many rays hit, and not reset when the view moves away.
      track.observedSeconds += dt;
      // At first sight the stored box still holds zeros; merging with it would stretch the box to
      // the origin, so it is replaced.
      track.seenMin = track.seen ? glm::min(track.seenMin, track.nowMin) : track.nowMin;
      track.seenMax = track.seen ? glm::max(track.seenMax, track.nowMax) : track.nowMax;
      track.seen = true;
    }
    // Does not ask for seenNow: a plane keeps growing toward what was seen earlier after the
    // camera has turned away.
    if (!track.seen || track.observedSeconds < _discovery.detectSeconds) continue;

    ARPlane* plane = track.plane.Get();
    if (!plane) {
      Vec2 pad(_discovery.initialPadding);
      // With padding 0.15, a table that starts at x 1.4 and was seen from 1.5 to 2.0 gets a plane
      // from 1.4, as 1.35 lies off the table, to 2.15.
      track.planeMin = glm::max(track.seenMin - pad, surface.min);
      track.planeMax = glm::min(track.seenMax + pad, surface.max);
      SceneObject& object = _world.CreateObject("ARPlane " + surface.name);
      plane = &object.AddComponent<ARPlane>();
      plane->trackableId = NextId();
      plane->alignment = PlaneAlignment::HorizontalUp;
      track.plane = Ref<ARPlane>(plane);
      track.hasPlane = true;
      _planes.push_back(track.plane);
      PlacePlane(i, *plane);
      added.push_back(track.plane);
      // Growth starts in the next step, so a plane is not in both lists of one event.
      continue;
    }
    // Each edge moves out toward what has been seen, no faster than the growth speed, never past the surface.
    float step = _discovery.growMetresPerSecond * dt;
    // Taking the current edge into the target means a plane does not shrink, even where its
    // padding reaches past what was seen.
    Vec2 targetMin = glm::max(glm::min(track.planeMin, track.seenMin), surface.min);
    Vec2 targetMax = glm::min(glm::max(track.planeMax, track.seenMax), surface.max);
    // At 1 m/s and a step of 0.02 s, an edge at 1.0 with its target at 0.5 moves to 0.98.
    Vec2 newMin = glm::max(targetMin, track.planeMin - Vec2(step));
    Vec2 newMax = glm::min(targetMax, track.planeMax + Vec2(step));
    // Exact comparison is enough: a settled edge comes through min and max as the same value, so a
    // fully grown plane causes no more updates.
    if (newMin != track.planeMin || newMax != track.planeMax) {
      track.planeMin = newMin;
      track.planeMax = newMax;
      PlacePlane(i, *plane);
      updated.push_back(track.plane);
    }
  }
}

void SimDevice::PlacePlane(std::size_t surface, ARPlane& plane) {
  const SurfaceTrack& track = _surfaces[surface];
  Vec2 centre = (track.planeMin + track.planeMax) * 0.5f;
  Vec2 half = (track.planeMax - track.planeMin) * 0.5f;
  // The second component of these Vec2 values is world z, so centre.y goes in third place.
  plane.Object().SetPositionAndRotation({centre.x, _room.surfaces[surface].height, centre.y}, IdentityQuat());
  // A rectangle with its corners cut, as the convex outlines a phone reports: its bounding box is the
  // rectangle, so hits in the cut corners are inside the bounds but not inside the polygon.
  float c = 0.2f * std::min(half.x, half.y);
  // Points are relative to the centre and go once around the edge. A plane over the whole default
  // table has half sizes 0.6 and 0.4, so c is 0.08 and the first point is (0.6, -0.32).
  const Vec2 outline[] = {{half.x, -half.y + c},  {half.x, half.y - c},  {half.x - c, half.y},
                          {-half.x + c, half.y},  {-half.x, half.y - c}, {-half.x, -half.y + c},
                          {-half.x + c, -half.y}, {half.x - c, -half.y}};
  plane.SetBoundary(outline, std::size(outline));
}

void SimDevice::UpdateAnchors() {
  // Must come first: the loop uses each anchor without a null check.
  std::erase_if(_anchors, [](const AnchorTrack& a) { return !a.anchor; });
  for (auto& a : _anchors) {
    if (a.lost) continue;
    ARAnchor* anchor = a.anchor.Get();
    // Drift is worked out from the placement and the total age, not added to the last pose, so the
    // result does not depend on the frame rate. At the default velocity an anchor is off by 0.04 m
    // in x and -0.02 m in z after 10 s.
    Pose pose = a.room;
    if (_drift.enabled) {
      auto age = static_cast<float>(_time - a.placedAt);
      pose.position += _drift.velocity * age;
      pose.rotation = glm::normalize(AngleAxis(_drift.yawDegreesPerSecond * age, kWorldUp) * pose.rotation);
    }
    // The tracked pose is the world pose of the anchor's object, whatever it hangs under.
    SceneObject& object = anchor->Object();
    if (a.set && a.stamp == object.WorldTransformStamp() && a.given.position == pose.position &&
        a.given.rotation == pose.rotation)
      continue;
    object.SetPositionAndRotation(pose.position, pose.rotation);
    a.set = true;
    a.given = pose;
    // Read after the move above, so that the device's own change is not taken for someone else's
    // in the next step.
    a.stamp = object.WorldTransformStamp();
  }
}

// ---- raycasts ------------------------------------------------------------------------------------------------

bool SimDevice::Raycast(const Vec2& screenPoint, std::vector<ARRaycastHit>& hits, TrackableType mask) {
  // Emptied before any early return, so a false result leaves no old hits behind.
  hits.clear();
  if (!_tracking || !HasAny(mask, TrackableType::Planes)) return false;
  Vec2 screen = _world.ScreenSize();
  // Points on the border count as inside; NaN coordinates fail the test.
  if (!(screenPoint.x >= 0.0f && screenPoint.y >= 0.0f && screenPoint.x <= screen.x &&
        screenPoint.y <= screen.y))
    return false;
  Camera* camera = _world.MainCamera();
  if (!camera) return false;
  if (hits.capacity() < 8) hits.reserve(8);  // once: a kept list then never grows for the planes of a room
  Ray ray = camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0.0f});

  // Each plane is tested on its own, without a sight range, so one ray can hit both a table and
  // the floor behind it.
  for (const Ref<ARPlane>& ref : _planes) {
    ARPlane* plane = ref.Get();
    if (!plane) continue;
    Vec3 normal = plane->Normal();
    float denominator = glm::dot(ray.direction, normal);
    if (std::fabs(denominator) < 1e-6f) continue;
    float t = glm::dot(plane->Centre() - ray.origin, normal) / denominator;
    if (!(t > 0.0f)) continue;
    Vec3 point = ray.origin + ray.direction * t;
    Vec3 local = plane->ToPlaneSpace(point);
    Vec2 p(local.x, local.z);
    const TrackableType kind = plane->HitKind(p, mask);
    if (kind == TrackableType::None) continue;
    hits.push_back(ARRaycastHit::OnPlane(*plane, point, t, kind));
  }

  if (_estimatedPlanes && HasAny(mask, TrackableType::PlaneEstimated)) {
    // The device's own guess of the first real surface along the ray, where no tracked plane extends yet.
    float distance = 0.0f;
    Vec3 point{0.0f};
    // The ray has no range limit here, though the surface must first have been observed within
    // sightRange to pass the time test below.
    int s =
        NearestSurface(ray.origin, ray.direction, std::numeric_limits<float>::infinity(), distance, point);
    if (s >= 0) {
      const SurfaceTrack& track = _surfaces[static_cast<std::size_t>(s)];
      ARPlane* plane = track.plane.Get();
      bool covered = false;
      if (plane) {
        Vec3 local = plane->ToPlaneSpace(point);
        // Uses the bounding box, so the cut corners of a plane count as covered and give no
        // estimate.
        covered = plane->BoundsContains({local.x, local.z});
      }
      // With the default times, a surface looked at for 0.3 s to 1 s gives only estimates; once it
      // has a plane, estimates come only from outside the plane's bounds.
      if (track.observedSeconds >= _discovery.estimateSeconds && !covered) {
        ARRaycastHit hit;
        hit.pose = {point, IdentityQuat()};
        hit.distance = distance;
        hit.hitType = TrackableType::PlaneEstimated;
        hits.push_back(hit);
      }
    }
  }

  // Nearest first; hits at the same spot (a plane's extension and the estimate of its surface) go by kind, the
  // most specific first. Insertion sort: a handful of hits, and it never allocates.
  auto before = [](const ARRaycastHit& a, const ARRaycastHit& b) {
    // Grows with distance beyond 1 m. Hits at 2.0 and 2.0001 lie within about 0.0002 of each
    // other, so the lower hitType goes first.
    float tolerance = 1e-4f * std::max(1.0f, b.distance);
    if (a.distance < b.distance - tolerance) return true;
    return a.distance <= b.distance + tolerance && a.hitType < b.hitType;
  };
  for (std::size_t i = 1; i < hits.size(); ++i)
    for (std::size_t j = i; j > 0 && before(hits[j], hits[j - 1]); --j) std::swap(hits[j], hits[j - 1]);
  return !hits.empty();
}

// ---- installing ----------------------------------------------------------------------------------------------

Result<std::unique_ptr<SimDevice>> InstallDevice(World& world, const DeviceOptions& options) {
  using R = Result<std::unique_ptr<SimDevice>>;
  // Everything that can be refused is loaded before the device is constructed. Construction
  // installs it into the world, so a failure here leaves no device behind.
  Room room = Room::Default();
  if (!options.roomFile.empty()) {
    auto loaded = LoadRoom(options.roomFile);
    if (!loaded) return R::Fail("room: " + loaded.error());
    room = std::move(*loaded);
  }
  std::unique_ptr<CameraDriver> driver;
  if (!options.trajectoryFile.empty()) {
    auto loaded = TrajectoryDriver::Load(options.trajectoryFile);
    if (!loaded) return R::Fail("trajectory: " + loaded.error());
    driver = std::move(*loaded);
  }
  auto preset = ParseLightPreset(options.lightPreset);
  if (!preset) return R::Fail("light: " + preset.error());
  LightModel light(*preset, options.lightValues ? *options.lightValues : LightValues::ForPreset(*preset));

  auto device = std::make_unique<SimDevice>(world, std::move(room), light);
  // Null when no trajectory was given; Update then leaves the camera where others put it.
  device->SetCameraDriver(std::move(driver));
  device->SetAnchorDrift(options.anchorDrift);
  device->SetEstimatedPlanes(options.estimatedPlanes);
  // Tracking and detection are still off, so no planes appear until both are switched on.
  return R(std::move(device));
}

}  // namespace pw::sim
