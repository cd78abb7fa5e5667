#include "platform/render/GlPictures.h"

#include <array>
#include <cmath>

#include "platform/render/RenderFrame.h"

namespace pw::gl {

namespace {

// Pictures are stored as sRGB textures holding the linear colour premultiplied by alpha (then sRGB-encoded),
// so that the GPU filters premultiplied linear values: no dark fringes where opaque meets transparent.
struct SrgbTables {
  std::array<float, 256> toLinear{};
  std::array<std::uint8_t, 4096> toSrgb{};  // indexed by linear * 4095
  SrgbTables() {
    for (int i = 0; i < 256; ++i)
      toLinear[static_cast<std::size_t>(i)] = SrgbToLinear(static_cast<float>(i) / 255.0f);
    for (int i = 0; i < 4096; ++i) {
      toSrgb[static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(std::lround(LinearToSrgb(static_cast<float>(i) / 4095.0f) * 255.0f));
    }
  }
};

const SrgbTables& Tables() {
  static const SrgbTables tables;
  return tables;
}

}  // namespace

void PremultiplyLinear(const std::uint8_t* in, std::size_t pixelCount, std::vector<std::uint8_t>& out) {
  const SrgbTables& t = Tables();
  out.resize(pixelCount * 4);
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const std::uint8_t* p = in + i * 4;
    std::uint8_t* q = out.data() + i * 4;
    const std::uint8_t alpha = p[3];
    if (alpha == 255) {
      q[0] = p[0], q[1] = p[1], q[2] = p[2];
    } else {
      const float a = static_cast<float>(alpha) / 255.0f;
      for (int c = 0; c < 3; ++c) {
        const float linear = t.toLinear[p[c]] * a;
        // linear is inside [0, 1], so truncation after adding a half rounds.
        // NOLINTNEXTLINE(bugprone-incorrect-roundings)
        q[c] = t.toSrgb[static_cast<std::size_t>(linear * 4095.0f + 0.5f)];
      }
    }
    q[3] = alpha;
  }
}

}  // namespace pw::gl
