// The component glue over the physics core. This file sees the core's shapes and never the camera's: the two
// headers each define a Ray (see PhysicsSystem::Raycast).
#include "platform/physics/PhysicsSystem.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsCore.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

namespace {

enum class Delivery { Enter, Stay, Exit };

}  // namespace

struct PhysicsSystem::Impl {
  struct Entry {
    Ref<Collider> collider;
    VolumeHandle volume;
    VolumeDesc desc;
    std::vector<std::uint64_t> touching;  // ids of the entries it overlaps now
  };

  PhysicsCore core;
  FixedStepper stepper;
  std::unordered_map<std::uint64_t, Entry> entries;
  std::uint64_t nextId = 1;
  std::uint64_t steps = 0;
  std::vector<Ref<Component>> scratch;

  static VolumeDesc Describe(const Collider& c, std::uint64_t id) {
    VolumeDesc d;
    Mat4 world = c.Object().LocalToWorld();
    if (c.GetKind() == Collider::Kind::Box)
      d.shape = BoxFromCollider(world, c.center, static_cast<const BoxCollider&>(c).size);
    else
      d.shape = SphereFromCollider(world, c.center, static_cast<const SphereCollider&>(c).radius);
    d.isTrigger = c.isTrigger;
    const KinematicBody* body = c.Object().GetComponent<KinematicBody>();
    d.isMoving = body && body->Enabled();
    d.user.id = id;
    return d;
  }

  static bool SameShape(const Shape& a, const Shape& b) {
    if (a.index() != b.index()) return false;
    if (auto* x = std::get_if<OrientedBox>(&a)) {
      auto& y = std::get<OrientedBox>(b);
      return x->centre == y.centre && x->rotation == y.rotation && x->halfExtents == y.halfExtents;
    }
    auto& x = std::get<Sphere>(a);
    auto& y = std::get<Sphere>(b);
    return x.centre == y.centre && x.radius == y.radius;
  }

  void Sync(World& world, Entry& e) {
    Collider* c = e.collider.Get();
    if (!c) return;
    VolumeDesc d = Describe(*c, e.desc.user.id);
    if (d.isTrigger == e.desc.isTrigger && d.isMoving == e.desc.isMoving) {
      if (SameShape(d.shape, e.desc.shape)) return;
      if (auto r = core.SetShape(e.volume, d.shape); !r) {
        world.GetLog().Error("physics: collider on \"" + c->Object().Name() + "\": " + r.error());
        return;
      }
    } else if (auto r = core.UpdateVolume(e.volume, d); !r) {
      world.GetLog().Error("physics: collider on \"" + c->Object().Name() + "\": " + r.error());
      return;
    }
    e.desc = d;
  }

  // Every component on the receiver's object hears about `other`.
  void Deliver(World& world, Collider& receiver, Collider& other, Delivery what) {
    scratch.clear();
    for (auto& component : receiver.Object().Components()) scratch.emplace_back(component.get());
    auto targets = scratch;  // a handler may deliver further events, which reuse the scratch list
    Ref<Collider> otherRef(other);
    for (auto& ref : targets) {
      Component* target = ref.Get();
      Collider* o = otherRef.Get();
      if (!target || !o) continue;
      world.Guard([&] {
        switch (what) {
          case Delivery::Enter: target->OnTriggerEntered(*o); break;
          case Delivery::Stay: target->OnTriggerStayed(*o); break;
          case Delivery::Exit: target->OnTriggerExited(*o); break;
        }
      });
    }
  }

  static bool Touching(const Entry& e, std::uint64_t other) {
    return std::find(e.touching.begin(), e.touching.end(), other) != e.touching.end();
  }
  static void Untouch(Entry& e, std::uint64_t other) {
    auto it = std::find(e.touching.begin(), e.touching.end(), other);
    if (it != e.touching.end()) e.touching.erase(it);
  }
  Entry* Find(std::uint64_t id) {
    auto it = entries.find(id);
    return it == entries.end() || !it->second.collider ? nullptr : &it->second;
  }
};

PhysicsSystem::PhysicsSystem(World& world) : _world(world), _impl(std::make_unique<Impl>()) {
  _world.SetService<PhysicsSystem>(this);
  _hook = _world.AddFrameHook(FramePhase::Physics, [this](float dt) { Advance(dt); });
  // Colliders that were active before the system existed.
  for (Collider* c : _world.FindComponents<Collider>())
    if (c->IsActiveAndEnabled() && c->_physicsId == 0) Register(*c);
}

PhysicsSystem::~PhysicsSystem() {
  _world.RemoveFrameHook(_hook);
  if (_world.GetService<PhysicsSystem>() == this) _world.SetService<PhysicsSystem>(nullptr);
  for (auto& [id, e] : _impl->entries)
    if (Collider* c = e.collider.Get()) c->_physicsId = 0;
}

void PhysicsSystem::Register(Collider& collider) {
  if (collider._physicsId != 0) return;
  std::uint64_t id = _impl->nextId++;
  Impl::Entry e;
  e.collider = Ref<Collider>(collider);
  e.desc = Impl::Describe(collider, id);
  auto volume = _impl->core.AddVolume(e.desc);
  if (!volume) {
    _world.GetLog().Error("physics: collider on \"" + collider.Object().Name() + "\" left out: " + volume.error());
    return;
  }
  e.volume = *volume;
  collider._physicsId = id;
  _impl->entries.emplace(id, std::move(e));
}

void PhysicsSystem::Unregister(Collider& collider) {
  std::uint64_t id = collider._physicsId;
  if (id == 0) return;
  collider._physicsId = 0;
  auto it = _impl->entries.find(id);
  if (it == _impl->entries.end()) return;
  _impl->core.RemoveVolume(it->second.volume);
  std::vector<std::uint64_t> touching = std::move(it->second.touching);
  _impl->entries.erase(it);
  // Its pairs end now, while it still exists; the core's own exits for them at the next step find no entry.
  for (std::uint64_t otherId : touching) {
    Impl::Entry* other = _impl->Find(otherId);
    if (!other) continue;
    Impl::Untouch(*other, id);
    Collider& o = *other->collider.Get();
    _impl->Deliver(_world, o, collider, Delivery::Exit);
    // The first handlers may have taken the other collider out too (its exits then went everywhere already).
    if (_impl->Find(otherId)) _impl->Deliver(_world, collider, o, Delivery::Exit);
  }
}

void PhysicsSystem::SyncTransforms() {
  for (auto& [id, e] : _impl->entries) _impl->Sync(_world, e);
}

void PhysicsSystem::Advance(float deltaTime) {
  int steps = _impl->stepper.Advance(static_cast<double>(deltaTime));
  for (int i = 0; i < steps; ++i) FixedStep();
}

void PhysicsSystem::FixedStep() {
  ++_impl->steps;
  SyncTransforms();
  // Copied: a handler may add or remove colliders, which changes the core.
  const std::vector<TriggerEvent> events = _impl->core.Step();
  for (const TriggerEvent& ev : events) {
    std::uint64_t ida = ev.firstUser.id, idb = ev.secondUser.id;
    Impl::Entry* a = _impl->Find(ida);
    Impl::Entry* b = _impl->Find(idb);
    if (!a || !b) continue;  // one side already left, and its exits were delivered then
    Delivery what = ev.phase == TriggerPhase::Enter ? Delivery::Enter
                    : ev.phase == TriggerPhase::Stay ? Delivery::Stay
                                                     : Delivery::Exit;
    if (what == Delivery::Enter) {
      if (Impl::Touching(*a, idb)) continue;
      a->touching.push_back(idb);
      b->touching.push_back(ida);
    } else {
      if (!Impl::Touching(*a, idb)) continue;
      if (what == Delivery::Exit) {
        Impl::Untouch(*a, idb);
        Impl::Untouch(*b, ida);
      }
    }
    Collider& ca = *a->collider.Get();
    Collider& cb = *b->collider.Get();
    _impl->Deliver(_world, ca, cb, what);
    // The first side's handlers may have ended the pair (hidden an object): then the second side has heard
    // the exit already.
    a = _impl->Find(ida);
    b = _impl->Find(idb);
    if (!a || !b) continue;
    if (what != Delivery::Exit && !Impl::Touching(*a, idb)) continue;
    _impl->Deliver(_world, cb, ca, what);
  }
}

bool PhysicsSystem::RaycastFrom(const Vec3& origin, const Vec3& direction, RaycastHit& hit) {
  SyncTransforms();
  RayQuery query;
  query.ray.origin = origin;
  query.ray.direction = direction;
  auto found = _impl->core.Raycast(query);
  if (!found) return false;
  Impl::Entry* e = _impl->Find(found->user.id);
  if (!e) return false;
  hit.collider = e->collider.Get();
  hit.object = &hit.collider->Object();
  hit.point = found->point;
  hit.normal = found->normal;
  hit.distance = found->distance;
  return true;
}

std::size_t PhysicsSystem::ColliderCount() const { return _impl->entries.size(); }
std::uint64_t PhysicsSystem::StepCount() const { return _impl->steps; }

// ---- colliders -----------------------------------------------------------------------------------------------

const std::string& Collider::Tag() const { return Object().Tag(); }
bool Collider::CompareTag(std::string_view tag) const { return Object().CompareTag(tag); }

void Collider::OnEnabled() {
  if (auto* physics = GetWorld().GetService<PhysicsSystem>()) physics->Register(*this);
}

void Collider::OnDisabled() {
  if (auto* physics = GetWorld().GetService<PhysicsSystem>()) physics->Unregister(*this);
}

}  // namespace pw
