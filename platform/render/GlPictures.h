#pragma once
// The drawing core's pictures on the GPU: what a texture it uploaded remembers, and the conversion of a
// picture's straight sRGB pixels to the premultiplied form the textures hold. Part of the GL backend: only
// its own .cpp files include this header (it brings in the GL header).
#include "platform/render/GlApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pw::gl {

// Converts pixelCount RGBA pixels (sRGB, straight alpha) to sRGB colour premultiplied by alpha.
void PremultiplySrgb(const std::uint8_t* in, std::size_t pixelCount, std::vector<std::uint8_t>& out);

struct GpuTexture {
  GLuint name = 0;
  std::uint32_t version = 0;
  int width = 0;
  int height = 0;
};

}  // namespace pw::gl
