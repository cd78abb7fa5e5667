#pragma once
// Order-2 spherical harmonics of incoming light: 9 coefficients for each of the red, green and blue channels,
// in the order (l,m) = (0,0) (1,-1) (1,0) (1,1) (2,-2) (2,-1) (2,0) (2,1) (2,2); the l = 1 band follows the world
// axes y, z, x. The ambient probe of the scene and the ambient estimate of a camera frame both use this form.
#include <array>

#include "platform/core/Math.h"

namespace pw {

struct SphericalHarmonicsL2 {
  static constexpr int kChannels = 3;
  static constexpr int kCoefficients = 9;

  std::array<std::array<float, kCoefficients>, kChannels> coefficients{};  // [channel][coefficient]

  float& operator()(int channel, int coefficient) {
    return coefficients[static_cast<std::size_t>(channel)][static_cast<std::size_t>(coefficient)];
  }
  float operator()(int channel, int coefficient) const {
    return coefficients[static_cast<std::size_t>(channel)][static_cast<std::size_t>(coefficient)];
  }
  friend bool operator==(const SphericalHarmonicsL2&, const SphericalHarmonicsL2&) = default;

  // Radiance of the same linear colour from every direction.
  void AddAmbient(const Vec3& color);
  // A light of linear colour `color` arriving from every direction near `towardLight` (the unit vector pointing
  // at the light): its projection onto the 9 basis functions.
  void AddDirectionalLight(const Vec3& towardLight, const Vec3& color);
  // Evaluates the radiance arriving from direction `direction` (unit length), per channel.
  Vec3 Evaluate(const Vec3& direction) const;
};

}  // namespace pw
