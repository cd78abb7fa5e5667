#include "platform/media/LibSndfile.h"

#include <dlfcn.h>

#include <string>

namespace pw {

namespace {

template <typename F>
void Bind(void* library, const char* symbol, F& entry, std::string& missing) {
  entry = reinterpret_cast<F>(::dlsym(library, symbol));
  if (entry == nullptr && missing.empty()) missing = symbol;
}

}  // namespace

Result<SndfileApi> LoadSndfileFrom(const char* soname) {
  using R = Result<SndfileApi>;
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    return R::Fail(std::string("cannot load libsndfile (") + soname + "), needed for FLAC and encoding: " +
                   (why != nullptr ? why : "unknown error"));
  }
  SndfileApi api{};
  std::string missing;
  Bind(library, "sf_open_virtual", api.open_virtual, missing);
  Bind(library, "sf_close", api.close, missing);
  Bind(library, "sf_strerror", api.strerror, missing);
  Bind(library, "sf_error", api.error, missing);
  Bind(library, "sf_format_check", api.format_check, missing);
  Bind(library, "sf_command", api.command, missing);
  Bind(library, "sf_readf_float", api.readf_float, missing);
  Bind(library, "sf_writef_float", api.writef_float, missing);
  if (!missing.empty()) {
    ::dlclose(library);
    return R::Fail(std::string("cannot use libsndfile (") + soname + "): it has no " + missing);
  }
  // Kept loaded for the rest of the process.
  return api;
}

Result<const SndfileApi*> LoadSndfile() {
  static const Result<SndfileApi> loaded = LoadSndfileFrom(kSndfileLibrary);
  if (!loaded) return Result<const SndfileApi*>::Fail(loaded.error());
  return &loaded.value();
}

}  // namespace pw
