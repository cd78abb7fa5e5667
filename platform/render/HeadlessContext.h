#pragma once
// A GL context with no window and no X server: EGL on Mesa's surfaceless platform, with no config and no
// surface. What it draws goes into framebuffer objects (see Renderer).
#include <memory>
#include <string>

#include "platform/core/Result.h"
#include "platform/render/GlRenderer.h"

namespace pw {

class HeadlessContext {
 public:
  // Es300 makes an OpenGL ES 3.0 context, Core330 a desktop OpenGL 3.3 core one; it is current on return.
  static Result<std::unique_ptr<HeadlessContext>> Create(GlDialect dialect = GlDialect::Es300);
  ~HeadlessContext();
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  Result<void> MakeCurrent();
  GlDialect Dialect() const;
  const std::string& Description() const;  // the GL version and renderer strings

 private:
  struct Impl;
  explicit HeadlessContext(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace pw
