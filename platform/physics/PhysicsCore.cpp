/*
 * Keeps the registered volumes in slots, which handles name, and the enabled ones also in trees.
 * Calls that change a volume store its description, refresh its cached shape and keep its leaf in
 * step, either in its space's standing tree or in the one moving tree. A step queries those trees
 * from each moving volume, sorts the pairs found and merges them with the sorted pairs of the step
 * before, so events arise there and not in the calls between steps. Rays walk the same trees
 * without changing them. The stepper at the end turns uneven frame times into whole step counts.
 */
#include "platform/physics/PhysicsCore.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace pw {

namespace {

// How far a moving volume's tree box reaches beyond its shape: a walk of a few steps stays inside it, so the
// moving tree is touched every few steps rather than every step.
constexpr float kMovingMargin = 0.1f;

std::string HandleText(VolumeHandle volume) {
  return std::to_string(volume.index) + ":" + std::to_string(volume.generation);
}

bool Finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The rotation need not have unit length, as callers normalize it afterwards; here its squared
// length has only to be large enough for that. The scale must be above zero because ToSpace
// divides by it.
bool IsValidPose(const SpacePose& pose) {
  const glm::quat& q = pose.rotation;
  const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return Finite(pose.position) && std::isfinite(length) && length > 1e-12f && std::isfinite(pose.scale) &&
         pose.scale > 0.0f;
}

Result<void> InvalidPose() {
  return Result<void>::Fail(
      "physics: the space's pose is not valid (a non-finite number, a scale that is not positive, or a zero "
      "rotation)");
}

Result<void> StaleSpace(SpaceHandle space) {
  return Result<void>::Fail("physics: space handle " + std::to_string(space.index) + ":" +
                            std::to_string(space.generation) + " is stale (removed, or never added)");
}

Result<void> InvalidShape() {
  return Result<void>::Fail(
      "physics: the volume's shape is not valid (a non-finite number, a negative size or radius, or a zero "
      "rotation)");
}

// The order of pairs, and with it of the events: lower slot index, higher slot index, then generations.
auto PairKey(VolumeHandle first, VolumeHandle second) {
  // With the generations in the key, a pair whose slot was freed and reused between two steps
  // counts as a different pair: the old one exits and the new one enters, instead of the two
  // merging into a Stay.
  return std::make_tuple(first.index, second.index, first.generation, second.generation);
}

template <typename P>
bool PairLess(const P& a, const P& b) {
  return PairKey(a.first, a.second) < PairKey(b.first, b.second);
}

template <typename P>
bool SamePair(const P& a, const P& b) {
  return a.first == b.first && a.second == b.second;
}

}  // namespace

Result<void> PhysicsCore::Stale(VolumeHandle volume) {
  return Result<void>::Fail("physics: volume handle " + HandleText(volume) +
                            " is stale (removed, or never added)");
}

// Entry 0 is the world and has generation 0, so a default SpaceHandle passes the check in
// LiveSpace. Its pose stays the identity, which lets other methods skip the conversion for it.
PhysicsCore::PhysicsCore() {
  _spaces.emplace_back();
  _spaces[0].alive = true;
  _spaces[0].generation = 0;  // the default handle names it
}

PhysicsCore::Space* PhysicsCore::LiveSpace(SpaceHandle space) {
  if (space.index >= _spaces.size()) return nullptr;
  Space& s = _spaces[space.index];
  return s.alive && s.generation == space.generation ? &s : nullptr;
}

// A reused entry keeps its old contents, including the generation that was raised at its removal,
// so the caller must set the other fields it relies on. Growing the vector can move its entries:
// take references into it after this call, not before.
template <typename Entry>
std::uint32_t PhysicsCore::TakeEntry(std::vector<Entry>& entries, std::uint32_t& freeHead) {
  if (freeHead == kNoFree) {
    entries.emplace_back();
    return static_cast<std::uint32_t>(entries.size() - 1);
  }
  const std::uint32_t index = freeHead;
  freeHead = entries[index].nextFree;
  return index;
}

bool PhysicsCore::IsValid(SpaceHandle space) const {
  return LiveSpace(space) != nullptr;
}

// Normalizing the rotation makes `turn` a pure rotation matrix, whose transpose is its inverse.
// ToSpace and Raycast depend on that to get back into the space.
Result<SpaceHandle> PhysicsCore::AddSpace(const SpacePose& pose) {
  if (!IsValidPose(pose)) return Error{InvalidPose().error()};
  const std::uint32_t index = TakeEntry(_spaces, _freeSpace);
  Space& space = _spaces[index];
  space.alive = true;
  space.pose = pose;
  space.pose.rotation = glm::normalize(pose.rotation);
  space.turn = glm::mat3_cast(space.pose.rotation);
  ++_liveSpaces;
  return SpaceHandle{index, space.generation};
}

// The cost grows with the number of moving volumes, not standing ones: standing shapes are stored
// relative to the space, so their tree and its four-wide copy remain valid. Cached world forms of
// the moving volumes here would otherwise be out of date.
Result<void> PhysicsCore::SetSpacePose(SpaceHandle handle, const SpacePose& pose) {
  Space* space = handle.IsWorld() ? nullptr : LiveSpace(handle);
  if (!space) return StaleSpace(handle);
  if (!IsValidPose(pose)) return InvalidPose();
  space->pose = pose;
  space->pose.rotation = glm::normalize(pose.rotation);
  space->turn = glm::mat3_cast(space->pose.rotation);
  // Its standing volumes stay where they are in it; its moving ones move in the world.
  for (const Mover& mover : _moving)
    if (_slots[mover.slot].desc.space == handle) RefreshWorld(_slots[mover.slot]);
  return {};
}

// The volume count includes disabled volumes, which are in no tree but still refer to the space,
// so they block its removal too. Generation 0 is skipped on wrap-around because it would read as
// the world.
bool PhysicsCore::RemoveSpace(SpaceHandle handle) {
  Space* space = handle.IsWorld() ? nullptr : LiveSpace(handle);
  if (!space || space->volumes > 0) return false;
  space->alive = false;
  space->staticTree.Clear();
  space->staticWide.Clear();
  space->staticWideValid = space->staticChanged = false;
  if (++space->generation == 0) space->generation = 1;
  space->nextFree = _freeSpace;
  _freeSpace = handle.index;
  --_liveSpaces;
  return true;
}

PhysicsCore::Form PhysicsCore::FormOf(const Shape& shape) {
  Form form;
  if (const auto* box = std::get_if<OrientedBox>(&shape)) {
    form.box = MakeBoxFrame(*box);
    form.bounds = BoundsOf(form.box);
  } else {
    const Sphere& sphere = std::get<Sphere>(shape);
    form.isSphere = true;
    form.box.centre = sphere.centre;
    form.box.halfExtents = glm::vec3(sphere.radius);
    form.bounds = BoundsOf(sphere);
  }
  return form;
}

// One scale for all axes keeps a box a box and a sphere a sphere. With position (1,0,0), scale 2
// and no turn, a centre at (3,0,0) goes to (7,0,0) and a half extent of 0.5 becomes 1. The bounds
// are taken from the converted shape, since turning the old bounds would make them looser.
PhysicsCore::Form PhysicsCore::ToWorld(const Form& local, const Space& space) {
  const SpacePose& pose = space.pose;
  Form form;
  form.isSphere = local.isSphere;
  form.box = {pose.position + space.turn * (local.box.centre * pose.scale), space.turn * local.box.axes,
              local.box.halfExtents * pose.scale};
  form.bounds = local.isSphere ? BoundsOf(form.AsSphere()) : BoundsOf(form.box);
  return form;
}

// Undoes ToWorld in reverse order: shift back, turn back, then shrink. With the same pose as
// there, a world centre at (7,0,0) returns to (7 - 1) / 2 = 3 along x.
PhysicsCore::Form PhysicsCore::ToSpace(const Form& world, const Space& space) {
  const SpacePose& pose = space.pose;
  const glm::mat3 back = glm::transpose(space.turn);
  const float shrink = 1.0f / pose.scale;
  Form form;
  form.isSphere = world.isSphere;
  form.box = {back * (world.box.centre - pose.position) * shrink, back * world.box.axes,
              world.box.halfExtents * shrink};
  form.bounds = world.isSphere ? BoundsOf(form.AsSphere()) : BoundsOf(form.box);
  return form;
}

// The pointer leads into `_slots`, so adding a volume can invalidate it.
PhysicsCore::Slot* PhysicsCore::Live(VolumeHandle volume) {
  if (volume.index >= _slots.size()) return nullptr;
  Slot& slot = _slots[volume.index];
  return slot.alive && slot.generation == volume.generation ? &slot : nullptr;
}

const PhysicsCore::Slot* PhysicsCore::Live(VolumeHandle volume) const {
  return const_cast<PhysicsCore*>(this)->Live(volume);
}

bool PhysicsCore::IsValid(VolumeHandle volume) const {
  return Live(volume) != nullptr;
}

const VolumeDesc* PhysicsCore::Find(VolumeHandle volume) const {
  const Slot* slot = Live(volume);
  return slot ? &slot->desc : nullptr;
}

// Both checks come before any change, so a failed call leaves the counts and the free list
// untouched. Refresh must run before Link, which inserts the bounds that Refresh computes; with no
// leaf yet, Refresh does nothing more than that.
Result<VolumeHandle> PhysicsCore::AddVolume(const VolumeDesc& desc) {
  if (!IsValidShape(desc.shape)) return Error{InvalidShape().error()};
  Space* space = LiveSpace(desc.space);
  if (!space) return Error{StaleSpace(desc.space).error()};
  ++space->volumes;
  const std::uint32_t index = TakeEntry(_slots, _freeHead);
  Slot& slot = _slots[index];
  slot.alive = true;
  slot.desc = desc;
  slot.leaf = AabbTree::kNull;
  slot.inMovingTree = false;
  ++_liveCount;
  Refresh(index);
  Link(index);
  return VolumeHandle{index, slot.generation};
}

// Only a change of enabled state, moving state or space needs another tree place; otherwise
// Refresh moves the existing leaf. Trigger flag, layers and masks need no tree work, because
// Consider and Raycast read them from the description each time.
Result<void> PhysicsCore::UpdateVolume(VolumeHandle volume, const VolumeDesc& desc) {
  Slot* slot = Live(volume);
  if (!slot) return Stale(volume);
  if (!IsValidShape(desc.shape)) return InvalidShape();
  Space* space = LiveSpace(desc.space);
  if (!space) return StaleSpace(desc.space);
  const std::uint32_t index = volume.index;
  const bool relink = slot->desc.enabled != desc.enabled || slot->desc.isMoving != desc.isMoving ||
                      !(slot->desc.space == desc.space);
  // Must come before the description is overwritten: Unlink finds the standing tree through the
  // old space.
  if (relink) Unlink(index);
  --_spaces[slot->desc.space.index].volumes;
  ++space->volumes;
  slot->desc = desc;
  Refresh(index);
  if (relink) Link(index);
  return {};
}

Result<void> PhysicsCore::SetShape(VolumeHandle volume, const Shape& shape) {
  Slot* slot = Live(volume);
  if (!slot) return Stale(volume);
  if (!IsValidShape(shape)) return InvalidShape();
  slot->desc.shape = shape;
  Refresh(volume.index);
  return {};
}

// One sequence serves both directions, since Unlink does nothing for a volume without a leaf and
// Link does nothing for a disabled one. Returning early when nothing changes also spares the
// space's four-wide copy.
Result<void> PhysicsCore::SetEnabled(VolumeHandle volume, bool enabled) {
  Slot* slot = Live(volume);
  if (!slot) return Stale(volume);
  if (slot->desc.enabled == enabled) return {};
  Unlink(volume.index);
  slot->desc.enabled = enabled;
  Link(volume.index);
  return {};
}

// The description is cleared only after Unlink and the volume count have used its space. The pairs
// of the last step hold their own copies of handles and user values, so the next step can still
// report their exits.
bool PhysicsCore::RemoveVolume(VolumeHandle volume) {
  Slot* slot = Live(volume);
  if (!slot) return false;
  Unlink(volume.index);
  --_spaces[slot->desc.space.index].volumes;
  slot->alive = false;
  slot->desc = VolumeDesc{};
  // A generation of 0 would read as the null handle; wrap around past it.
  if (++slot->generation == 0) slot->generation = 1;
  slot->nextFree = _freeHead;
  _freeHead = volume.index;
  --_liveCount;
  return true;
}

void PhysicsCore::Refresh(std::uint32_t index) {
  Slot& slot = _slots[index];
  slot.local = FormOf(slot.desc.shape);
  // A volume without a leaf is disabled or about to be linked; Link will use the fresh local form.
  if (slot.leaf == AabbTree::kNull) return;
  if (slot.inMovingTree) {
    RefreshWorld(slot);
  } else {
    Space& space = _spaces[slot.desc.space.index];
    if (space.staticTree.Move(slot.leaf, slot.local.bounds)) StaticChanged(space);
  }
}

PhysicsCore::Form PhysicsCore::WorldForm(const Slot& slot) const {
  return slot.desc.space.IsWorld() ? slot.local : ToWorld(slot.local, _spaces[slot.desc.space.index]);
}

// Needs a volume that is linked as moving, or `movingPos` means nothing. The mover keeps exact
// bounds for the pair tests, while its leaf gets the margin.
void PhysicsCore::RefreshWorld(const Slot& slot) {
  Mover& mover = _moving[slot.movingPos];
  mover.world = WorldForm(slot);
  _movingTree.Move(slot.leaf, mover.world.bounds, kMovingMargin);
}

// Puts an enabled volume into the tree of its kind; disabled volumes live in no tree, so neither pairs nor
// rays ever see them.
void PhysicsCore::Link(std::uint32_t index) {
  Slot& slot = _slots[index];
  if (!slot.desc.enabled) return;
  const auto item = static_cast<std::int32_t>(index);
  if (slot.desc.isMoving) {
    Mover mover{index, WorldForm(slot)};
    slot.leaf = _movingTree.Insert(mover.world.bounds, item, kMovingMargin);
    slot.inMovingTree = true;
    // Read before the push, the list's size is the position the new mover is about to take.
    slot.movingPos = static_cast<std::uint32_t>(_moving.size());
    _moving.push_back(mover);
  } else {
    Space& space = _spaces[slot.desc.space.index];
    slot.leaf = space.staticTree.Insert(slot.local.bounds, item);
    slot.inMovingTree = false;
    StaticChanged(space);
  }
}

void PhysicsCore::Unlink(std::uint32_t index) {
  Slot& slot = _slots[index];
  if (slot.leaf == AabbTree::kNull) return;
  if (slot.inMovingTree) {
    _movingTree.Remove(slot.leaf);
    // Swap-remove from the moving list; the pair order comes from sorting, not from this list.
    _moving[slot.movingPos] = _moving.back();
    // The mover that filled the gap must learn its new position. Removing slot 4 from a list of
    // slots 4, 9, 6 leaves 6, 9, and slot 6 now has position 0. When the removed mover is the
    // last, it is copied onto itself and then popped.
    _slots[_moving[slot.movingPos].slot].movingPos = slot.movingPos;
    _moving.pop_back();
  } else {
    Space& space = _spaces[slot.desc.space.index];
    space.staticTree.Remove(slot.leaf);
    StaticChanged(space);
  }
  slot.leaf = AabbTree::kNull;
  slot.inMovingTree = false;
}

// The mixed test takes the sphere first, so the arguments are swapped when the box comes as `a`.
bool PhysicsCore::FormsOverlap(const Form& a, const Form& b) {
  if (!a.isSphere && !b.isSphere) return Overlaps(a.box, b.box);
  if (!a.isSphere) return Overlaps(b.AsSphere(), a.box);
  if (!b.isSphere) return Overlaps(a.AsSphere(), b.box);
  return Overlaps(a.AsSphere(), b.AsSphere());
}

// Whether a and b pair, with their shapes in one frame as formA and formB.
void PhysicsCore::Consider(std::uint32_t a, std::uint32_t b, const Form& formA, const Form& formB) {
  // Runs the cheap tests first and the exact shape test last. The masks must agree both ways:
  // layer 1 colliding with 2 pairs with layer 2 colliding with 1, but not with layer 2 colliding
  // with 2.
  const Slot& sa = _slots[a];
  const Slot& sb = _slots[b];
  if (!sa.desc.isTrigger && !sb.desc.isTrigger) return;
  if ((sa.desc.layerMask & sb.desc.collisionMask) == 0 || (sb.desc.layerMask & sa.desc.collisionMask) == 0)
    return;
  if (!AabbOverlap(formA.bounds, formB.bounds)) return;
  if (!FormsOverlap(formA, formB)) return;
  // Ordering by slot index gives a pair the same key whichever side found it; otherwise a pair
  // found from the other side at the next step would look like an Exit and an Enter.
  const bool aFirst = a < b;
  const std::uint32_t lo = aFirst ? a : b;
  const std::uint32_t hi = aFirst ? b : a;
  const Slot& first = _slots[lo];
  const Slot& second = _slots[hi];
  _current.push_back(Pair{VolumeHandle{lo, first.generation}, VolumeHandle{hi, second.generation},
                          first.desc.user, second.desc.user});
}

const std::vector<TriggerEvent>& PhysicsCore::Step() {
  // Every pair has a moving volume in it, so asking each moving volume finds them all: the standing ones from
  // each space's static tree (the moving volume brought into that space's frame), the other moving ones from
  // the moving tree in the world (each such pair once, from its lower index).
  for (Space& space : _spaces) {
    if (!space.alive) continue;
    // After a change, the first step only clears the flag and walks the plain tree; the next step
    // builds the copy if nothing changed in between. Changes before step 10 thus lead to a copy at
    // step 11, used until the next change.
    if (space.staticChanged) {
      space.staticChanged = false;
    } else if (!space.staticWideValid) {
      space.staticWide.Build(space.staticTree);
      space.staticWideValid = true;
    }
  }
  _current.clear();
  for (const Mover& mover : _moving) {
    const std::uint32_t m = mover.slot;
    const Slot& sm = _slots[m];
    for (std::size_t k = 0; k < _spaces.size(); ++k) {
      const Space& space = _spaces[k];
      if (!space.alive || space.staticTree.LeafCount() == 0) continue;
      Form inSpace;
      const Form* probe = &mover.world;
      // In its own space the volume's local form is used as it is, which avoids the work and
      // rounding of going to the world and back.
      if (sm.desc.space.index == k) {
        probe = &sm.local;
      } else if (k != 0) {
        inSpace = ToSpace(mover.world, space);
        probe = &inSpace;
      }
      auto standing = [&](std::int32_t other) {
        const auto o = static_cast<std::uint32_t>(other);
        Consider(m, o, *probe, _slots[o].local);
      };
      if (space.staticWideValid) {
        space.staticWide.Query(probe->bounds, standing);
      } else {
        space.staticTree.Query(probe->bounds, standing);
      }
    }
    _movingTree.Query(mover.world.bounds, [&](std::int32_t other) {
      const auto o = static_cast<std::uint32_t>(other);
      // The query also returns the volume itself, and finds two close movers from both sides. With
      // movers 3 and 7, only the query from 3 passes this test.
      if (o > m) Consider(m, o, mover.world, _moving[_slots[o].movingPos].world);
    });
  }
  std::sort(_current.begin(), _current.end(), PairLess<Pair>);

  // Merge with the previous step's sorted pairs: only there is an Exit, only here an Enter, in both a Stay.
  _events.clear();
  _enters.clear();
  _stays.clear();
  auto event = [](TriggerPhase phase, const Pair& p) {
    return TriggerEvent{phase, p.first, p.second, p.firstUser, p.secondUser};
  };
  // Both lists are sorted by the same key, so one pass is enough. Previous (1,4), (2,5) against
  // current (2,5), (3,6) gives Exit for (1,4), Stay for (2,5) and Enter for (3,6). Exits carry the
  // user values of the previous step, the other events those of this one.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < _previous.size() || j < _current.size()) {
    if (j == _current.size() || (i < _previous.size() && PairLess(_previous[i], _current[j]))) {
      _events.push_back(event(TriggerPhase::Exit, _previous[i++]));
    } else if (i == _previous.size() || PairLess(_current[j], _previous[i])) {
      _enters.push_back(event(TriggerPhase::Enter, _current[j++]));
    } else {
      _stays.push_back(event(TriggerPhase::Stay, _current[j]));
      ++i;
      ++j;
    }
  }
  _events.insert(_events.end(), _enters.begin(), _enters.end());
  _events.insert(_events.end(), _stays.begin(), _stays.end());
  // This step's pairs become the ones to compare with next time, and the old storage is reused.
  // Events are copies that only a step rewrites, so volumes may be added or removed while a caller
  // walks them.
  std::swap(_previous, _current);
  return _events;
}

std::optional<RayHit> PhysicsCore::Raycast(const RayQuery& query) const {
  const glm::vec3 d = query.ray.direction;
  const float lengthSquared = glm::dot(d, d);
  // Written as a negated comparison so that NaN is rejected too; the distance check below does the
  // same and lets infinity through.
  if (!(lengthSquared > 1e-20f) || !std::isfinite(lengthSquared)) return std::nullopt;
  const glm::vec3& o = query.ray.origin;
  if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z)) return std::nullopt;
  if (!(query.maxDistance >= 0.0f)) return std::nullopt;

  const Ray ray{o, d / std::sqrt(lengthSquared)};
  std::optional<RayHit> best;
  // A hit found in a space's frame, at `distance` there, is `scale` times as far in the world.
  auto offer = [&](std::uint32_t index, const ShapeHit& hit, const Space* space) {
    const float distance = space ? hit.distance * space->pose.scale : hit.distance;
    // Equal distances are settled by slot index, so the result does not depend on the order in
    // which trees are walked.
    if (best && (distance > best->distance || (distance == best->distance && index > best->volume.index)))
      return;
    const Slot& slot = _slots[index];
    if (space) {
      // The normal is only turned: a uniform scale does not alter directions, and scaling it would
      // spoil its length.
      best = RayHit{VolumeHandle{index, slot.generation}, slot.desc.user, distance,
                    space->pose.position + space->turn * (hit.point * space->pose.scale),
                    space->turn * hit.normal};
    } else {
      best = RayHit{VolumeHandle{index, slot.generation}, slot.desc.user, distance, hit.point, hit.normal};
    }
  };
  auto shapeHit = [&](const Slot& slot, const Form& form, const Ray& r,
                      float limit) -> std::optional<ShapeHit> {
    if ((slot.desc.layerMask & query.layerMask) == 0) return std::nullopt;
    if (slot.desc.isTrigger && !query.hitTriggers) return std::nullopt;
    return form.isSphere ? RaycastShape(r, form.AsSphere(), limit) : RaycastShape(r, form.box, limit);
  };
  for (std::size_t k = 0; k < _spaces.size(); ++k) {
    const Space& space = _spaces[k];
    if (!space.alive || space.staticTree.LeafCount() == 0) continue;
    // The ray in the space's frame, its limit in the space's lengths.
    const Space* frame = k == 0 ? nullptr : &space;
    Ray local = ray;
    float scale = 1.0f;
    if (frame) {
      const glm::mat3 back = glm::transpose(space.turn);
      // The origin is scaled but the direction keeps unit length, so distances here are world
      // distances divided by the scale. At scale 2, a world limit of 10 becomes 5, and a hit at 3
      // lies 6 away in the world.
      local = Ray{back * (ray.origin - space.pose.position) / space.pose.scale, back * ray.direction};
      scale = space.pose.scale;
    }
    const float maxDistance = (best ? best->distance : query.maxDistance) / scale;
    auto visit = [&](std::int32_t item, float limit) -> float {
      const auto index = static_cast<std::uint32_t>(item);
      const Slot& slot = _slots[index];
      std::optional<ShapeHit> hit = shapeHit(slot, slot.local, local, limit);
      if (!hit) return limit;
      offer(index, *hit, frame);
      // Shortening the limit lets the walk skip whatever lies beyond the best hit so far. `best`
      // is set by now, as `offer` either took this hit or kept one at least as good.
      return std::min(limit, best->distance / scale);
    };
    if (space.staticWideValid) {
      space.staticWide.Raycast(local.origin, local.direction, maxDistance, visit);
    } else {
      space.staticTree.Raycast(local.origin, local.direction, maxDistance, visit);
    }
  }
  // Moving volumes are tested against the world ray and their world forms, with the best standing
  // hit as the starting limit.
  _movingTree.Raycast(ray.origin, ray.direction, best ? best->distance : query.maxDistance,
                      [&](std::int32_t item, float limit) -> float {
                        const auto index = static_cast<std::uint32_t>(item);
                        const Slot& slot = _slots[index];
                        std::optional<ShapeHit> hit =
                            shapeHit(slot, _moving[slot.movingPos].world, ray, limit);
                        if (!hit) return limit;
                        offer(index, *hit, nullptr);
                        return std::min(limit, best->distance);
                      });
  return best;
}

FixedStepper::FixedStepper(double stepSeconds, int maxStepsPerFrame)
    : _step(std::isfinite(stepSeconds) && stepSeconds > 0.0 ? stepSeconds : kDefaultStepSeconds),
      _maxSteps(std::max(1, maxStepsPerFrame)) {}

// With a 0.02 s step, a frame of 0.05 s returns 2 and carries 0.01 s over.
int FixedStepper::Advance(double deltaSeconds) {
  if (!std::isfinite(deltaSeconds) || deltaSeconds <= 0.0) return 0;
  _accumulated += deltaSeconds;
  // A hair of tolerance, so that frame times that make a whole step but for rounding (two float 0.01 s frames
  // against a 0.02 s step) run it now rather than a frame late.
  const double tolerance = _step * 1e-5;
  const double whole = std::floor((_accumulated + tolerance) / _step);
  // With a cap of 8 and a step of 0.02 s, a 1 s stall makes 50 whole steps: 8 run and 42 are
  // dropped. Comparing before the cast below also keeps huge values out of the conversion to int.
  if (whole >= static_cast<double>(_maxSteps)) {
    // Spiral guard: run the cap, drop the other whole steps, keep the fraction.
    _accumulated = std::max(0.0, _accumulated - whole * _step);
    return _maxSteps;
  }
  const int steps = static_cast<int>(whole);
  // The tolerance can count a step that is not quite complete, which would leave a tiny negative
  // remainder; the clamp makes it zero.
  _accumulated = std::max(0.0, _accumulated - whole * _step);
  return steps;
}

}  // namespace pw
