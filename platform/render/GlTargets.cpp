/*
 * Holds one multisampled colour and depth framebuffer, remade only when the size or the requested
 * sample count changes; once Ensure succeeds, the caller binds Framebuffer(), draws, then calls
 * ResolveInto.
 */
#include "platform/render/GlTargets.h"

#include <algorithm>

namespace pw::gl {

bool MultisampleTarget::Ensure(glm::ivec2 size, int samples) {
  if (_framebuffer != 0 && size == _size && samples == _asked) return true;
  // Without this a refused request would allocate and fail again on every call.
  if (_asked == samples && size == _size && _framebuffer == 0) return false;  // refused before
  Free();
  // Kept as requested, not as clamped: asking 8 where GL offers 4 stores 8 here and 4 in _samples,
  // so the next request for 8 still matches.
  _asked = samples;
  _size = size;
  GLint most = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &most);
  const int wanted = std::min(samples, static_cast<int>(most));
  if (wanted <= 1 || size.x <= 0 || size.y <= 0) return false;
  glGenRenderbuffers(1, &_color);
  glBindRenderbuffer(GL_RENDERBUFFER, _color);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, wanted, GL_RGBA8, size.x, size.y);
  glGenRenderbuffers(1, &_depth);
  glBindRenderbuffer(GL_RENDERBUFFER, _depth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, wanted, GL_DEPTH_COMPONENT24, size.x, size.y);
  glGenFramebuffers(1, &_framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    Free();
    // Free has just cleared the request; restoring it lets the next identical call return early.
    _asked = samples;
    _size = size;
    return false;
  }
  _samples = wanted;
  return true;
}

void MultisampleTarget::ResolveInto(GLuint framebuffer) const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  // Only colour is resolved; the depth samples stay behind.
  glBlitFramebuffer(0, 0, _size.x, _size.y, 0, 0, _size.x, _size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void MultisampleTarget::Free() {
  if (_framebuffer != 0) glDeleteFramebuffers(1, &_framebuffer);
  for (GLuint* buffer : {&_color, &_depth})
    if (*buffer != 0) glDeleteRenderbuffers(1, buffer);
  // Zeroed names make a second Free, such as the destructor's, harmless.
  _framebuffer = _color = _depth = 0;
  _samples = 0;
  _asked = 0;
  _size = {0, 0};
}

}  // namespace pw::gl
