#pragma once
// A scene object: a node of the scene tree with a transform, a tag, an activation flag and components.
// A scene owns its root objects; an object owns its children and its components. Everyone else holds Refs.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace pw {

class World;
class Scene;

enum class Space { Self, World };

class SceneObject : public RefTarget {
 public:
  SceneObject(World& world, std::string name);
  ~SceneObject() override;

  World& GetWorld() const { return *_world; }
  Scene* GetScene() const;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  const std::string& Tag() const { return _tag; }
  void SetTag(std::string tag);
  bool CompareTag(std::string_view tag) const { return _tag == tag; }  // exact, case-sensitive

  // Activation. Hiding an object disables its components and its children's; showing enables them again.
  bool ActiveSelf() const { return _activeSelf; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);
  bool IsDestroyPending() const { return _destroyPending; }

  // Hierarchy.
  SceneObject* Parent() const { return _parent; }
  int ChildCount() const { return static_cast<int>(_children.size()); }
  SceneObject* Child(int index) const;  // nullptr when out of range
  // Re-parents the object (nullptr: the top level of its scene), keeping its world pose by default.
  void SetParent(SceneObject* parent, bool worldPoseStays = true);
  // Detaches every child to the top level, each keeping its world pose.
  void DetachChildren();
  bool IsDescendantOf(const SceneObject& other) const;

  // Local transform.
  Vec3 LocalPosition() const { return _localPosition; }
  void SetLocalPosition(const Vec3& p) {
    _localPosition = p;
    TransformChanged();
  }
  Quat LocalRotation() const { return _localRotation; }
  void SetLocalRotation(const Quat& q) {
    _localRotation = glm::normalize(q);
    TransformChanged();
  }
  Vec3 LocalScale() const { return _localScale; }
  void SetLocalScale(const Vec3& s) {
    _localScale = s;
    TransformChanged();
  }
  Vec3 LocalEulerAngles() const;
  void SetLocalEulerAngles(const Vec3& degrees);

  // World transform.
  Mat4 LocalToWorld() const;
  Mat4 WorldToLocal() const;
  Vec3 Position() const;
  void SetPosition(const Vec3& worldPosition);
  Quat Rotation() const;
  void SetRotation(const Quat& worldRotation);
  void SetPositionAndRotation(const Vec3& p, const Quat& q);
  Vec3 EulerAngles() const;
  void SetEulerAngles(const Vec3& degrees);
  Vec3 LossyScale() const;
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;  // world point into this object's local frame
  Vec3 Forward() const;
  Vec3 Right() const;
  Vec3 Up() const;
  // Turns the forward axis toward a world point, with `up` (world up by default) as up.
  void LookAt(const Vec3& worldPoint, const Vec3& up = kWorldUp);
  void LookAt(const SceneObject& target, const Vec3& up = kWorldUp) { LookAt(target.Position(), up); }
  void Translate(const Vec3& delta, Space space = Space::Self);
  void Rotate(const Vec3& eulerDegrees, Space space = Space::Self);

  // Change stamps, for caches of world-space data (the physics glue's collider shapes). Every write to the
  // local transform and every re-parent gives the object a new version from one process-wide counter that
  // only grows. The world stamp is the highest version on the path from the object to its root (a parent
  // walk, no matrix math): while it reads the same as when a cache was filled, the world transform is
  // unchanged.
  std::uint64_t TransformVersion() const { return _transformVersion; }
  std::uint64_t WorldTransformStamp() const {
    std::uint64_t stamp = _transformVersion;
    for (const SceneObject* o = _parent; o; o = o->_parent)
      if (o->_transformVersion > stamp) stamp = o->_transformVersion;
    return stamp;
  }

  // Components. AddComponent runs OnCreated and OnEnabled at once when the object is active (except while a
  // template or scene is being built: then they run when the build ends).
  template <typename T, typename... A>
  T& AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *owned;
    AttachComponent(std::move(owned));
    return ref;
  }
  template <typename T>
  T* GetComponent() const {
    for (auto& c : _components)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (includeInactive || ActiveInHierarchy())
      if (auto* t = GetComponent<T>()) return t;
    for (auto& child : _children)
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <typename T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return;
    for (auto& c : _components)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& child : _children) child->GetComponentsInChildren(out, includeInactive);
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }
  const std::vector<std::unique_ptr<SceneObject>>& Children() const { return _children; }

 private:
  friend class World;
  friend class Scene;
  void AttachComponent(std::unique_ptr<Component> component);
  Quat ParentWorldRotation() const;
  Mat4 ParentToWorld() const;
  void TransformChanged();

  World* _world;
  Scene* _scene = nullptr;  // the scene that owns the root of this object's tree (set on roots only)
  std::string _name;
  std::string _tag = "Untagged";
  bool _activeSelf = true;
  bool _destroyPending = false;
  mutable bool _activeInHierarchy = true;  // as of the world's tree version _activeKnownAt (0: not yet known)
  mutable std::uint64_t _activeKnownAt = 0;
  SceneObject* _parent = nullptr;
  std::uint64_t _transformVersion;  // next to the parent link, which the world stamp walks with it
  static constexpr std::uint32_t kNotMoved = 0xFFFFFFFFu;
  std::uint32_t _movedSlot = kNotMoved;  // its place among the world's noted moves, while noted
  std::vector<std::unique_ptr<SceneObject>> _children;
  std::vector<std::unique_ptr<Component>> _components;
  Vec3 _localPosition{0.0f};
  Quat _localRotation = IdentityQuat();
  Vec3 _localScale{1.0f};
};

}  // namespace pw
