#pragma once
// The physics world service: world.GetService<PhysicsSystem>(). Constructing it installs it (service and a
// physics-phase frame hook); destroy it before the world.
//
// Each frame's physics phase runs fixed 50 Hz steps from an accumulator. A step mirrors the active colliders'
// world shapes into the core, finds the trigger pairs and delivers, in the core's order (every exit, then every
// enter, then every stay), OnTriggerExited / OnTriggerEntered / OnTriggerStayed to every component on both
// objects. A collider leaving (hidden, disabled, destroyed) ends its pairs at once: both sides get the exit
// while the leaving collider still exists. A handler can tell such an exit from the volumes moving apart with
// ExitCause(): a marker that reacts to being passed must not take a volume hidden with its field for a
// passage.
#include <cstdint>
#include <memory>

#include "platform/core/Math.h"

namespace pw {

class World;
class Collider;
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
  // Mirrors every registered collider's current shape and flags into the core. A collider whose object's
  // world transform stamp, centre, size or radius, trigger flag and kinematic body are as they were at the
  // last sync costs a few compares: its world shape is rebuilt only when one of them has changed.
  void SyncTransforms();

  // During an exit's delivery: why the pair ended. Outside one: Separated.
  TriggerExitCause ExitCause() const { return _exitCause; }

  std::size_t ColliderCount() const;
  std::uint64_t StepCount() const;
  // Enter and exit deliveries so far (each side of a pair counts): while it reads the same, no pair began or
  // ended.
  std::uint64_t PairChangeCount() const;

  // Called by colliders as they become active and stop being active.
  void Register(Collider& collider);
  void Unregister(Collider& collider);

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
