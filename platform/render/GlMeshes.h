#pragma once
// The drawing core's meshes on the GPU: a vertex array with its vertex and index buffers, uploaded from
// MeshData (position, normal, uv at attribute locations 0, 1, 2) and freed. Part of the GL backend: only its
// own .cpp files include this header (it brings in the GL header).
#include "platform/render/GlApi.h"

#include <glm/glm.hpp>

#include "platform/render/MeshData.h"

namespace pw::gl {

struct GpuMesh {
  GLuint vao = 0;
  GLuint vbo = 0;
  GLuint ibo = 0;
  GLsizei indexCount = 0;
  // The vertices' bounds in the mesh's own frame (what the shadows' fit to their casters reads), and a sphere
  // around every vertex (what the frame's view is tested against).
  glm::vec3 boundsMin{0.0f};
  glm::vec3 boundsMax{0.0f};
  glm::vec3 centre{0.0f};
  float radius = 0.0f;
};

GpuMesh UploadMesh(const MeshData& mesh);
// Deletes the mesh's GL objects and empties it.
void FreeMesh(GpuMesh& mesh);

}  // namespace pw::gl
