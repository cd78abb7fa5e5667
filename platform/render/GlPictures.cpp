#include "platform/render/GlPictures.h"

namespace pw::gl {

// Pictures are stored as plain 8-bit textures holding the sRGB colour premultiplied by alpha: filtering
// premultiplied values leaves no dark fringes where opaque meets transparent, and the shaders light and
// blend them without decoding sRGB per pixel.
void PremultiplySrgb(const std::uint8_t* in, std::size_t pixelCount, std::vector<std::uint8_t>& out) {
  out.resize(pixelCount * 4);
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const std::uint8_t* p = in + i * 4;
    std::uint8_t* q = out.data() + i * 4;
    const unsigned alpha = p[3];
    for (int c = 0; c < 3; ++c) {
      // value * alpha / 255, rounded, in integers.
      const unsigned product = p[c] * alpha + 128u;
      q[c] = static_cast<std::uint8_t>((product + (product >> 8)) >> 8);
    }
    q[3] = p[3];
  }
}

}  // namespace pw::gl
