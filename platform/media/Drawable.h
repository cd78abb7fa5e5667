#pragma once
// A drawn object: a mesh of a built-in kind drawn with a material. The material may be shared (a built-in
// resource, a template's material); the first access through GetMaterial() gives the object its own copy, so
// recolouring one object never changes another.
#include <memory>

#include "platform/media/Material.h"
#include "platform/media/MeshKind.h"
#include "platform/scene/Component.h"

namespace pw {

class Drawable : public Component {
 public:
  MeshKind mesh = MeshKind::Box;
  // The directional light's shadows: an opaque drawn object casts them, a lit one receives them. A
  // material whose shader is "shadow-catcher" draws only the shadows falling on it (see the renderer).
  bool castShadows = true;
  bool receiveShadows = true;

  // Replaces the material (shared: not copied until the next GetMaterial()).
  void SetMaterial(std::shared_ptr<Material> material) {
    _material = std::move(material);
    _own = false;
  }
  // The object's own material, copied from the shared one on first access.
  Material& GetMaterial() {
    if (!_own) {
      _material = _material ? std::make_shared<Material>(*_material) : std::make_shared<Material>("Default");
      _own = true;
    }
    return *_material;
  }
  // What is drawn now, without making a copy (the renderer reads this).
  const Material* CurrentMaterial() const { return _material.get(); }
  const std::shared_ptr<Material>& SharedMaterial() const { return _material; }
  bool HasOwnMaterial() const { return _own; }

 private:
  std::shared_ptr<Material> _material;
  bool _own = false;
};

}  // namespace pw
