#pragma once
// A picture in memory: RGBA8 pixels, rows top-down, straight alpha.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pw {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
  };
  // (x, y) from the top-left; a clear pixel outside.
  Pixel At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    if (i + 3 >= rgba.size()) return {};
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

}  // namespace pw
