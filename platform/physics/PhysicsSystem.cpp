// The component glue over the physics core. This file sees the core's shapes and never the camera's: the two
// headers each define a Ray (see PhysicsSystem::Raycast).
#include "platform/physics/PhysicsSystem.h"

#include <algorithm>
#include <cmath>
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
    const SceneObject* object = nullptr;  // the collider's, read only while the collider lives
    VolumeHandle volume;
    VolumeDesc desc;          // as the core holds it
    TouchList touching;       // the entries it overlaps now
    std::uint32_t frame = 0;  // its frame (0: the world)
    bool dirty = false;       // listed in `dirty`, to be rebuilt at the next sync
  };

  // A collider frame: the space in the core its colliders' volumes are kept in. Entry 0 is the world.
  struct Frame {
    Ref<ColliderFrame> component;
    const SceneObject* object = nullptr;  // the frame's, read only while it is alive
    SpaceHandle space;                    // none while flat
    std::uint64_t stamp = 0;              // the object's world transform stamp at its last pose
    bool alive = false;                   // its component is active and enabled
    bool flat = false;          // its object's scale is not uniform: its colliders are kept in the world
    std::size_t colliders = 0;  // entries in it
  };

  PhysicsCore core;
  FixedStepper stepper;
  std::unordered_map<std::uint64_t, Entry> entries;
  std::vector<std::uint64_t> dirty;  // entries to rebuild at the next sync
  std::vector<Frame> frames = std::vector<Frame>(1);
  std::vector<std::uint32_t> freeFrames;
  std::unordered_map<const SceneObject*, std::uint32_t> frameOf;  // the alive frames by their objects
  std::vector<SceneObject*> moved;                                // the world's notes, as taken at a sync
  std::uint64_t nextId = 1;
  std::uint64_t steps = 0;
  // The target lists of Deliver, one per nesting depth (a handler may deliver further events), kept from
  // step to step so that a delivery allocates nothing; and the events of the step under way.
  std::vector<std::unique_ptr<std::vector<Ref<Component>>>> targetLists;
  std::size_t deliverDepth = 0;
  std::vector<TriggerEvent> stepEvents;
  std::uint64_t pairChanges = 0;
  std::uint64_t rebuilds = 0;

  void MarkDirty(std::uint64_t id) {
    auto it = entries.find(id);
    if (it == entries.end() || it->second.dirty) return;
    it->second.dirty = true;
    dirty.push_back(id);
  }

  void MarkObject(const SceneObject& object) {
    for (const auto& component : object.Components())
      if (auto* c = dynamic_cast<const Collider*>(component.get()); c && c->_physicsId != 0)
        MarkDirty(c->_physicsId);
  }

  // The colliders whose shapes in their frames follow `object`'s transform: those on it and beneath it, down
  // to the next frame (whose volumes move with it, and whose pose the sync reads). `intoFrame` enters
  // `object` even when it is a frame (its own colliders changed frames, or it went flat).
  void MarkBeneath(const SceneObject& object, bool intoFrame = false) {
    if (!intoFrame) {
      auto it = frameOf.find(&object);
      if (it != frameOf.end() && !frames[it->second].flat) return;
    }
    MarkObject(object);
    for (const auto& child : object.Children()) MarkBeneath(*child);
  }

  // The frame of a collider on `object`: the nearest alive frame on it or above it, or the world.
  std::uint32_t FrameFor(const SceneObject& object) const {
    if (frameOf.empty()) return 0;
    for (const SceneObject* o = &object; o; o = o->Parent())
      if (auto it = frameOf.find(o); it != frameOf.end()) return it->second;
    return 0;
  }

  // The object's pose as a space's: its position, rotation and one scale, when its scale and every
  // ancestor's is the same along all three axes (and positive); false otherwise.
  static bool SpacePoseOf(const SceneObject& object, SpacePose& pose) {
    float scale = 1.0f;
    for (const SceneObject* o = &object; o; o = o->Parent()) {
      const Vec3 s = o->LocalScale();
      if (!(s.x > 0.0f) || s.x != s.y || s.x != s.z) return false;
      scale *= s.x;
    }
    pose = SpacePose{object.Position(), object.Rotation(), scale};
    return std::isfinite(scale) && scale > 0.0f;
  }

  // The collider's transform in its frame's space: the path of local transforms from its object up to the
  // frame's object, or its world transform in the world (and in a flat frame).
  Mat4 InFrame(const SceneObject& object, std::uint32_t frame) const {
    const Frame& f = frames[frame];
    if (frame == 0 || f.flat) return object.LocalToWorld();
    Mat4 m(1.0f);
    for (const SceneObject* o = &object; o && o != f.object; o = o->Parent()) {
      const Mat4 local = glm::translate(Mat4(1.0f), o->LocalPosition()) * glm::mat4_cast(o->LocalRotation()) *
                         glm::scale(Mat4(1.0f), o->LocalScale());
      m = local * m;
    }
    return m;
  }

  Shape ShapeOf(const Collider& c, std::uint32_t frame) const {
    const Mat4 m = InFrame(c.Object(), frame);
    if (c.GetKind() == Collider::Kind::Box)
      return BoxFromCollider(m, c.center.Get(), static_cast<const BoxCollider&>(c).size.Get());
    return SphereFromCollider(m, c.center.Get(), static_cast<const SphereCollider&>(c).radius.Get());
  }

  SpaceHandle SpaceOf(std::uint32_t frame) const {
    return frame == 0 || frames[frame].flat ? SpaceHandle{} : frames[frame].space;
  }

  // Whether the object carries an enabled KinematicBody.
  static bool IsMoving(const SceneObject& object) {
    for (const auto& component : object.Components())
      if (auto* body = dynamic_cast<const KinematicBody*>(component.get()); body && body->Enabled())
        return true;
    return false;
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

  void MoveToFrame(Entry& e, std::uint32_t frame) {
    if (frame == e.frame) return;
    --frames[e.frame].colliders;
    ++frames[frame].colliders;
    e.frame = frame;
  }

  // Rebuilds one volume from its collider: its frame, its shape there, its flags. False when the core refused
  // the new description (the record stays as it was, and the collider is tried again at the next sync).
  bool Rebuild(World& world, Entry& e) {
    Collider* c = e.collider.Get();
    if (!c) return true;
    const std::uint32_t frame = FrameFor(*e.object);
    VolumeDesc d = e.desc;
    d.space = SpaceOf(frame);
    d.shape = ShapeOf(*c, frame);
    d.isTrigger = c->isTrigger.Get();
    d.isMoving = IsMoving(*e.object);
    if (d.isTrigger == e.desc.isTrigger && d.isMoving == e.desc.isMoving && d.space == e.desc.space) {
      if (SameShape(d.shape, e.desc.shape)) return true;
      if (auto r = core.SetShape(e.volume, d.shape); !r) {
        world.GetLog().Error("physics: collider on \"" + c->Object().Name() + "\": " + r.error());
        return false;
      }
    } else if (auto r = core.UpdateVolume(e.volume, d); !r) {
      world.GetLog().Error("physics: collider on \"" + c->Object().Name() + "\": " + r.error());
      return false;
    }
    e.desc = d;
    MoveToFrame(e, frame);
    ++rebuilds;
    return true;
  }

  // A frame's object moved (or the frame came): its space takes the new pose. A frame that turns flat, or
  // stops being flat, has its colliders rebuilt where they now belong; a flat one has them rebuilt in the
  // world at every move.
  void Repose(World& world, Frame& f) {
    f.stamp = f.object->WorldTransformStamp();
    SpacePose pose;
    const bool flat = !SpacePoseOf(*f.object, pose);
    if (!flat) {
      if (f.space.IsWorld()) {
        auto space = core.AddSpace(pose);
        if (!space) {
          world.GetLog().Error("physics: collider frame on \"" + f.object->Name() + "\": " + space.error());
          f.flat = true;
          MarkBeneath(*f.object, true);
          return;
        }
        f.space = *space;
      } else if (auto r = core.SetSpacePose(f.space, pose); !r) {
        world.GetLog().Error("physics: collider frame on \"" + f.object->Name() + "\": " + r.error());
      }
    }
    if (flat || flat != f.flat) MarkBeneath(*f.object, true);
    f.flat = flat;
  }

  // Frames gone whose colliders have all left: their spaces go, their entries are free again.
  void DropDeadFrames() {
    for (std::uint32_t i = 1; i < frames.size(); ++i) {
      Frame& f = frames[i];
      if (f.alive || f.object == nullptr || f.colliders > 0) continue;
      if (!f.space.IsWorld()) core.RemoveSpace(f.space);
      f = Frame{};
      freeFrames.push_back(i);
    }
  }

  void Sync(World& world) {
    world.TakeMoves(moved);
    for (const SceneObject* o : moved) MarkBeneath(*o);
    for (std::uint32_t i = 1; i < frames.size(); ++i) {
      Frame& f = frames[i];
      if (f.alive && f.component && f.object->WorldTransformStamp() != f.stamp) Repose(world, f);
    }
    // Rebuilding adds nothing to the list; the ones the core refused stay on it for the next sync.
    std::size_t kept = 0;
    for (const std::uint64_t id : dirty) {
      auto it = entries.find(id);
      if (it == entries.end()) continue;
      if (Rebuild(world, it->second)) {
        it->second.dirty = false;
      } else {
        dirty[kept++] = id;  // kept <= the place read: only places already read are written
      }
    }
    dirty.resize(kept);
    if (frames.size() > 1) DropDeadFrames();
  }

  // Every component on the receiver's object hears about `other`.
  void Deliver(World& world, Collider& receiver, Collider& other, Delivery what) {
    if (deliverDepth == targetLists.size())
      targetLists.push_back(std::make_unique<std::vector<Ref<Component>>>());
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
  _world.WatchMoves(true);
  _hook = _world.AddFrameHook(FramePhase::Physics, [this](float dt) { Advance(dt); });
  // Frames and colliders that were active before the system existed.
  for (ColliderFrame* f : _world.FindComponents<ColliderFrame>())
    if (f->IsActiveAndEnabled() && f->_physicsIndex == 0) AddFrame(*f);
  for (Collider* c : _world.FindComponents<Collider>())
    if (c->IsActiveAndEnabled() && c->_physicsId == 0) Register(*c);
}

PhysicsSystem::~PhysicsSystem() {
  _world.RemoveFrameHook(_hook);
  _world.WatchMoves(false);
  if (_world.GetService<PhysicsSystem>() == this) _world.SetService<PhysicsSystem>(nullptr);
  for (auto& [id, e] : _impl->entries)
    if (Collider* c = e.collider.Get()) c->_physicsId = 0;
  for (Impl::Frame& f : _impl->frames)
    if (ColliderFrame* frame = f.component.Get()) frame->_physicsIndex = 0;
}

void PhysicsSystem::Register(Collider& collider) {
  if (collider._physicsId != 0) return;
  std::uint64_t id = _impl->nextId++;
  Impl::Entry e;
  e.collider = Ref<Collider>(collider);
  e.object = &collider.Object();
  const std::uint32_t frame = _impl->FrameFor(collider.Object());
  e.desc.space = _impl->SpaceOf(frame);
  e.desc.shape = _impl->ShapeOf(collider, frame);
  e.desc.isTrigger = collider.isTrigger.Get();
  e.desc.isMoving = Impl::IsMoving(collider.Object());
  e.desc.user.id = id;
  auto volume = _impl->core.AddVolume(e.desc);
  if (!volume) {
    _world.GetLog().Error("physics: collider on \"" + collider.Object().Name() +
                          "\" left out: " + volume.error());
    return;
  }
  e.volume = *volume;
  e.frame = frame;
  ++_impl->frames[frame].colliders;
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
  --_impl->frames[it->second.frame].colliders;
  std::vector<std::uint64_t> touching = it->second.touching.Ids();
  _impl->entries.erase(it);  // a mention left in the dirty list finds no entry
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

void PhysicsSystem::ColliderChanged(Collider& collider) {
  if (collider._physicsId != 0) _impl->MarkDirty(collider._physicsId);
}

void PhysicsSystem::BodyChanged(SceneObject& object) {
  _impl->MarkObject(object);
}

void PhysicsSystem::AddFrame(ColliderFrame& component) {
  if (component._physicsIndex != 0) return;
  std::uint32_t index;
  if (!_impl->freeFrames.empty()) {
    index = _impl->freeFrames.back();
    _impl->freeFrames.pop_back();
  } else {
    index = static_cast<std::uint32_t>(_impl->frames.size());
    _impl->frames.emplace_back();
  }
  Impl::Frame& f = _impl->frames[index];
  f.component = Ref<ColliderFrame>(component);
  f.object = &component.Object();
  f.alive = true;
  component._physicsIndex = index;
  _impl->frameOf[f.object] = index;
  _impl->Repose(_world, f);
  // The colliders beneath it now belong to it.
  _impl->MarkBeneath(*f.object, true);
}

void PhysicsSystem::RemoveFrame(ColliderFrame& component) {
  const std::uint32_t index = component._physicsIndex;
  if (index == 0) return;
  component._physicsIndex = 0;
  Impl::Frame& f = _impl->frames[index];
  f.alive = false;
  _impl->frameOf.erase(f.object);
  // Its colliders go to the frame around it (those leaving with it unregister on their own); its space goes
  // once they have.
  _impl->MarkBeneath(*f.object, true);
}

std::size_t PhysicsSystem::FrameCount() const {
  std::size_t count = 0;
  for (std::size_t i = 1; i < _impl->frames.size(); ++i)
    count += _impl->frames[i].object != nullptr && !_impl->frames[i].space.IsWorld() ? 1u : 0u;
  return count;
}

std::uint64_t PhysicsSystem::RebuildCount() const {
  return _impl->rebuilds;
}

void PhysicsSystem::SyncTransforms() {
  _impl->Sync(_world);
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
    Delivery what = ev.phase == TriggerPhase::Enter  ? Delivery::Enter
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

std::size_t PhysicsSystem::ColliderCount() const {
  return _impl->entries.size();
}
std::uint64_t PhysicsSystem::StepCount() const {
  return _impl->steps;
}
std::uint64_t PhysicsSystem::PairChangeCount() const {
  return _impl->pairChanges;
}

// ---- colliders -----------------------------------------------------------------------------------------------

const std::string& Collider::Tag() const {
  return Object().Tag();
}
bool Collider::CompareTag(std::string_view tag) const {
  return Object().CompareTag(tag);
}

void Collider::OnEnabled() {
  if (auto* physics = GetWorld().GetService<PhysicsSystem>()) physics->Register(*this);
}

void Collider::OnDisabled() {
  if (auto* physics = GetWorld().GetService<PhysicsSystem>()) physics->Unregister(*this);
}

void Collider::SettingChanged() {
  if (_physicsId == 0) return;
  if (auto* physics = GetWorld().GetService<PhysicsSystem>()) physics->ColliderChanged(*this);
}

void KinematicBody::OnEnabled() {
  if (auto* physics = GetWorld().GetService<PhysicsSystem>()) physics->BodyChanged(Object());
}

void KinematicBody::OnDisabled() {
  if (auto* physics = GetWorld().GetService<PhysicsSystem>()) physics->BodyChanged(Object());
}

void ColliderFrame::OnEnabled() {
  if (auto* physics = GetWorld().GetService<PhysicsSystem>()) physics->AddFrame(*this);
}

void ColliderFrame::OnDisabled() {
  if (auto* physics = GetWorld().GetService<PhysicsSystem>()) physics->RemoveFrame(*this);
}

}  // namespace pw
