/*
 * Simulates the light estimate a phone reports for a room. StateAt works out the full light for a
 * preset at a moment, a set of flags says which figures the phone would give, and Estimate copies
 * just those into the result. No state is kept between calls, so the same preset, flags and time
 * give the same estimate.
 */
#include "platform/sim/LightModel.h"

#include <cmath>

namespace pw::sim {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// The full state of the room's light at one moment; the value set then picks what a frame reports.
struct LightState {
  float brightness;
  float temperature;
  Color correction;
  float lumensAverage;
  // Unit vector along which the light travels, downward in each preset; it is negated where the
  // ambient term needs the way back to the source.
  Vec3 direction;
  Color mainColor;
  float lumens;
  SphericalHarmonicsL2 ambient;
};

LightState StateAt(LightPreset preset, double t) {
  // Zeroed first because the ambient light is built up by adding to it.
  LightState s{};
  switch (preset) {
    case LightPreset::Default:
      s.brightness = 0.5f;
      s.temperature = 6500.0f;
      s.correction = Color(1.0f, 1.0f, 1.0f, 1.0f);
      s.lumensAverage = 500.0f;
      s.direction = glm::normalize(Vec3(0.3f, -1.0f, 0.4f));
      s.mainColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
      s.lumens = 1000.0f;
      s.ambient.AddAmbient(Vec3(0.3f));
      s.ambient.AddDirectionalLight(-s.direction, Vec3(0.15f));
      break;
    case LightPreset::Window: {
      // Sunlight through a window in the +x wall: it comes in low and swings along the wall once a minute.
      float swing = static_cast<float>(std::sin(kTwoPi * t / 60.0));
      // In radians, so the sun swings about 34 degrees to either side.
      float yaw = 0.6f * swing;
      // The horizontal part has length 1 at any yaw, so the light keeps falling at about 29
      // degrees below the horizontal while it swings.
      s.direction = glm::normalize(Vec3(-std::cos(yaw), -0.55f, std::sin(yaw)));
      // Brightness, temperature and lumens follow the same swing: at t = 15 it is 1, giving 0.65,
      // 4900 and 1650; at t = 45 it is -1, giving 0.55, 4500 and 1350.
      s.brightness = 0.6f + 0.05f * swing;
      s.temperature = 4700.0f + 200.0f * swing;
      s.correction = Color(1.0f, 0.94f, 0.84f, 1.0f);
      s.lumensAverage = 700.0f;
      s.mainColor = Color(1.0f, 0.86f, 0.68f, 1.0f);
      s.lumens = 1500.0f + 150.0f * swing;
      s.ambient.AddAmbient(Vec3(0.24f, 0.22f, 0.19f));
      s.ambient.AddDirectionalLight(-s.direction, Vec3(0.5f, 0.42f, 0.32f));
      break;
    }
    case LightPreset::Evening:
      s.brightness = 0.15f;
      s.temperature = 2700.0f;
      s.correction = Color(0.8f, 0.62f, 0.45f, 1.0f);
      s.lumensAverage = 90.0f;
      s.direction = glm::normalize(Vec3(0.2f, -1.0f, 0.1f));
      s.mainColor = Color(1.0f, 0.66f, 0.4f, 1.0f);
      s.lumens = 180.0f;
      s.ambient.AddAmbient(Vec3(0.06f, 0.045f, 0.03f));
      s.ambient.AddDirectionalLight(-s.direction, Vec3(0.05f, 0.035f, 0.02f));
      break;
  }
  return s;
}

}  // namespace

// The match is exact and case-sensitive; any other name, an empty one included, fails with the
// list of known ones.
Result<LightPreset> ParseLightPreset(const std::string& name) {
  if (name == "default") return LightPreset::Default;
  if (name == "window") return LightPreset::Window;
  if (name == "evening") return LightPreset::Evening;
  return Result<LightPreset>::Fail("unknown light preset '" + name + "' (known: default, window, evening)");
}

LightValues LightValues::All() {
  // The values are positional, so a flag added to LightValues needs its own entry here.
  return {true, true, true, true, true, true, true, true, true};
}

LightValues LightValues::ForPreset(LightPreset preset) {
  // Starts from everything and switches figures off, so a preset without a case of its own reports
  // them all.
  LightValues v = All();
  switch (preset) {
    case LightPreset::Default:
      // A phone without a brightness figure of its own: it is derived from the lumens.
      v.averageMainLightBrightness = false;
      break;
    case LightPreset::Window: break;
    case LightPreset::Evening:
      // Dim light: no whole-image figures, and the main light's brightness comes from its lumens.
      v.averageBrightness = false;
      v.averageIntensityInLumens = false;
      v.averageMainLightBrightness = false;
      break;
  }
  return v;
}

ARLightEstimation LightModel::Estimate(double seconds) const {
  LightState s = StateAt(_preset, seconds);
  // A figure whose flag is off keeps the value a new estimate starts with.
  ARLightEstimation e;
  if (_values.averageBrightness) e.averageBrightness = s.brightness;
  if (_values.averageColorTemperature) e.averageColorTemperature = s.temperature;
  if (_values.colorCorrection) e.colorCorrection = s.correction;
  if (_values.averageIntensityInLumens) e.averageIntensityInLumens = s.lumensAverage;
  if (_values.mainLightDirection) e.mainLightDirection = s.direction;
  if (_values.mainLightColor) e.mainLightColor = s.mainColor;
  if (_values.mainLightIntensityLumens) e.mainLightIntensityLumens = s.lumens;
  // When reported, this is 2% below the plain conversion from lumens, so the two sources can be
  // told apart in the result.
  if (_values.averageMainLightBrightness)
    e.averageMainLightBrightness = ARLightEstimation::BrightnessFromLumens(s.lumens) * 0.98f;
  if (_values.ambientSphericalHarmonics) e.ambientSphericalHarmonics = s.ambient;
  // Has to come last, once the lumens and any reported brightness are in place.
  e.DeriveMainLightBrightness();
  return e;
}

}  // namespace pw::sim
