#pragma once
// The physics world service: world.GetService<PhysicsSystem>(). Constructing it installs it (service and a
// physics-phase frame hook); destroy it before the world.
//
// Each frame's physics phase runs fixed 50 Hz steps from an accumulator. A step brings the core up to date
// with what changed since the last one, finds the trigger pairs and delivers, in the core's order (every exit,
// then every enter, then every stay), OnTriggerExited / OnTriggerEntered / OnTriggerStayed to every component
// on both objects.
//
// What changed comes to it; it scans nothing. The world notes every object whose transform is written
// (World::TakeMoves), and a collider whose setting is assigned, a KinematicBody that comes or goes, a frame
// that comes or goes each say so: a step rebuilds the volumes of the colliders on the moved objects and beneath
// them (not beneath a ColliderFrame, whose volumes move with it), gives each moved frame its new pose (one
// space in the core), and touches nothing else. A steady step over a field of thousands of volumes costs the
// few that moved. A collider leaving (hidden, disabled, destroyed) ends its pairs at once: both sides get the exit
// while the leaving collider still exists. A handler can tell such an exit from the volumes moving apart with
// ExitCause(): a marker that reacts to being passed must not take a volume hidden with its field for a
// passage.
#include <cstdint>
#include <memory>

#include "platform/core/Math.h"

namespace pw {

class World;
class Collider;
class ColliderFrame;
class SceneObject;

// Why the pair whose exit is being delivered ended.
enum class TriggerExitCause {
  Separated,  // the volumes moved apart in a step
  Removed,    // one of them stopped being active (hidden, disabled or destroyed) while they touched
};

struct RaycastHit {
  Collider* collider = nullptr;
  SceneObject* object = nullptr;  // the collider's object
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0.0f;
};

class PhysicsSystem {
 public:
  explicit PhysicsSystem(World& world);
  ~PhysicsSystem();
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  // The nearest collider the ray meets, triggers included, unbounded, on the default layers. Shapes are
  // brought up to date first, so an object moved earlier in this frame is met where it is now.
  bool Raycast(const Ray& ray, RaycastHit& hit) { return RaycastFrom(ray.origin, ray.direction, hit); }
  bool RaycastFrom(const Vec3& origin, const Vec3& direction, RaycastHit& hit);

  // The physics phase of one frame: as many fixed steps as the accumulated time holds.
  void Advance(float deltaTime);
  // One fixed step.
  void FixedStep();
  // Brings the core up to date: the colliders whose object (or an ancestor up to their frame) moved or whose
  // settings changed get their volumes rebuilt, and the frames that moved their poses. Runs at every step and
  // before every ray.
  void SyncTransforms();

  // During an exit's delivery: why the pair ended. Outside one: Separated.
  TriggerExitCause ExitCause() const { return _exitCause; }

  std::size_t ColliderCount() const;
  std::uint64_t StepCount() const;
  // Enter and exit deliveries so far (each side of a pair counts): while it reads the same, no pair began or
  // ended.
  std::uint64_t PairChangeCount() const;

  // Called by colliders as they become active and stop being active, and when a setting of theirs changes.
  void Register(Collider& collider);
  void Unregister(Collider& collider);
  void ColliderChanged(Collider& collider);
  // Called by kinematic bodies as they come and go: the colliders on the object start or stop moving.
  void BodyChanged(SceneObject& object);
  // Called by collider frames as they become active and stop being active.
  void AddFrame(ColliderFrame& frame);
  void RemoveFrame(ColliderFrame& frame);
  // How many frames have a space of their own in the core, and how many volumes have been rebuilt so far
  // (given a new shape or new flags): while it reads the same, a step touched no volume.
  std::size_t FrameCount() const;
  std::uint64_t RebuildCount() const;

 private:
  struct Impl;
  World& _world;
  std::unique_ptr<Impl> _impl;
  int _hook = 0;
  TriggerExitCause _exitCause = TriggerExitCause::Separated;
};

// The cause of the exit being delivered in `world`; Separated when the world has no physics.
TriggerExitCause CurrentExitCause(World& world);

}  // namespace pw
