/*
 * Lets build steps stop by exception, walk down a path of child indices and reach the world's
 * resource store.
 */
#include "coordinates/PipelineSupport.h"

#include <stdexcept>

#include "platform/media/ResourceStore.h"
#include "platform/scene/World.h"

namespace pw {

void FailStep(const std::string& message) {
  throw std::runtime_error(message);
}

SceneObject* Descendant(SceneObject& root, std::initializer_list<int> path) {
  SceneObject* at = &root;
  // {0, 1} leads to child 0, then to its child 1; an empty path yields root itself.
  for (int index : path) {
    at = at->Child(index);
    if (!at) return nullptr;
  }
  return at;
}

ResourceStore* Resources(const World& world) {
  return world.GetService<ResourceStore>();
}

}  // namespace pw
