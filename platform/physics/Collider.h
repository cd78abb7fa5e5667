#pragma once
// Collision volumes on scene objects. A collider on an active object, enabled, is mirrored into the physics
// system's core; hiding or destroying its object (or disabling it) takes its volume out, and the pairs it was
// in report their exits at once. Trigger events go to every component on both objects, with the other side's
// collider as the argument. Moving the object (or an ancestor, or re-parenting it) and changing the collider's
// centre, size, radius or trigger flag take effect at the next step or ray: each tells the physics system, so
// a step looks only at what changed.
//
// A collider stands still unless its object carries an enabled KinematicBody: only pairs with a moving volume
// are ever tested, so the user's volume (on the camera) carries one, the field's volumes do not.
//
// A ColliderFrame on an object keeps the volumes of the colliders on it and beneath it in that object's own
// frame: moving, turning or scaling it (or anything above it: the field's anchor) moves them all as one, and
// what meets them is brought into that frame.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace pw {

class Collider;

// One of a collider's settings: it reads as its value, and assigning it tells the physics system, which
// rebuilds the collider's volume at the next step or ray.
template <typename T>
class ColliderSetting {
 public:
  ColliderSetting(Collider& owner, T value) : _owner(&owner), _value(value) {}
  ColliderSetting(const ColliderSetting&) = delete;
  ColliderSetting& operator=(const ColliderSetting& other) {
    if (this != &other) *this = other._value;
    return *this;
  }
  ColliderSetting& operator=(const T& value);
  operator const T&() const { return _value; }  // NOLINT(google-explicit-constructor): reads as its value
  const T& Get() const { return _value; }

 private:
  Collider* _owner;
  T _value;
};

class Collider : public Component {
 public:
  enum class Kind { Box, Sphere };

  ColliderSetting<Vec3> center{*this, Vec3(0.0f)};  // in the object's local frame
  ColliderSetting<bool> isTrigger{*this, false};

  Kind GetKind() const { return _kind; }
  // The tag of the collider's object, which trigger handlers compare.
  const std::string& Tag() const;
  bool CompareTag(std::string_view tag) const;

  void OnEnabled() override;
  void OnDisabled() override;

 protected:
  explicit Collider(Kind kind) : _kind(kind) {}

 private:
  template <typename T>
  friend class ColliderSetting;
  friend class PhysicsSystem;
  void SettingChanged();

  Kind _kind;
  std::uint64_t _physicsId = 0;  // its entry in the physics system while registered
};

template <typename T>
ColliderSetting<T>& ColliderSetting<T>::operator=(const T& value) {
  _value = value;
  _owner->SettingChanged();
  return *this;
}

class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(Kind::Box) {}
  ColliderSetting<Vec3> size{*this, Vec3(1.0f)};  // full size along the object's local axes
};

class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(Kind::Sphere) {}
  ColliderSetting<float> radius{*this, 0.5f};
};

// Marks the colliders on its object as moved by their owner (kinematic), so that they pair with the colliders
// that stand still.
class KinematicBody : public Component {
 public:
  void OnEnabled() override;
  void OnDisabled() override;
};

// Keeps the volumes of the colliders on its object and beneath it (down to another frame) in its object's
// frame. Put it on the root of something large that moves as one: the field under its anchor. That needs the
// object's scale, and its ancestors', to be the same along all three axes; where it is not, the colliders
// beneath it are kept in the world as any others (and rebuilt when it moves).
class ColliderFrame : public Component {
 public:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  friend class PhysicsSystem;
  std::uint32_t _physicsIndex = 0;  // its frame in the physics system while registered
};

}  // namespace pw
