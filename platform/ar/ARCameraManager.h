#pragma once
// The device camera, a world service: world.GetService<ARCameraManager>(). While the session tracks, every
// camera frame raises FrameReceived in the device phase of the world's frame, on the main thread.
#include <optional>

#include "platform/events/Event.h"
#include "platform/lighting/SphericalHarmonics.h"
#include "platform/media/Color.h"

namespace pw {

// The light estimate of one camera frame. Every value may be absent: the device or its estimation mode may
// not provide it.
struct ARLightEstimation {
  std::optional<float> averageBrightness;        // 0..1 figure of the whole image
  std::optional<float> averageColorTemperature;  // Kelvin
  std::optional<Color> colorCorrection;          // RGBA scale of the image's colours
  std::optional<float> averageIntensityInLumens;
  std::optional<Vec3> mainLightDirection;  // world space, the way the light travels
  std::optional<Color> mainLightColor;
  std::optional<float> mainLightIntensityLumens;
  std::optional<float> averageMainLightBrightness;  // from the device, or derived from the lumens value
  std::optional<SphericalHarmonicsL2> ambientSphericalHarmonics;

  // The brightness figure of a main light of `lumens`: 1 at 1000 lumens, proportional.
  static float BrightnessFromLumens(float lumens) { return lumens / 1000.0f; }
  // Fills averageMainLightBrightness from the lumens value when it has no figure of its own.
  void DeriveMainLightBrightness() {
    if (!averageMainLightBrightness && mainLightIntensityLumens)
      averageMainLightBrightness = BrightnessFromLumens(*mainLightIntensityLumens);
  }
};

struct ARCameraFrameEventArgs {
  double timestamp = 0.0;  // seconds of device time
  ARLightEstimation lightEstimation;
};

class ARCameraManager {
 public:
  virtual ~ARCameraManager() = default;

  Event<const ARCameraFrameEventArgs&> FrameReceived;
};

}  // namespace pw
