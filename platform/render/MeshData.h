#pragma once
// Triangle meshes on the CPU: the vertex layout every lit draw uses, and the built-in shapes.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/RenderFrame.h"

namespace pw {

struct MeshVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec2 uv{0.0f};  // v = 0 is the picture's top row
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;  // triangles; every index below vertices.size()
};

// The shape of a built-in kind (see MeshKind); Custom and Sphere give an empty mesh.
MeshData BuiltInMesh(MeshKind kind);

}  // namespace pw
