#include "platform/render/MeshData.h"

#include <cmath>
#include <numbers>

namespace pw {

namespace {

// Appends a quad from four corners in order around it, with one normal; uvs follow the corners
// (0,1) (1,1) (1,0) (0,0): the first two corners are the picture's bottom edge.
void AddQuad(MeshData& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 normal) {
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back({a, normal, {0.0f, 1.0f}});
  mesh.vertices.push_back({b, normal, {1.0f, 1.0f}});
  mesh.vertices.push_back({c, normal, {1.0f, 0.0f}});
  mesh.vertices.push_back({d, normal, {0.0f, 0.0f}});
  for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + i);
}

MeshData Box() {
  MeshData mesh;
  const float h = 0.5f;
  // +x, -x, +y, -y, +z, -z faces.
  AddQuad(mesh, {h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}, {1, 0, 0});
  AddQuad(mesh, {-h, -h, h}, {-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-1, 0, 0});
  AddQuad(mesh, {-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}, {0, 1, 0});
  AddQuad(mesh, {-h, -h, h}, {h, -h, h}, {h, -h, -h}, {-h, -h, -h}, {0, -1, 0});
  AddQuad(mesh, {h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}, {0, 0, 1});
  AddQuad(mesh, {-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {0, 0, -1});
  return mesh;
}

MeshData Arrow() {
  // Outline in x/z, pointing +z: a shaft from the tail to the middle, a head from the middle to the tip.
  MeshData mesh;
  const glm::vec3 up{0, 1, 0};
  auto v = [&](float x, float z) { mesh.vertices.push_back({{x, 0.0f, z}, up, {x + 0.5f, 0.5f - z}}); };
  v(-0.2f, -0.5f);  // 0 shaft
  v(0.2f, -0.5f);   // 1
  v(0.2f, 0.0f);    // 2
  v(-0.2f, 0.0f);   // 3
  v(-0.5f, 0.0f);   // 4 head
  v(0.5f, 0.0f);    // 5
  v(0.0f, 0.5f);    // 6 tip
  mesh.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6};
  return mesh;
}

MeshData Ring() {
  MeshData mesh;
  constexpr int kSegments = 64;
  const float outer = 0.5f;
  const float inner = 0.4f;
  const glm::vec3 up{0, 1, 0};
  for (int i = 0; i <= kSegments; ++i) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / kSegments;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float u = static_cast<float>(i) / kSegments;
    mesh.vertices.push_back({{s * outer, 0.0f, c * outer}, up, {u, 0.0f}});
    mesh.vertices.push_back({{s * inner, 0.0f, c * inner}, up, {u, 1.0f}});
  }
  for (std::uint32_t i = 0; i < kSegments; ++i) {
    const std::uint32_t o0 = 2 * i, i0 = 2 * i + 1, o1 = 2 * i + 2, i1 = 2 * i + 3;
    for (std::uint32_t index : {o0, o1, i1, o0, i1, i0}) mesh.indices.push_back(index);
  }
  return mesh;
}

}  // namespace

MeshData BuiltInMesh(MeshKind kind) {
  MeshData mesh;
  switch (kind) {
    case MeshKind::Plane:
      // Seen from above with +z up the picture: the far edge (+z) is the picture's top row.
      AddQuad(mesh, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0});
      break;
    case MeshKind::Quad:
      AddQuad(mesh, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
      break;
    case MeshKind::Box: return Box();
    case MeshKind::Arrow: return Arrow();
    case MeshKind::Ring: return Ring();
    case MeshKind::Custom:
    case MeshKind::Sphere:  // the core's spheres are custom meshes
      break;
  }
  return mesh;
}

}  // namespace pw
