#include "platform/render/RenderFrame.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace pw {

AmbientProbe AmbientProbe::Uniform(glm::vec3 linearColor) {
  // The projection of a constant radiance L onto Y00 = 1 / (2 sqrt(pi)) over the sphere is 2 sqrt(pi) L.
  AmbientProbe probe;
  probe.coefficients[0] = linearColor * 3.5449077f;
  return probe;
}

float SrgbToLinear(float value) {
  value = std::clamp(value, 0.0f, 1.0f);
  return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float value) {
  value = std::clamp(value, 0.0f, 1.0f);
  return value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

glm::vec3 SrgbToLinear(glm::vec3 color) {
  return {SrgbToLinear(color.x), SrgbToLinear(color.y), SrgbToLinear(color.z)};
}

namespace {

// A fit of the black-body colour in sRGB, channel by channel, for temperatures in hundreds of Kelvin.
glm::vec3 BlackBodySrgb(float kelvin) {
  const double t = std::clamp(static_cast<double>(kelvin), 1000.0, 40000.0) / 100.0;
  double r = t <= 66.0 ? 255.0 : 329.698727446 * std::pow(t - 60.0, -0.1332047592);
  double g = t <= 66.0 ? 99.4708025861 * std::log(t) - 161.1195681661
                       : 288.1221695283 * std::pow(t - 60.0, -0.0755148492);
  double b = t >= 66.0 ? 255.0 : (t <= 19.0 ? 0.0 : 138.5177312231 * std::log(t - 10.0) - 305.0447927307);
  auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 255.0) / 255.0); };
  return {unit(r), unit(g), unit(b)};
}

}  // namespace

glm::vec3 ColorTemperatureToRgb(float kelvin) {
  // Normalised so that the default 6500 K leaves a light's colour as authored.
  static const glm::vec3 kWhite = BlackBodySrgb(6500.0f);
  return BlackBodySrgb(kelvin) / kWhite;
}

glm::mat4 CameraView(const RenderCamera& camera) {
  if (camera.useMatrices) return camera.view;
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), camera.position) * glm::mat4_cast(camera.rotation);
  return glm::inverse(world);
}

glm::mat4 CameraProjection(const RenderCamera& camera, float viewportAspect) {
  if (camera.useMatrices) return camera.projection;
  const float aspect = camera.aspect > 0.0f ? camera.aspect : (viewportAspect > 0.0f ? viewportAspect : 1.0f);
  const float nearPlane = std::max(camera.nearPlane, 1e-4f);
  const float farPlane = std::max(camera.farPlane, nearPlane * 2.0f);
  const float fov = std::clamp(camera.verticalFovDegrees, 1.0f, 179.0f);
  // Left-handed: camera space +z is forward, and GL clip space takes z in -1..1.
  return glm::perspectiveLH_NO(glm::radians(fov), aspect, nearPlane, farPlane);
}

}  // namespace pw
