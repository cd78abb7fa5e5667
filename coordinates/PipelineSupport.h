#pragma once
// Small helpers shared by the coordinate pipeline's components.
//
// Failures. A build step that cannot go on (a setting left empty, a template without the child it needs, a
// path too short for the guide arrow's start pose) throws through FailStep. The failure unwinds through the
// channel sends of the field build, so it ends every step up to ModelProvider::OnUserAnchored, which runs the
// build under the world's guard and logs the message as an error line; what was placed before stays.
// Entry points that the platform calls (trigger reactions, lifecycle steps) are guarded by the world too, so
// nothing thrown here leaves a component step.
#include <initializer_list>
#include <string>

namespace pw {

class SceneObject;
class World;
class ResourceStore;

[[noreturn]] void FailStep(const std::string& message);

// The descendant reached by taking the child at each index of `path` in turn; null when one is missing.
SceneObject* Descendant(SceneObject& root, std::initializer_list<int> path);

// The world's resource store, or null when the program installed none (every look-up then finds nothing).
ResourceStore* Resources(const World& world);

}  // namespace pw
