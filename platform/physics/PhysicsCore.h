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
//
// Spaces. A volume's shape is given in a space: the world (the default), or a space of its own whose pose in
// the world is a turn, a shift and one scale (a similarity). Moving a space moves every volume in it without
// touching them: a field of thousands of standing volumes whose anchor shifts a little every frame costs one
// pose, not thousands of tree entries. Each space keeps the tree of its standing volumes in its own frame; a
// moving volume and a ray are brought into each space's frame to meet them there, and moving volumes meet one
// another in the world. Everything above holds as if every shape were given in the world.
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
  friend bool operator==(const VolumeHandle&, const VolumeHandle&) = default;
};

// Names one space; the default handle names the world, which always exists.
struct SpaceHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  bool IsWorld() const { return generation == 0; }
  friend bool operator==(const SpaceHandle&, const SpaceHandle&) = default;
};

// Where a space stands in the world: a point in the space at p maps to position + rotation * (scale * p).
struct SpacePose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
};

// What the owner of a volume wants back with its events and hits.
struct VolumeUser {
  void* pointer = nullptr;
  std::uint64_t id = 0;
};

struct VolumeDesc {
  Shape shape = OrientedBox{};  // in the volume's space
  SpaceHandle space;            // the world unless given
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
  float distance = 0.0f;  // along the unit direction of the ray, in the world
  glm::vec3 point{0.0f};  // in the world
  glm::vec3 normal{0.0f};
};

class PhysicsCore {
 public:
  PhysicsCore();
  PhysicsCore(const PhysicsCore&) = delete;
  PhysicsCore& operator=(const PhysicsCore&) = delete;

  // Adds a space standing at `pose`. Fails when the pose is not valid (a non-finite number, a scale that is
  // not positive, a zero rotation).
  Result<SpaceHandle> AddSpace(const SpacePose& pose);
  // Moves a space, and every volume in it with it. Fails on a stale handle, the world or an invalid pose.
  Result<void> SetSpacePose(SpaceHandle space, const SpacePose& pose);
  // Removes a space that holds no volume; false (and nothing changes) otherwise, and for the world.
  bool RemoveSpace(SpaceHandle space);
  bool IsValid(SpaceHandle space) const;
  int SpaceCount() const { return _liveSpaces; }  // the world included

  // Registers a volume. Fails, naming the reason, when the shape is not valid (non-finite numbers, a negative
  // size or radius, a zero rotation) or its space is stale.
  Result<VolumeHandle> AddVolume(const VolumeDesc& desc);
  // Replaces everything about a volume, its space included. Fails on a stale handle, an invalid shape or a
  // stale space, leaving the volume as it was.
  Result<void> UpdateVolume(VolumeHandle volume, const VolumeDesc& desc);
  // The per-frame path for a moving volume: a new shape in its space, nothing else changed.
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

  // The nearest hit of the ray (in the world), or nothing (also for a zero or non-finite direction, or a
  // negative distance). Equal distances go to the volume with the lower slot index.
  std::optional<RayHit> Raycast(const RayQuery& query) const;

 private:
  // A shape in the form the tests use, and its exact bounds: a box with its axes, or a sphere (its centre in
  // box.centre, its radius in box.halfExtents.x).
  struct Form {
    BoxFrame box;
    Aabb bounds;
    bool isSphere = false;
    Sphere AsSphere() const { return Sphere{box.centre, box.halfExtents.x}; }
  };

  struct Slot {
    VolumeDesc desc;
    Form local;  // the shape in its space
    std::int32_t leaf = AabbTree::kNull;
    bool inMovingTree = false;
    bool alive = false;
    std::uint32_t generation = 1;
    std::uint32_t movingPos = 0;  // index in _moving while in the moving tree
    std::uint32_t nextFree = 0;
  };

  struct Space {
    SpacePose pose;
    glm::mat3 turn{1.0f};  // the pose's rotation as a matrix; its transpose turns back
    std::uint32_t generation = 1;
    bool alive = false;
    std::uint32_t nextFree = 0;
    int volumes = 0;
    // Its standing volumes, in its own frame. A four-wide copy of the tree is walked instead of it while they
    // keep still: it is made at the first step after a step with no change to them, so a burst of changes
    // (loading a field of markers) costs one copy at the end, not one per change.
    AabbTree staticTree;
    WideBvh staticWide;
    bool staticWideValid = false;
    bool staticChanged = false;
  };

  struct Pair {
    VolumeHandle first;
    VolumeHandle second;
    VolumeUser firstUser;
    VolumeUser secondUser;
  };

  // The entry to use next: the head of the free list (a slot or space removed before), or a new one at the end.
  template <typename Entry>
  static std::uint32_t TakeEntry(std::vector<Entry>& entries, std::uint32_t& freeHead);
  Slot* Live(VolumeHandle volume);
  const Slot* Live(VolumeHandle volume) const;
  Space* LiveSpace(SpaceHandle space);
  const Space* LiveSpace(SpaceHandle space) const { return const_cast<PhysicsCore*>(this)->LiveSpace(space); }
  void Link(std::uint32_t index);
  void Unlink(std::uint32_t index);
  void Refresh(std::uint32_t index);  // after a shape change: cached forms, bounds, tree leaf
  void RefreshWorld(
      const Slot& slot);  // a linked moving volume's world form, and its leaf in the moving tree
  Form WorldForm(const Slot& slot) const;
  static Form FormOf(const Shape& shape);
  static Form ToWorld(const Form& local, const Space& space);
  static Form ToSpace(const Form& world, const Space& space);
  void Consider(std::uint32_t a, std::uint32_t b, const Form& formA, const Form& formB);
  static bool FormsOverlap(const Form& a, const Form& b);
  static void StaticChanged(Space& space) {
    space.staticChanged = true;
    space.staticWideValid = false;
  }
  static Result<void> Stale(VolumeHandle volume);

  std::vector<Slot> _slots;
  std::uint32_t _freeHead = kNoFree;
  int _liveCount = 0;
  std::vector<Space> _spaces;  // [0] is the world
  std::uint32_t _freeSpace = kNoFree;
  int _liveSpaces = 1;
  // The enabled moving volumes: their slots and their shapes in the world (the same as in their space in the
  // world's), with their world bounds in the moving tree.
  struct Mover {
    std::uint32_t slot = 0;
    Form world;
  };
  AabbTree _movingTree;
  std::vector<Mover> _moving;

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
  double Accumulated() const { return _accumulated; }  // time carried to the next frame, below one step

 private:
  double _step;
  int _maxSteps;
  double _accumulated = 0.0;
};

}  // namespace pw
