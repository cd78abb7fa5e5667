#include "platform/lighting/SphericalHarmonics.h"

namespace pw {
namespace {

// The real spherical-harmonic basis up to l = 2 at a unit direction.
std::array<float, 9> Basis(const Vec3& d) {
  return {0.282095f,
          0.488603f * d.y,
          0.488603f * d.z,
          0.488603f * d.x,
          1.092548f * d.x * d.y,
          1.092548f * d.y * d.z,
          0.315392f * (3.0f * d.z * d.z - 1.0f),
          1.092548f * d.x * d.z,
          0.546274f * (d.x * d.x - d.y * d.y)};
}

}  // namespace

void SphericalHarmonicsL2::AddAmbient(const Vec3& color) {
  // The integral of a constant over the sphere against Y00: 4 pi * 0.282095.
  constexpr float kScale = 3.544908f;
  for (int c = 0; c < kChannels; ++c) (*this)(c, 0) += color[c] * kScale;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vec3& towardLight, const Vec3& color) {
  float len = glm::length(towardLight);
  if (!(len > 1e-9f)) return;
  auto basis = Basis(towardLight / len);
  for (int c = 0; c < kChannels; ++c)
    for (int i = 0; i < kCoefficients; ++i) (*this)(c, i) += basis[static_cast<std::size_t>(i)] * color[c];
}

Vec3 SphericalHarmonicsL2::Evaluate(const Vec3& direction) const {
  auto basis = Basis(direction);
  Vec3 out(0.0f);
  for (int c = 0; c < kChannels; ++c)
    for (int i = 0; i < kCoefficients; ++i) out[c] += basis[static_cast<std::size_t>(i)] * (*this)(c, i);
  return out;
}

}  // namespace pw
