/*
 * Plays the part of an AR device with a single invented floor plane and anchors pinned to it. The
 * constructor installs the services and a device-phase hook; once tracking and detection are both
 * on, that hook makes the floor and raises PlanesChanged. Raycast then meets the floor with plain
 * ray arithmetic, and the anchor service accepts that same plane alone. The floor and the anchors
 * draw their ids from one counter, so no two share an id.
 */
#include "platform/screen/ScreenDevice.h"

#include <cmath>

#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARPlane.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/ar/ARServices.h"
#include "platform/scene/World.h"

namespace pw {

// The anchor service: a separate object because its Trackables() would clash with the plane manager's.
class ScreenDevice::AnchorService final : public ARAnchorManager {
 public:
  explicit AnchorService(ScreenDevice& device) : _device(device) {}

  Ref<ARAnchor> AttachAnchor(ARPlane& plane, const Pose& pose) override {
    // With no floor yet, Get() gives null, which no plane's address equals, so this refuses that
    // case too.
    if (&plane != _device._floor.Get()) {
      _device._world.GetLog().Error("AR: an anchor was asked for on a plane that is not tracked");
      return {};
    }
    const TrackableId id{_device._nextId++};
    SceneObject& object = _device._world.CreateObject("ARAnchor " + id.ToString());
    object.SetPositionAndRotation(pose.position, pose.rotation);
    ARAnchor& anchor = object.AddComponent<ARAnchor>();
    anchor.trackableId = id;
    anchor.attachedPlaneId = plane.trackableId;
    _anchors.emplace_back(anchor);
    return Ref<ARAnchor>(anchor);
  }

  std::vector<ARAnchor*> Trackables() const override {
    std::vector<ARAnchor*> out;
    // Destruction waits for the end of the frame, so an anchor already asked to go still resolves
    // here and has to be left out by hand.
    for (const Ref<ARAnchor>& a : _anchors)
      if (ARAnchor* anchor = a.Get(); anchor && !anchor->Object().IsDestroyPending()) out.push_back(anchor);
    return out;
  }

  void Forget() {
    std::erase_if(_anchors, [](const Ref<ARAnchor>& a) { return !a; });
  }

 private:
  ScreenDevice& _device;
  std::vector<Ref<ARAnchor>> _anchors;
};

ScreenDevice::ScreenDevice(World& world)
    : _world(world), _anchorService(std::make_unique<AnchorService>(*this)) {
  // Hands out the anchor service's pointer, so that object must already exist; the initializer
  // list makes it.
  Services().Install(_world);
  _hook = _world.AddFrameHook(FramePhase::Device, [this](float) { Update(); });
}

ScreenDevice::~ScreenDevice() {
  // The hook captures `this`, so it must not outlive the device.
  _world.RemoveFrameHook(_hook);
  Services().Uninstall(_world);
}

ARServices ScreenDevice::Services() {
  return {this, this, this, _anchorService.get(), this};
}

ARAnchorManager& ScreenDevice::Anchors() {
  return *_anchorService;
}

void ScreenDevice::SetTrackingEnabled(bool enabled) {
  _tracking = enabled;
  // Stays set once tracking has run, so SessionState can tell a stopped session from one never
  // started.
  _everTracked = _everTracked || enabled;
}

ARSessionState ScreenDevice::State() const {
  return SessionState(_tracking, _everTracked);
}

std::vector<ARPlane*> ScreenDevice::Trackables() const {
  if (ARPlane* floor = _floor.Get()) return {floor};
  return {};
}

ARPlane* ScreenDevice::GetPlane(TrackableId id) const {
  ARPlane* floor = _floor.Get();
  return floor && floor->trackableId == id ? floor : nullptr;
}

void ScreenDevice::Update() {
  // Comes before the early return, so dead anchor references are dropped in later frames too.
  _anchorService->Forget();
  if (_floor || !_tracking || !_detection) return;
  Camera* camera = _world.MainCamera();
  // Without a main camera the floor is centred on the origin.
  const Vec3 under = camera ? camera->Object().Position() : Vec3(0.0f);
  SceneObject& object = _world.CreateObject("ARPlane floor");
  object.SetPositionAndRotation({under.x, 0.0f, under.z}, IdentityQuat());
  ARPlane& plane = object.AddComponent<ARPlane>();
  plane.trackableId = TrackableId{_nextId++};
  plane.alignment = PlaneAlignment::HorizontalUp;
  const float h = floorSize * 0.5f;
  // Corners are in the plane's own x and z: a floorSize of 200 gives h = 100 and corners at ±100.
  plane.SetBoundary({{h, -h}, {h, h}, {-h, h}, {-h, -h}});
  _floor = Ref<ARPlane>(plane);
  _changes.added.assign(1, _floor);
  _changes.updated.clear();
  PlanesChanged.Raise(_changes);
}

bool ScreenDevice::Raycast(const Vec2& screenPoint, std::vector<ARRaycastHit>& hits, TrackableType mask) {
  // Cleared first, so a false return leaves the list empty.
  hits.clear();
  ARPlane* floor = _floor.Get();
  Camera* camera = _world.MainCamera();
  const Vec2 screen = _world.ScreenSize();
  if (!_tracking || !floor || !camera || !HasAny(mask, TrackableType::Planes)) return false;
  // Written as a negated range test so that NaN coordinates are refused as well; the screen's
  // edges count as inside.
  if (!(screenPoint.x >= 0.0f && screenPoint.y >= 0.0f && screenPoint.x <= screen.x &&
        screenPoint.y <= screen.y))
    return false;
  const Ray ray = camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0.0f});
  // The floor lies at height 0, facing up: only a ray that goes down meets it.
  if (!(ray.direction.y < -1e-6f)) return false;
  // Solves origin.y + t * direction.y = 0: from height 1.6 with direction.y -0.8, t is 2. An
  // origin at or below the floor gives no positive t and is refused next.
  const float t = -ray.origin.y / ray.direction.y;
  if (!(t > 0.0f)) return false;
  const Vec3 point = ray.origin + ray.direction * t;
  const Vec3 local = floor->ToPlaneSpace(point);
  const TrackableType kind = floor->HitKind({local.x, local.z}, mask);
  if (kind == TrackableType::None) return false;
  hits.push_back(ARRaycastHit::OnPlane(*floor, point, t, kind));
  return true;
}

}  // namespace pw
