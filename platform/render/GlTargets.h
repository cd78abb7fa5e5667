#pragma once
// A multisampled offscreen target the size of a window's picture: the frame is drawn into it and resolved
// into the window's own framebuffer, so a window is smooth at its edges wherever GL offers multisampled
// renderbuffers, whatever the window system gives. Part of the GL backend: only its own .cpp files include
// this header (it brings in the GL header).
#include "platform/render/GlApi.h"

#include <glm/glm.hpp>

namespace pw::gl {

class MultisampleTarget {
 public:
  MultisampleTarget() = default;
  MultisampleTarget(const MultisampleTarget&) = delete;
  MultisampleTarget& operator=(const MultisampleTarget&) = delete;
  ~MultisampleTarget() { Free(); }

  // Buffers of this size with `samples` samples a pixel (clamped to what GL offers), made again when either
  // changes; false when GL offers no more than one, or the target is incomplete (then nothing is held).
  bool Ensure(glm::ivec2 size, int samples);
  GLuint Framebuffer() const { return _framebuffer; }
  int Samples() const { return _samples; }
  // Resolves the picture into `framebuffer` (0: the window's), of the same size.
  void ResolveInto(GLuint framebuffer) const;
  void Free();

 private:
  GLuint _framebuffer = 0;
  GLuint _color = 0;
  GLuint _depth = 0;
  glm::ivec2 _size{0, 0};
  int _samples = 0;
  int _asked = 0;
};

}  // namespace pw::gl
