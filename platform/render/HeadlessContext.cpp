/*
 * Opens a GL context with no window or surface, so that drawing can only go into framebuffers the
 * caller makes. Create gets the display, checks its extensions, then makes the context for the
 * asked dialect and leaves it current on the calling thread. Each failed step returns an error,
 * and Impl's destructor releases whatever was made by then. MakeCurrent brings the context back
 * after another has taken the thread.
 */
#include "platform/render/HeadlessContext.h"

#include <cstdio>

#include "platform/render/GlApi.h"

namespace pw {

using namespace gl;

namespace {

// Call it straight after the failing step: eglGetError reports the thread's latest EGL call and
// resets the code as it is read. A bad match, for instance, ends in "(EGL error 0x3009)".
std::string EglError(const char* step) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string("headless GL: ") + step + " failed (EGL error " + code + ")";
}

}  // namespace

struct HeadlessContext::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GlDialect dialect = GlDialect::Es300;
  std::string description;

  ~Impl() {
    // Still unset when Create failed before the display was initialised, so there is nothing to
    // release.
    if (display == EGL_NO_DISPLAY) return;
    if (context != EGL_NO_CONTEXT) {
      // EGL puts off destroying a context for as long as it is current on a thread, so it is
      // unbound first.
      if (eglGetCurrentContext() == context)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display, context);
    }
    // The display is never terminated. EGL hands out one display per platform, shared by every context in
    // the process, so terminating it would pull it from under the others; and Mesa's teardown unloads the
    // driver while leaking its allocations. Kept initialised, the next renderer reuses it.
  }
};

HeadlessContext::HeadlessContext(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
HeadlessContext::~HeadlessContext() = default;

Result<std::unique_ptr<HeadlessContext>> HeadlessContext::Create(GlDialect dialect) {
  using R = Result<std::unique_ptr<HeadlessContext>>;
  if (auto loaded = LoadGl(); !loaded) return R::Fail("headless " + loaded.error());
  auto impl = std::make_unique<Impl>();
  impl->dialect = dialect;
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return R::Fail(EglError("eglGetPlatformDisplay(surfaceless)"));
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(display, &major, &minor) != EGL_TRUE) return R::Fail(EglError("eglInitialize"));
  // Stored only once initialised, since the destructor takes a set display as one it may make EGL
  // calls on.
  impl->display = display;

  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  // A null answer becomes an empty list, so the loop below fails on the first name instead of
  // reading null.
  const std::string list = extensions != nullptr ? extensions : "";
  // The first allows eglMakeCurrent with EGL_NO_SURFACE, the second eglCreateContext with
  // EGL_NO_CONFIG_KHR; both are used below.
  for (const char* needed : {"EGL_KHR_surfaceless_context", "EGL_KHR_no_config_context"}) {
    if (list.find(needed) == std::string::npos) {
      return R::Fail(std::string("headless GL: the EGL display lacks ") + needed);
    }
  }

  const bool desktop = dialect == GlDialect::Core330;
  // Must precede eglCreateContext, which creates a context for whichever API the thread has bound.
  if (eglBindAPI(desktop ? EGL_OPENGL_API : EGL_OPENGL_ES_API) != EGL_TRUE)
    return R::Fail(EglError("eglBindAPI"));
  const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  const EGLint coreAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                   3,
                                   EGL_CONTEXT_MINOR_VERSION,
                                   3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                   EGL_NONE};
  impl->context =
      eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, desktop ? coreAttributes : esAttributes);
  if (impl->context == EGL_NO_CONTEXT) return R::Fail(EglError("eglCreateContext"));
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl->context) != EGL_TRUE) {
    return R::Fail(EglError("eglMakeCurrent"));
  }
  // glGetString needs a current context, hence its place after eglMakeCurrent; a null answer reads
  // as "?".
  auto text = [](GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return std::string(s != nullptr ? s : "?");
  };
  impl->description = text(GL_VERSION) + " (" + text(GL_RENDERER) + ")";
  return std::unique_ptr<HeadlessContext>(new HeadlessContext(std::move(impl)));
}

Result<void> HeadlessContext::MakeCurrent() {
  // The bound API is per thread and decides what eglGetCurrentContext reports: a desktop and an ES
  // context may take turns on one thread.
  eglBindAPI(_impl->dialect == GlDialect::Core330 ? EGL_OPENGL_API : EGL_OPENGL_ES_API);
  if (eglGetCurrentContext() == _impl->context) return {};
  if (eglMakeCurrent(_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, _impl->context) != EGL_TRUE) {
    return Result<void>::Fail(EglError("eglMakeCurrent"));
  }
  return {};
}

GlDialect HeadlessContext::Dialect() const {
  return _impl->dialect;
}
const std::string& HeadlessContext::Description() const {
  return _impl->description;
}

}  // namespace pw
