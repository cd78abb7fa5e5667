#pragma once
// The scene's ambient lighting, a world service: world.SetService<AmbientSettings>(&settings). In skybox mode
// ambient light comes from the ambient probe; the flat and trilight modes use the colours.
#include <cstdint>

#include "platform/lighting/SphericalHarmonics.h"
#include "platform/media/Color.h"

namespace pw {

enum class AmbientMode : std::uint8_t { Skybox = 0, Trilight = 1, Flat = 3, Custom = 4 };

class AmbientSettings {
 public:
  AmbientMode ambientMode = AmbientMode::Skybox;
  SphericalHarmonicsL2 ambientProbe = DefaultProbe();
  Color ambientSkyColor{0.21f, 0.23f, 0.26f, 1.0f};
  Color ambientEquatorColor{0.11f, 0.13f, 0.13f, 1.0f};
  Color ambientGroundColor{0.05f, 0.04f, 0.03f, 1.0f};
  float ambientIntensity = 1.0f;

  // A soft grey from every direction.
  static SphericalHarmonicsL2 DefaultProbe() {
    SphericalHarmonicsL2 probe;
    probe.AddAmbient(Vec3(0.25f));
    return probe;
  }
};

}  // namespace pw
