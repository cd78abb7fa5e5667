// The component glue over the physics core. This file sees the core's shapes and never the camera's: the two
// headers each define a Ray (see PhysicsSystem::Raycast).
#include "platform/physics/PhysicsSystem.h"

#include <algorithm>
#include <atomic>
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
  // The ids of the entries one entry overlaps now, in the order the pairs began. Looking one up, adding and
  // taking one out cost the same however many there are: a volume that many others stand in (thousands of
  // triggers in one place) makes no step slower per pair.
  class TouchList {
   public:
    bool Has(std::uint64_t id) const { return _where.count(id) != 0; }
    void Add(std::uint64_t id) {
      if (!_where.emplace(id, _order.size()).second) return;
      _order.push_back(id);
    }
    void Remove(std::uint64_t id) {
      auto it = _where.find(id);
      if (it == _where.end()) return;
      _order[it->second] = 0;  // ids start at 1, so 0 marks a gap
      _where.erase(it);
      // Closed up once the gaps outnumber the ids, so the list stays within twice its size.
      if (_order.size() > 8 && _where.size() * 2 < _order.size()) {
        std::erase(_order, std::uint64_t{0});
        for (std::size_t i = 0; i < _order.size(); ++i) _where[_order[i]] = i;
      }
    }
    // The ids in the order their pairs began.
    std::vector<std::uint64_t> Ids() const {
      std::vector<std::uint64_t> ids;
      ids.reserve(_where.size());
      for (std::uint64_t id : _order)
        if (id != 0) ids.push_back(id);
      return ids;
    }

   private:
    std::vector<std::uint64_t> _order;
    std::unordered_map<std::uint64_t, std::size_t> _where;
  };

  struct Entry {
    Ref<Collider> collider;
    VolumeHandle volume;
    VolumeDesc desc;
    TouchList touching;         // the entries it overlaps now
    std::size_t syncIndex = 0;  // its place in `syncs`
  };

  // What a step reads to tell whether a collider's volume is still up to date, kept in one dense array so
  // that a step over a field of standing volumes walks memory in order and rebuilds nothing. The values are
  // those of the last description the core accepted.
  struct SyncState {
    Ref<Collider> collider;
    const SceneObject* object = nullptr;  // the collider's, read only while the collider lives
    std::uint64_t id = 0;
    std::uint64_t stamp = 0;  // the object's world transform stamp
    Vec3 center{0.0f};
    Vec3 extent{0.0f};  // a box's size, or a sphere's radius in x
    bool isTrigger = false;
    bool isMoving = false;
    // The first KinematicBody on the object, once one has been seen. An object's component list only grows,
    // so only the components added since the last look need looking through.
    const KinematicBody* body = nullptr;
    std::size_t scanned = 0;
  };

  PhysicsCore core;
  FixedStepper stepper;
  std::unordered_map<std::uint64_t, Entry> entries;
  std::vector<SyncState> syncs;
  std::uint64_t bodiesSeen = 0;  // KinematicBody::MadeCount() at the last sync
  std::uint64_t nextId = 1;
  std::uint64_t steps = 0;
  // The target lists of Deliver, one per nesting depth (a handler may deliver further events), kept from
  // step to step so that a delivery allocates nothing; and the events of the step under way.
  std::vector<std::unique_ptr<std::vector<Ref<Component>>>> targetLists;
  std::size_t deliverDepth = 0;
  std::vector<TriggerEvent> stepEvents;
  std::uint64_t pairChanges = 0;

  static Vec3 Extent(const Collider& c) {
    if (c.GetKind() == Collider::Kind::Box) return static_cast<const BoxCollider&>(c).size;
    return {static_cast<const SphereCollider&>(c).radius, 0.0f, 0.0f};
  }

  static Shape WorldShape(const Collider& c) {
    Mat4 world = c.Object().LocalToWorld();
    if (c.GetKind() == Collider::Kind::Box)
      return BoxFromCollider(world, c.center, static_cast<const BoxCollider&>(c).size);
    return SphereFromCollider(world, c.center, static_cast<const SphereCollider&>(c).radius);
  }

  // Whether the collider's object carries an enabled KinematicBody. `lookAgain` is false when no body has
  // been made since the last look, so an object without one still has none.
  static bool IsMoving(SyncState& s, const SceneObject& object, bool lookAgain = true) {
    if (!s.body && lookAgain) {
      const auto& components = object.Components();
      for (; s.scanned < components.size(); ++s.scanned)
        if (auto* body = dynamic_cast<const KinematicBody*>(components[s.scanned].get())) {
          s.body = body;
          break;
        }
    }
    return s.body && s.body->Enabled();
  }

  // Records what the description `d` of the collider was made from, once the core holds it.
  static void Remember(SyncState& s, const Collider& c, std::uint64_t stamp, const VolumeDesc& d) {
    s.stamp = stamp;
    s.center = c.center;
    s.extent = Extent(c);
    s.isTrigger = d.isTrigger;
    s.isMoving = d.isMoving;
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

  // Brings one volume up to date. The world shape is rebuilt only when the object's transform stamp or the
  // collider's own centre and size have changed since the core last took its description; a failed update
  // leaves the record as it was, so the next step tries again.
  void Sync(World& world, SyncState& s, bool newBodies) {
    Collider* c = s.collider.Get();
    if (!c) return;
    const std::uint64_t stamp = s.object->WorldTransformStamp();
    const bool isMoving = IsMoving(s, *s.object, newBodies);
    const bool shapeStale = stamp != s.stamp || c->center != s.center || Extent(*c) != s.extent;
    if (shapeStale || c->isTrigger != s.isTrigger || isMoving != s.isMoving)
      Update(world, s, *c, stamp, shapeStale, isMoving);
  }

  void Update(World& world, SyncState& s, const Collider& c, std::uint64_t stamp, bool shapeStale,
              bool isMoving) {
    auto it = entries.find(s.id);
    if (it == entries.end()) return;
    Entry& e = it->second;
    VolumeDesc d = e.desc;
    if (shapeStale) d.shape = WorldShape(c);
    d.isTrigger = c.isTrigger;
    d.isMoving = isMoving;
    if (d.isTrigger == e.desc.isTrigger && d.isMoving == e.desc.isMoving) {
      if (!SameShape(d.shape, e.desc.shape)) {
        if (auto r = core.SetShape(e.volume, d.shape); !r) {
          world.GetLog().Error("physics: collider on \"" + c.Object().Name() + "\": " + r.error());
          return;
        }
      }
    } else if (auto r = core.UpdateVolume(e.volume, d); !r) {
      world.GetLog().Error("physics: collider on \"" + c.Object().Name() + "\": " + r.error());
      return;
    }
    e.desc = d;
    Remember(s, c, stamp, d);
  }

  // Every component on the receiver's object hears about `other`.
  void Deliver(World& world, Collider& receiver, Collider& other, Delivery what) {
    if (deliverDepth == targetLists.size()) targetLists.push_back(std::make_unique<std::vector<Ref<Component>>>());
    if (what != Delivery::Stay) ++pairChanges;
    std::vector<Ref<Component>>& targets = *targetLists[deliverDepth];
    targets.clear();
    for (auto& component : receiver.Object().Components()) targets.emplace_back(component.get());
    ++deliverDepth;
    struct Leave {
      std::size_t& depth;
      ~Leave() { --depth; }
    } leave{deliverDepth};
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

  static bool Touching(const Entry& e, std::uint64_t other) { return e.touching.Has(other); }
  static void Untouch(Entry& e, std::uint64_t other) { e.touching.Remove(other); }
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
  Impl::SyncState s;
  s.collider = Ref<Collider>(collider);
  s.object = &collider.Object();
  s.id = id;
  const std::uint64_t stamp = collider.Object().WorldTransformStamp();
  Impl::Entry e;
  e.collider = s.collider;
  e.desc.shape = Impl::WorldShape(collider);
  e.desc.isTrigger = collider.isTrigger;
  e.desc.isMoving = Impl::IsMoving(s, collider.Object());
  e.desc.user.id = id;
  auto volume = _impl->core.AddVolume(e.desc);
  if (!volume) {
    _world.GetLog().Error("physics: collider on \"" + collider.Object().Name() + "\" left out: " + volume.error());
    return;
  }
  Impl::Remember(s, collider, stamp, e.desc);
  e.volume = *volume;
  e.syncIndex = _impl->syncs.size();
  collider._physicsId = id;
  _impl->syncs.push_back(std::move(s));
  _impl->entries.emplace(id, std::move(e));
}

void PhysicsSystem::Unregister(Collider& collider) {
  std::uint64_t id = collider._physicsId;
  if (id == 0) return;
  collider._physicsId = 0;
  auto it = _impl->entries.find(id);
  if (it == _impl->entries.end()) return;
  _impl->core.RemoveVolume(it->second.volume);
  std::vector<std::uint64_t> touching = it->second.touching.Ids();
  // Out of the dense array: the last record takes its place.
  std::size_t index = it->second.syncIndex;
  if (index + 1 != _impl->syncs.size()) {
    _impl->syncs[index] = std::move(_impl->syncs.back());
    if (auto moved = _impl->entries.find(_impl->syncs[index].id); moved != _impl->entries.end())
      moved->second.syncIndex = index;
  }
  _impl->syncs.pop_back();
  _impl->entries.erase(it);
  // Its pairs end now, while it still exists; the core's own exits for them at the next step find no entry.
  const TriggerExitCause outerCause = _exitCause;  // a handler may hide further colliders
  _exitCause = TriggerExitCause::Removed;
  for (std::uint64_t otherId : touching) {
    Impl::Entry* other = _impl->Find(otherId);
    if (!other) continue;
    Impl::Untouch(*other, id);
    Collider& o = *other->collider.Get();
    _impl->Deliver(_world, o, collider, Delivery::Exit);
    // The first handlers may have taken the other collider out too (its exits then went everywhere already).
    if (_impl->Find(otherId)) _impl->Deliver(_world, collider, o, Delivery::Exit);
  }
  _exitCause = outerCause;
}

void PhysicsSystem::SyncTransforms() {
  const std::uint64_t bodies = KinematicBody::MadeCount();
  const bool newBodies = bodies != _impl->bodiesSeen;
  _impl->bodiesSeen = bodies;
  for (Impl::SyncState& s : _impl->syncs) _impl->Sync(_world, s, newBodies);
}

void PhysicsSystem::Advance(float deltaTime) {
  int steps = _impl->stepper.Advance(static_cast<double>(deltaTime));
  for (int i = 0; i < steps; ++i) FixedStep();
}

void PhysicsSystem::FixedStep() {
  ++_impl->steps;
  SyncTransforms();
  // Copied: a handler may add or remove colliders, which changes the core. The copy reuses the last step's
  // buffer.
  std::vector<TriggerEvent> events = std::move(_impl->stepEvents);
  const std::vector<TriggerEvent>& stepped = _impl->core.Step();
  events.assign(stepped.begin(), stepped.end());
  struct Keep {
    std::vector<TriggerEvent>& events;
    std::vector<TriggerEvent>& buffer;
    ~Keep() { buffer = std::move(events); }
  } keep{events, _impl->stepEvents};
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
      a->touching.Add(idb);
      b->touching.Add(ida);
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

TriggerExitCause CurrentExitCause(World& world) {
  PhysicsSystem* physics = world.GetService<PhysicsSystem>();
  return physics ? physics->ExitCause() : TriggerExitCause::Separated;
}

std::size_t PhysicsSystem::ColliderCount() const { return _impl->entries.size(); }
std::uint64_t PhysicsSystem::StepCount() const { return _impl->steps; }
std::uint64_t PhysicsSystem::PairChangeCount() const { return _impl->pairChanges; }

// ---- colliders -----------------------------------------------------------------------------------------------

namespace {
std::atomic<std::uint64_t> gBodiesMade{0};
}  // namespace

KinematicBody::KinematicBody() { gBodiesMade.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t KinematicBody::MadeCount() { return gBodiesMade.load(std::memory_order_relaxed); }

const std::string& Collider::Tag() const { return Object().Tag(); }
bool Collider::CompareTag(std::string_view tag) const { return Object().CompareTag(tag); }

void Collider::OnEnabled() {
  if (auto* physics = GetWorld().GetService<PhysicsSystem>()) physics->Register(*this);
}

void Collider::OnDisabled() {
  if (auto* physics = GetWorld().GetService<PhysicsSystem>()) physics->Unregister(*this);
}

}  // namespace pw
