#pragma once
// Collision volumes on scene objects. A collider on an active object, enabled, is mirrored into the physics
// system's core each fixed step; hiding or destroying its object (or disabling it) takes its volume out, and
// the pairs it was in report their exits at once. Trigger events go to every component on both objects, with
// the other side's collider as the argument. Moving the object (or an ancestor, or re-parenting it) and
// changing the collider's centre, size, radius or trigger flag take effect at the next step or ray.
//
// A collider stands still unless its object carries an enabled KinematicBody: only pairs with a moving volume
// are ever tested, so the user's volume (on the camera) carries one, the field's volumes do not.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace pw {

class Collider : public Component {
 public:
  enum class Kind { Box, Sphere };

  Vec3 center{0.0f};  // in the object's local frame
  bool isTrigger = false;

  Kind GetKind() const { return _kind; }
  // The tag of the collider's object, which trigger handlers compare.
  const std::string& Tag() const;
  bool CompareTag(std::string_view tag) const;

  void OnEnabled() override;
  void OnDisabled() override;

 protected:
  explicit Collider(Kind kind) : _kind(kind) {}

 private:
  friend class PhysicsSystem;
  Kind _kind;
  std::uint64_t _physicsId = 0;  // its entry in the physics system while registered
};

class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(Kind::Box) {}
  Vec3 size{1.0f};  // full size along the object's local axes
};

class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(Kind::Sphere) {}
  float radius = 0.5f;
};

// Marks the colliders on its object as moved by their owner (kinematic), so that they pair with the colliders
// that stand still.
class KinematicBody : public Component {
 public:
  KinematicBody();
  // How many bodies have been made so far, in any world. While it reads the same, no object has gained one,
  // so the physics glue need not look through the components of the colliders' objects again.
  static std::uint64_t MadeCount();
};

}  // namespace pw
