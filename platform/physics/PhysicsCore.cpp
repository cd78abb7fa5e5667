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

Result<void> InvalidShape() {
  return Result<void>::Fail(
      "physics: the volume's shape is not valid (a non-finite number, a negative size or radius, or a zero "
      "rotation)");
}

// The order of pairs, and with it of the events: lower slot index, higher slot index, then generations.
auto PairKey(VolumeHandle first, VolumeHandle second) {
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

Result<VolumeHandle> PhysicsCore::AddVolume(const VolumeDesc& desc) {
  if (!IsValidShape(desc.shape)) return Error{InvalidShape().error()};
  std::uint32_t index;
  if (_freeHead != kNoFree) {
    index = _freeHead;
    _freeHead = _slots[index].nextFree;
  } else {
    index = static_cast<std::uint32_t>(_slots.size());
    _slots.emplace_back();
  }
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

Result<void> PhysicsCore::UpdateVolume(VolumeHandle volume, const VolumeDesc& desc) {
  Slot* slot = Live(volume);
  if (!slot) return Stale(volume);
  if (!IsValidShape(desc.shape)) return InvalidShape();
  const std::uint32_t index = volume.index;
  const bool relink = slot->desc.enabled != desc.enabled || slot->desc.isMoving != desc.isMoving;
  if (relink) Unlink(index);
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

Result<void> PhysicsCore::SetEnabled(VolumeHandle volume, bool enabled) {
  Slot* slot = Live(volume);
  if (!slot) return Stale(volume);
  if (slot->desc.enabled == enabled) return {};
  Unlink(volume.index);
  slot->desc.enabled = enabled;
  Link(volume.index);
  return {};
}

bool PhysicsCore::RemoveVolume(VolumeHandle volume) {
  Slot* slot = Live(volume);
  if (!slot) return false;
  Unlink(volume.index);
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
  if (const auto* box = std::get_if<OrientedBox>(&slot.desc.shape)) {
    slot.box = MakeBoxFrame(*box);
    slot.bounds = BoundsOf(slot.box);
  } else {
    slot.bounds = BoundsOf(std::get<Sphere>(slot.desc.shape));
  }
  if (slot.leaf == AabbTree::kNull) return;
  if (slot.inMovingTree) {
    _movingTree.Move(slot.leaf, slot.bounds, kMovingMargin);
  } else if (_staticTree.Move(slot.leaf, slot.bounds)) {
    StaticChanged();
  }
}

// Puts an enabled volume into the tree of its kind; disabled volumes live in no tree, so neither pairs nor
// rays ever see them.
void PhysicsCore::Link(std::uint32_t index) {
  Slot& slot = _slots[index];
  if (!slot.desc.enabled) return;
  const auto item = static_cast<std::int32_t>(index);
  if (slot.desc.isMoving) {
    slot.leaf = _movingTree.Insert(slot.bounds, item, kMovingMargin);
    slot.inMovingTree = true;
    slot.movingPos = static_cast<std::uint32_t>(_moving.size());
    _moving.push_back(index);
  } else {
    slot.leaf = _staticTree.Insert(slot.bounds, item);
    slot.inMovingTree = false;
    StaticChanged();
  }
}

void PhysicsCore::Unlink(std::uint32_t index) {
  Slot& slot = _slots[index];
  if (slot.leaf == AabbTree::kNull) return;
  if (slot.inMovingTree) {
    _movingTree.Remove(slot.leaf);
    // Swap-remove from the moving list; the pair order comes from sorting, not from this list.
    const std::uint32_t last = _moving.back();
    _moving[slot.movingPos] = last;
    _slots[last].movingPos = slot.movingPos;
    _moving.pop_back();
  } else {
    _staticTree.Remove(slot.leaf);
    StaticChanged();
  }
  slot.leaf = AabbTree::kNull;
  slot.inMovingTree = false;
}

bool PhysicsCore::ShapesOverlap(const Slot& a, const Slot& b) const {
  const auto* sphereA = std::get_if<Sphere>(&a.desc.shape);
  const auto* sphereB = std::get_if<Sphere>(&b.desc.shape);
  if (!sphereA && !sphereB) return Overlaps(a.box, b.box);
  if (!sphereA) return Overlaps(*sphereB, a.box);
  if (!sphereB) return Overlaps(*sphereA, b.box);
  return Overlaps(*sphereA, *sphereB);
}

void PhysicsCore::Consider(std::uint32_t a, std::uint32_t b) {
  const Slot& sa = _slots[a];
  const Slot& sb = _slots[b];
  if (!sa.desc.isTrigger && !sb.desc.isTrigger) return;
  if ((sa.desc.layerMask & sb.desc.collisionMask) == 0 || (sb.desc.layerMask & sa.desc.collisionMask) == 0)
    return;
  if (!AabbOverlap(sa.bounds, sb.bounds)) return;
  if (!ShapesOverlap(sa, sb)) return;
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
  // the static tree, the other moving ones from the moving tree (each such pair once, from its lower index).
  if (_staticChanged) {
    _staticChanged = false;
  } else if (!_staticWideValid) {
    _staticWide.Build(_staticTree);
    _staticWideValid = true;
  }
  _current.clear();
  for (const std::uint32_t m : _moving) {
    const Aabb& bounds = _slots[m].bounds;
    auto standing = [&](std::int32_t other) { Consider(m, static_cast<std::uint32_t>(other)); };
    if (_staticWideValid) {
      _staticWide.Query(bounds, standing);
    } else {
      _staticTree.Query(bounds, standing);
    }
    _movingTree.Query(bounds, [&](std::int32_t other) {
      if (static_cast<std::uint32_t>(other) > m) Consider(m, static_cast<std::uint32_t>(other));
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
  std::swap(_previous, _current);
  return _events;
}

std::optional<RayHit> PhysicsCore::Raycast(const RayQuery& query) const {
  const glm::vec3 d = query.ray.direction;
  const float lengthSquared = glm::dot(d, d);
  if (!(lengthSquared > 1e-20f) || !std::isfinite(lengthSquared)) return std::nullopt;
  const glm::vec3& o = query.ray.origin;
  if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z)) return std::nullopt;
  if (!(query.maxDistance >= 0.0f)) return std::nullopt;

  const Ray ray{o, d / std::sqrt(lengthSquared)};
  std::optional<RayHit> best;
  auto visit = [&](std::int32_t item, float limit) -> float {
    const auto index = static_cast<std::uint32_t>(item);
    const Slot& slot = _slots[index];
    if ((slot.desc.layerMask & query.layerMask) == 0) return limit;
    if (slot.desc.isTrigger && !query.hitTriggers) return limit;
    std::optional<ShapeHit> hit;
    if (const auto* sphere = std::get_if<Sphere>(&slot.desc.shape)) {
      hit = RaycastShape(ray, *sphere, limit);
    } else {
      hit = RaycastShape(ray, slot.box, limit);
    }
    if (!hit) return limit;
    if (best &&
        (hit->distance > best->distance || (hit->distance == best->distance && index > best->volume.index))) {
      return limit;
    }
    best =
        RayHit{VolumeHandle{index, slot.generation}, slot.desc.user, hit->distance, hit->point, hit->normal};
    return hit->distance;
  };
  if (_staticWideValid) {
    _staticWide.Raycast(ray.origin, ray.direction, query.maxDistance, visit);
  } else {
    _staticTree.Raycast(ray.origin, ray.direction, query.maxDistance, visit);
  }
  _movingTree.Raycast(ray.origin, ray.direction, best ? best->distance : query.maxDistance, visit);
  return best;
}

FixedStepper::FixedStepper(double stepSeconds, int maxStepsPerFrame)
    : _step(std::isfinite(stepSeconds) && stepSeconds > 0.0 ? stepSeconds : kDefaultStepSeconds),
      _maxSteps(std::max(1, maxStepsPerFrame)) {}

int FixedStepper::Advance(double deltaSeconds) {
  if (!std::isfinite(deltaSeconds) || deltaSeconds <= 0.0) return 0;
  _accumulated += deltaSeconds;
  // A hair of tolerance, so that frame times that make a whole step but for rounding (two float 0.01 s frames
  // against a 0.02 s step) run it now rather than a frame late.
  const double tolerance = _step * 1e-5;
  const double whole = std::floor((_accumulated + tolerance) / _step);
  if (whole >= static_cast<double>(_maxSteps)) {
    // Spiral guard: run the cap, drop the other whole steps, keep the fraction.
    _accumulated = std::max(0.0, _accumulated - whole * _step);
    return _maxSteps;
  }
  const int steps = static_cast<int>(whole);
  _accumulated = std::max(0.0, _accumulated - whole * _step);
  return steps;
}

}  // namespace pw
