/*
 * Mesh data goes into static GL buffers described by one vertex array, and the bounds that culling
 * and shadows need are worked out on the CPU in the same pass. A GL context must be current; GL
 * errors are left for the caller to read.
 */
#include "platform/render/GlMeshes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace pw::gl {

GpuMesh UploadMesh(const MeshData& mesh) {
  GpuMesh gpu;
  glGenVertexArrays(1, &gpu.vao);
  glGenBuffers(1, &gpu.vbo);
  glGenBuffers(1, &gpu.ibo);
  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
               mesh.vertices.data(), GL_STATIC_DRAW);
  // The vertex array records this binding, so it must be bound by now; drawing later binds only
  // the vertex array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
               mesh.indices.data(), GL_STATIC_DRAW);
  constexpr auto kStride = static_cast<GLsizei>(sizeof(MeshVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
  glBindVertexArray(0);
  gpu.indexCount = static_cast<GLsizei>(mesh.indices.size());
  if (!mesh.vertices.empty()) {
    // Starting from a real vertex keeps the origin out of the box when the mesh lies away from it.
    gpu.boundsMin = gpu.boundsMax = mesh.vertices.front().position;
    for (const MeshVertex& v : mesh.vertices) {
      gpu.boundsMin = glm::min(gpu.boundsMin, v.position);
      gpu.boundsMax = glm::max(gpu.boundsMax, v.position);
    }
    gpu.centre = (gpu.boundsMin + gpu.boundsMax) * 0.5f;
    // Vertices at x 0 and 2 give centre 1 and radius 1.
    for (const MeshVertex& v : mesh.vertices)
      gpu.radius = std::max(gpu.radius, glm::length(v.position - gpu.centre));
  }
  return gpu;
}

void FreeMesh(GpuMesh& mesh) {
  glDeleteVertexArrays(1, &mesh.vao);
  glDeleteBuffers(1, &mesh.vbo);
  glDeleteBuffers(1, &mesh.ibo);
  mesh = {};
}

}  // namespace pw::gl
