/*
 * Passes enabling and routine calls on to the world that owns the component's object.
 */
#include "platform/scene/Component.h"

#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw {

World& Component::GetWorld() const {
  return _object->GetWorld();
}

void Component::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  GetWorld().SetComponentEnabled(*this, enabled);
}

bool Component::IsActiveAndEnabled() const {
  // `_object` is null until the component is attached, so it is tested before it is followed.
  return _enabled && _object && _object->ActiveInHierarchy() && IsAlive();
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return GetWorld().StartRoutine(*this, std::move(routine));
}
void Component::StopRoutine(RoutineHandle handle) {
  GetWorld().StopRoutine(handle);
}

}  // namespace pw
