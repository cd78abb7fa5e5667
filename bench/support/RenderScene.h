#pragma once
// The drawing benchmarks' picture content: a checkered picture, and a frame of a textured floor with 40
// alpha-blended pictures standing over it in the simulated room, seen from 1.5 m up.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/RenderFrame.h"

namespace pw::bench {

// width x height RGBA pixels in cells of cell pixels, alternating a and b.
inline std::vector<std::uint8_t> Checker(int width, int height, glm::u8vec4 a, glm::u8vec4 b, int cell) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const glm::u8vec4 c = ((x / cell + y / cell) % 2 == 0) ? a : b;
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(x)) *
                                4];
      p[0] = c.x, p[1] = c.y, p[2] = c.z, p[3] = c.w;
    }
  }
  return pixels;
}

// The camera, the light, the floor with the field's picture and the 40 portraits; no overlay.
inline RenderFrame FloorAndPictures(const TextureRef& field, const TextureRef& portrait) {
  RenderFrame frame;
  frame.camera.position = {0.0f, 1.5f, -2.5f};
  frame.camera.rotation = glm::angleAxis(glm::radians(25.0f), glm::vec3(1, 0, 0));
  frame.light.direction = {0.4f, -1.0f, 0.3f};
  DrawItem floor;
  floor.mesh = MeshKind::Plane;
  floor.model = glm::scale(glm::translate(glm::mat4(1.0f), {0.0f, 0.01f, 1.0f}), {3.0f, 1.0f, 4.5f});
  floor.material.texture = field;
  frame.items.push_back(floor);
  for (int i = 0; i < 40; ++i) {
    DrawItem quad;
    quad.mesh = MeshKind::Quad;
    const float x = -1.2f + 0.6f * static_cast<float>(i % 5);
    const float z = -0.5f + 0.5f * static_cast<float>(i / 5);
    quad.model = glm::scale(glm::translate(glm::mat4(1.0f), {x, 0.35f, z}), glm::vec3(0.4f));
    quad.material.texture = portrait;
    quad.material.color = {1.0f, 1.0f, 1.0f, 0.8f};
    quad.material.transparent = true;
    quad.material.unlit = true;
    frame.items.push_back(quad);
  }
  return frame;
}

}  // namespace pw::bench
