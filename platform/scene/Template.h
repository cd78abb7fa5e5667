#pragma once
// Templates: authored factories of object trees, and the build context they run in (World::Instantiate runs
// them). A header that only names templates includes this one, not the world.
#include <functional>
#include <string>

namespace pw {

class SceneObject;
class World;

// The build context of a template or a scene: objects created through it get their components' OnCreated and
// OnEnabled only once the whole build is done, so the authoring can set references first.
class Authoring {
 public:
  explicit Authoring(World& world) : _world(world) {}
  World& GetWorld() const { return _world; }
  SceneObject& Create(std::string name, SceneObject* parent = nullptr);

 private:
  World& _world;
};

// An authored factory of an object tree. Instantiating it runs the components' created and enabled steps
// before the caller's next line.
using Template = std::function<SceneObject&(Authoring&)>;

// A template whose root carries a component of type T (a "Light template").
template <typename T>
struct TemplateOf {
  Template build;
  explicit operator bool() const { return static_cast<bool>(build); }
};

}  // namespace pw
