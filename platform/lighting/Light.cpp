/*
 * Reads and writes a light's orientation through its scene object, storing none itself.
 */
#include "platform/lighting/Light.h"

#include "platform/scene/SceneObject.h"

namespace pw {

Quat Light::Rotation() const {
  return Object().Rotation();
}
void Light::SetRotation(const Quat& worldRotation) {
  Object().SetRotation(worldRotation);
}
Vec3 Light::Direction() const {
  return Object().Forward();
}

void Light::LookAlong(const Vec3& direction) {
  // The negated test also returns on a NaN length, since NaN compares false.
  if (!(glm::length(direction) > 1e-12f)) return;
  Object().SetRotation(LookRotation(direction, kWorldUp));
}

}  // namespace pw
