#pragma once
// The physics core: a registry of collision volumes in world space, the trigger pairs between them found once
// per fixed step, and rays against them. It knows nothing of scene objects: the component glue registers one
// volume per collider, feeds it the collider's world shape, calls Step() from the fixed-step loop and hands
// the events to both sides' components. Main thread only, like everything that touches the scene.
//
// Pairs. Only pairs with at least one moving volume are ever looked at: two volumes that both stand still
// never meet, whatever their shapes. A pair counts as overlapping when both volumes are enabled, at least one
// of them is a trigger, each one's collision mask takes the other's layers, and their shapes overlap
// (touching counts).
//
// Events of one step, in this order: every Exit, then every Enter, then every Stay, each group sorted by the
// pair's slot indices (lower index first), so the same calls always give the same events. A pair reports
// Enter in the step where it starts to overlap, Stay in every later step while it still does, and Exit in the
// first step where it no longer does. Removing or disabling a volume, or changing it so that a pair no longer
// qualifies, ends its pairs at the next Step(), which reports their Exit; nothing is reported at the call
// itself. The Exit of a removed volume names its old, now stale handle, and carries the user value it had, so
// the receiver can still tell which collider it was.
//
// Rays. A ray hits enabled volumes, triggers included unless the query says otherwise (the placement
// indicator the user taps is a trigger), on the layers of the query's mask. A ray that starts inside a volume
// does not hit that volume.
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/core/Result.h"
#include "platform/physics/Broadphase.h"
#include "platform/physics/Shapes.h"

namespace pw {

inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
inline constexpr std::uint32_t kDefaultLayer = 1u;

// Names one registered volume. The generation tells a handle of a removed volume from the handle of a later
// volume that reuses its slot; the default handle names nothing.
struct VolumeHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // live volumes have generation >= 1
  bool IsNull() const { return generation == 0; }
  friend bool operator==(const VolumeHandle&, const VolumeHandle&) = default;
};

// What the owner of a volume wants back with its events and hits.
struct VolumeUser {
  void* pointer = nullptr;
  std::uint64_t id = 0;
};

struct VolumeDesc {
  Shape shape = OrientedBox{};
  bool isTrigger = false;
  bool isMoving = false;  // moved by its owner (kinematic); only pairs with a moving volume are tested
  bool enabled = true;
  VolumeUser user;
  std::uint32_t layerMask = kDefaultLayer;   // the layers this volume is on (rays test their mask against it)
  std::uint32_t collisionMask = kAllLayers;  // the layers of the volumes this one can pair with
};

enum class TriggerPhase : std::uint8_t { Enter, Stay, Exit };

// One trigger event of one pair. `first` has the lower slot index; the glue delivers the event to both sides.
struct TriggerEvent {
  TriggerPhase phase = TriggerPhase::Enter;
  VolumeHandle first;
  VolumeHandle second;
  VolumeUser firstUser;
  VolumeUser secondUser;
};

struct RayQuery {
  Ray ray;
  float maxDistance = std::numeric_limits<float>::infinity();
  std::uint32_t layerMask = kAllLayers;
  bool hitTriggers = true;
};

struct RayHit {
  VolumeHandle volume;
  VolumeUser user;
  float distance = 0.0f;  // along the unit direction of the ray
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
};

class PhysicsCore {
 public:
  PhysicsCore() = default;
  PhysicsCore(const PhysicsCore&) = delete;
  PhysicsCore& operator=(const PhysicsCore&) = delete;

  // Registers a volume. Fails, naming the reason, when the shape is not valid (non-finite numbers, a negative
  // size or radius, a zero rotation).
  Result<VolumeHandle> AddVolume(const VolumeDesc& desc);
  // Replaces everything about a volume. Fails on a stale handle or an invalid shape, leaving the volume as it
  // was.
  Result<void> UpdateVolume(VolumeHandle volume, const VolumeDesc& desc);
  // The per-frame path for a moving volume: a new world shape, nothing else changed.
  Result<void> SetShape(VolumeHandle volume, const Shape& shape);
  Result<void> SetEnabled(VolumeHandle volume, bool enabled);
  // Removes a volume; its pairs report Exit at the next Step(). False (and nothing changes) for a stale
  // handle.
  bool RemoveVolume(VolumeHandle volume);

  bool IsValid(VolumeHandle volume) const;
  // The volume's current description, or nullptr for a stale handle. Valid until the next change to the core.
  const VolumeDesc* Find(VolumeHandle volume) const;
  int VolumeCount() const { return _liveCount; }

  // One fixed step: finds the overlapping trigger pairs and compares them with the previous step's. The
  // events stay valid until the next Step().
  const std::vector<TriggerEvent>& Step();
  const std::vector<TriggerEvent>& Events() const { return _events; }
  // Number of pairs overlapping as of the last Step().
  std::size_t OverlappingPairCount() const { return _previous.size(); }

  // The nearest hit of the ray, or nothing (also for a zero or non-finite direction, or a negative distance).
  // Equal distances go to the volume with the lower slot index.
  std::optional<RayHit> Raycast(const RayQuery& query) const;

 private:
  struct Slot {
    VolumeDesc desc;
    BoxFrame box;  // the shape's box in the form the tests use, when the shape is a box
    Aabb bounds;   // exact bounds of the shape
    std::int32_t leaf = AabbTree::kNull;
    bool inMovingTree = false;
    bool alive = false;
    std::uint32_t generation = 1;
    std::uint32_t movingPos = 0;  // index in _moving while in the moving tree
    std::uint32_t nextFree = 0;
  };

  struct Pair {
    VolumeHandle first;
    VolumeHandle second;
    VolumeUser firstUser;
    VolumeUser secondUser;
  };

  Slot* Live(VolumeHandle volume);
  const Slot* Live(VolumeHandle volume) const;
  void Link(std::uint32_t index);
  void Unlink(std::uint32_t index);
  void Refresh(std::uint32_t index);  // after a shape change: cached forms, bounds, tree leaf
  void Consider(std::uint32_t a, std::uint32_t b);
  bool ShapesOverlap(const Slot& a, const Slot& b) const;
  void StaticChanged() {
    _staticChanged = true;
    _staticWideValid = false;
  }
  static Result<void> Stale(VolumeHandle volume);

  std::vector<Slot> _slots;
  std::uint32_t _freeHead = kNoFree;
  int _liveCount = 0;
  AabbTree _staticTree;
  AabbTree _movingTree;
  // A four-wide copy of the static tree, walked instead of it while the standing volumes keep still. It is
  // made at the first step after a step with no change to them, so a burst of changes (loading a field of
  // markers, moving the whole field) costs one copy at the end, not one per change.
  WideBvh _staticWide;
  bool _staticWideValid = false;
  bool _staticChanged = false;
  std::vector<std::uint32_t> _moving;  // slot indices of the enabled moving volumes

  std::vector<Pair> _previous;  // sorted
  std::vector<Pair> _current;
  std::vector<TriggerEvent> _events;
  std::vector<TriggerEvent> _enters;
  std::vector<TriggerEvent> _stays;

  static constexpr std::uint32_t kNoFree = 0xFFFFFFFFu;
};

// The fixed-step accumulator: feed it each frame's delta time and run as many fixed steps as it returns.
// Leftover time carries over to the next frame. After a long stall only `maxStepsPerFrame` steps run and the
// whole steps beyond them are dropped, so a slow frame cannot make the next one slower still.
class FixedStepper {
 public:
  static constexpr double kDefaultStepSeconds = 0.02;  // 50 steps per second
  static constexpr int kDefaultMaxSteps = 8;

  // A step length that is not a positive number falls back to the default; the cap is at least 1.
  explicit FixedStepper(double stepSeconds = kDefaultStepSeconds, int maxStepsPerFrame = kDefaultMaxSteps);

  // Adds one frame's time; returns the number of steps to run now. A negative or non-finite delta adds
  // nothing.
  int Advance(double deltaSeconds);
  void Reset() { _accumulated = 0.0; }

  double StepSeconds() const { return _step; }
  int MaxStepsPerFrame() const { return _maxSteps; }
  double Accumulated() const { return _accumulated; }  // time carried to the next frame, below one step

 private:
  double _step;
  int _maxSteps;
  double _accumulated = 0.0;
};

}  // namespace pw
