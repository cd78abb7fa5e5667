#pragma once
// A light on a scene object. A directional light shines along its object's forward axis (+z), so turning the
// object turns the light; LookAlong points it along a direction with world up as up.
#include "platform/core/Math.h"
#include "platform/media/Color.h"
#include "platform/scene/Component.h"

namespace pw {

enum class LightType { Directional, Point, Spot };

class Light : public Component {
 public:
  LightType type = LightType::Directional;
  Color color = Color::White();
  float intensity = 1.0f;
  float colorTemperature = 6500.0f;  // Kelvin; tints the colour when useColorTemperature is set
  bool useColorTemperature = true;

  // The world rotation of the light's object; its forward axis is where the light travels.
  Quat Rotation() const;
  void SetRotation(const Quat& worldRotation);
  Vec3 Direction() const;
  // Forward along `direction`, up as close to world up as possible; a zero direction leaves the rotation.
  void LookAlong(const Vec3& direction);
};

}  // namespace pw
