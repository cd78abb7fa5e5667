/*
 * Keeps each node's local transform as the stored truth and works out world values by walking up
 * the parents. Transform writes take a new version and note the object as moved with the world.
 * Changes of parent, tag or activation bump the world's tree version instead, which outdates
 * remembered activation and tag searches. Outside a build, a change of effective activation is
 * then passed to the world, which runs the component handlers.
 */
#include "platform/scene/SceneObject.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/scene/World.h"

namespace pw {

namespace {

// Shared by every world (tests run several), so stamps of different objects compare on one scale.
std::atomic<std::uint64_t> gTransformVersions{0};

// fetch_add returns the old value, so the first version is 1. Relaxed order is enough because only
// the number itself must be unique and growing.
std::uint64_t NextTransformVersion() {
  return gTransformVersions.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

SceneObject::SceneObject(World& world, std::string name)
    : _world(&world), _name(std::move(name)), _transformVersion(NextTransformVersion()) {}
SceneObject::~SceneObject() {
  // The world notes moved objects by raw pointer, so a noted object has to leave that list before
  // its memory goes.
  if (_movedSlot != kNotMoved) _world->ForgetMoved(*this);
}

Scene* SceneObject::GetScene() const {
  const SceneObject* o = this;
  while (o->_parent) o = o->_parent;
  return o->_scene;
}

bool SceneObject::ActiveInHierarchy() const {
  // Remembered until the tree changes: every show, hide and new parent bumps the world's tree version.
  const std::uint64_t version = _world->TreeVersion();
  // Another tree version means some flag or parent may differ, so the walk below is done again.
  if (_activeKnownAt == version) return _activeInHierarchy;
  bool active = true;
  for (const SceneObject* o = this; o && active; o = o->_parent) active = o->_activeSelf;
  _activeKnownAt = version;
  _activeInHierarchy = active;
  return active;
}

void SceneObject::SetActive(bool active) {
  if (_activeSelf == active) return;
  // Taken before the flag flips, to compare with the state after it. Under a hidden parent both
  // read false: the new flag is stored, but no handler runs.
  bool wasActive = ActiveInHierarchy();
  _activeSelf = active;
  // Has to come before the next ActiveInHierarchy call, which would otherwise return the answer
  // just remembered.
  _world->TreeChanged();
  bool isActive = ActiveInHierarchy();
  if (wasActive == isActive || _world->IsBuilding()) return;
  if (isActive)
    _world->ActivateTree(*this);
  else
    _world->DeactivateTree(*this);
}

SceneObject* SceneObject::Child(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return _children[static_cast<std::size_t>(index)].get();
}

bool SceneObject::IsDescendantOf(const SceneObject& other) const {
  for (const SceneObject* o = _parent; o; o = o->_parent)
    if (o == &other) return true;
  return false;
}

void SceneObject::SetTag(std::string tag) {
  // World::FindWithTag keeps its answers per tree version, so a new tag must outdate them too.
  _tag = std::move(tag);
  _world->TreeChanged();
}

void SceneObject::SetParent(SceneObject* parent, bool worldPoseStays) {
  if (parent == _parent) return;
  if (parent == this || (parent && parent->IsDescendantOf(*this))) return;  // would make a cycle
  // The world pose depends on the old parent, so it is read before the links change.
  Vec3 worldPosition = Position();
  Quat worldRotation = Rotation();
  Vec3 worldScale = LossyScale();
  bool wasActive = ActiveInHierarchy();

  // Take ownership out of the old owner: the parent's children, or the scene's roots.
  std::unique_ptr<SceneObject> self;
  auto take = [&](std::vector<std::unique_ptr<SceneObject>>& list) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
    if (it != list.end()) {
      self = std::move(*it);
      list.erase(it);
    }
  };
  // Looked up while the old parent link still stands, since only the root of a tree knows its
  // scene.
  Scene* scene = GetScene();
  if (_parent)
    take(_parent->_children);
  else if (_scene)
    take(_scene->_roots);
  if (!self) return;  // not owned by anything we know

  _parent = parent;
  _scene = nullptr;
  _world->TreeChanged();
  TransformChanged();  // a new parent frame, even where the local values are kept
  if (parent) {
    parent->_children.push_back(std::move(self));
  } else {
    // A detached object stays in the scene it came from.
    Scene* target = scene ? scene : &_world->SceneForNewRoots();
    _scene = target;
    target->_roots.push_back(std::move(self));
  }
  // Bumped again now that the new owner's list holds the object.
  _world->TreeChanged();

  if (worldPoseStays) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    // World scale 6 under a parent scale of 2 gives local scale 3. Where the parent's scale is
    // almost zero, the world value is kept as the local one.
    Vec3 parentScale = parent ? parent->LossyScale() : Vec3(1.0f);
    auto safeDiv = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
    _localScale = {safeDiv(worldScale.x, parentScale.x), safeDiv(worldScale.y, parentScale.y),
                   safeDiv(worldScale.z, parentScale.z)};
    TransformChanged();
  }
  bool isActive = ActiveInHierarchy();
  if (wasActive != isActive && !_world->IsBuilding()) {
    if (isActive)
      _world->ActivateTree(*this);
    else
      _world->DeactivateTree(*this);
  }
}

void SceneObject::DetachChildren() {
  // SetParent removes each child from `_children`, so the loop needs a list of its own.
  std::vector<SceneObject*> children;
  for (auto& c : _children) children.push_back(c.get());
  for (SceneObject* c : children) c->SetParent(nullptr, true);
}

Vec3 SceneObject::LocalEulerAngles() const {
  return EulerFromQuat(_localRotation);
}
void SceneObject::SetLocalEulerAngles(const Vec3& degrees) {
  _localRotation = QuatFromEuler(degrees);
  TransformChanged();
}

// Each write takes a new version, but the object is noted only once until the world takes its
// moves. Children are not stamped; WorldTransformStamp finds a parent's change by walking up.
void SceneObject::TransformChanged() {
  _transformVersion = NextTransformVersion();
  if (_movedSlot == kNotMoved) _world->NoteMoved(*this);
}

Mat4 SceneObject::ParentToWorld() const {
  return _parent ? _parent->LocalToWorld() : Mat4(1.0f);
}

Mat4 SceneObject::LocalToWorld() const {
  // Applied right to left: scale, rotation, translation, then the parent's matrix. Unrotated, with
  // scale 2 and position 5, local x 1 lands at 7 in the parent's frame.
  Mat4 local = glm::translate(Mat4(1.0f), _localPosition) * glm::mat4_cast(_localRotation) *
               glm::scale(Mat4(1.0f), _localScale);
  return ParentToWorld() * local;
}

Mat4 SceneObject::WorldToLocal() const {
  return glm::inverse(LocalToWorld());
}

Vec3 SceneObject::Position() const {
  // An object's own rotation and scale do not move its origin, so the parent's matrix is enough.
  return Vec3(ParentToWorld() * Vec4(_localPosition, 1.0f));
}

void SceneObject::SetPosition(const Vec3& worldPosition) {
  _localPosition =
      _parent ? Vec3(glm::inverse(_parent->LocalToWorld()) * Vec4(worldPosition, 1.0f)) : worldPosition;
  TransformChanged();
}

Quat SceneObject::ParentWorldRotation() const {
  return _parent ? _parent->Rotation() : IdentityQuat();
}

Quat SceneObject::Rotation() const {
  // Normalized so that rounding does not build up along a deep chain of parents.
  return glm::normalize(ParentWorldRotation() * _localRotation);
}

void SceneObject::SetRotation(const Quat& worldRotation) {
  _localRotation = glm::normalize(glm::inverse(ParentWorldRotation()) * worldRotation);
  TransformChanged();
}

void SceneObject::SetPositionAndRotation(const Vec3& p, const Quat& q) {
  SetPosition(p);
  SetRotation(q);
}

Vec3 SceneObject::EulerAngles() const {
  return EulerFromQuat(Rotation());
}
void SceneObject::SetEulerAngles(const Vec3& degrees) {
  SetRotation(QuatFromEuler(degrees));
}

// Multiplies the scales axis by axis and leaves rotations out, so under a rotated parent with
// uneven scale it is only an approximation.
Vec3 SceneObject::LossyScale() const {
  Vec3 s = _localScale;
  for (const SceneObject* o = _parent; o; o = o->_parent) s *= o->_localScale;
  return s;
}

Vec3 SceneObject::TransformPoint(const Vec3& local) const {
  return Vec3(LocalToWorld() * Vec4(local, 1.0f));
}

Vec3 SceneObject::InverseTransformPoint(const Vec3& world) const {
  return Vec3(glm::inverse(LocalToWorld()) * Vec4(world, 1.0f));
}

Vec3 SceneObject::Forward() const {
  return Rotation() * kForward;
}
Vec3 SceneObject::Right() const {
  return Rotation() * kRight;
}
Vec3 SceneObject::Up() const {
  return Rotation() * kWorldUp;
}

void SceneObject::LookAt(const Vec3& worldPoint, const Vec3& up) {
  Vec3 direction = worldPoint - Position();
  if (glm::length(direction) < 1e-9f) return;  // looking at its own position keeps the rotation
  SetRotation(LookRotation(direction, up));
}

void SceneObject::Translate(const Vec3& delta, Space space) {
  // The delta is turned into the object's axes but not scaled: at scale 2, a delta of length 1
  // still moves it 1 world unit.
  if (space == Space::Self)
    SetPosition(Position() + Rotation() * delta);
  else
    SetPosition(Position() + delta);
}

void SceneObject::Rotate(const Vec3& eulerDegrees, Space space) {
  Quat q = QuatFromEuler(eulerDegrees);
  if (space == Space::Self) {
    // Multiplying on the right turns about the object's own axes; the other branch multiplies on
    // the left to turn about the world's.
    _localRotation = glm::normalize(_localRotation * q);
    TransformChanged();
  } else {
    SetRotation(glm::normalize(q * Rotation()));
  }
}

void SceneObject::AttachComponent(std::unique_ptr<Component> component) {
  // Set first, because handlers run from RunCreatedAndEnabled may already ask for their object or
  // world.
  component->_object = this;
  Component& c = *component;
  _components.push_back(std::move(component));
  _world->TreeChanged();
  _world->RunCreatedAndEnabled(c);
}

}  // namespace pw
