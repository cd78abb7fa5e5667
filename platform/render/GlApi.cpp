// The loader of the GL entry points (not built for the browser, where they are the platform's own).
#include "platform/render/GlApi.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace pw::gl {

#define PW_GL_DEFINE(type, name) type name = nullptr;
PW_GL_FUNCTIONS(PW_GL_DEFINE)
PW_EGL_FUNCTIONS(PW_GL_DEFINE)
#undef PW_GL_DEFINE

namespace {

constexpr const char* kEglLibrary = "libEGL.so.1";
constexpr const char* kGlesLibrary = "libGLESv2.so.2";

// The first missing entry point of library, or an empty text when all were found.
std::string Resolve(void* library, const char* libraryName) {
  std::string missing;
  auto find = [&](auto& entry, const char* name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(library, name));
    if (entry == nullptr && missing.empty()) missing = std::string(libraryName) + " has no " + name;
  };
#define PW_GL_FIND(type, name) find(name, #name);
  if (libraryName == kEglLibrary) {
    PW_EGL_FUNCTIONS(PW_GL_FIND)
  } else {
    PW_GL_FUNCTIONS(PW_GL_FIND)
  }
#undef PW_GL_FIND
  return missing;
}

}  // namespace

Result<void> LoadGl() {
  // Both libraries stay loaded for the rest of the process: contexts and the driver live in them.
  static const std::string failure = [] {
    for (const char* name : {kEglLibrary, kGlesLibrary}) {
      void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) return std::string("GL: ") + name + " cannot be loaded: " + dlerror();
      if (std::string missing = Resolve(library, name); !missing.empty()) return "GL: " + missing;
    }
    return std::string();
  }();
  if (!failure.empty()) return Result<void>::Fail(failure);
  return {};
}

}  // namespace pw::gl
