#pragma once
// The light the simulated camera sees, as the light estimate of each camera frame. A preset gives the room's
// light over time; the value set says which values a frame carries (a phone's estimation mode provides only
// some of them).
//   default  neutral daylight from above, steady
//   window   a room with a window: warm directional light whose direction swings slowly (a minute a cycle)
//   evening  dim, warm, low intensity
#include <string>

#include "platform/ar/ARCameraManager.h"
#include "platform/core/Result.h"

namespace pw::sim {

enum class LightPreset { Default, Window, Evening };

Result<LightPreset> ParseLightPreset(const std::string& name);

// Which values a frame's estimate carries.
struct LightValues {
  bool averageBrightness = false;
  bool averageColorTemperature = false;
  bool colorCorrection = false;
  bool averageIntensityInLumens = false;
  bool mainLightDirection = false;
  bool mainLightColor = false;
  bool mainLightIntensityLumens = false;
  bool averageMainLightBrightness = false;  // when off but the lumens are on, the figure is derived from them
  bool ambientSphericalHarmonics = false;

  static LightValues All();
  static LightValues None() { return {}; }
  // The values a phone's estimation mode gives with each preset.
  static LightValues ForPreset(LightPreset preset);
};

class LightModel {
 public:
  explicit LightModel(LightPreset preset = LightPreset::Default)
      : LightModel(preset, LightValues::ForPreset(preset)) {}
  LightModel(LightPreset preset, LightValues values) : _preset(preset), _values(values) {}

  const LightValues& Values() const { return _values; }
  // The estimate of a frame at `seconds` of device time: deterministic, the same time gives the same estimate.
  ARLightEstimation Estimate(double seconds) const;

 private:
  LightPreset _preset;
  LightValues _values;
};

}  // namespace pw::sim
