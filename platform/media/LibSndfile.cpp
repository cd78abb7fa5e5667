/*
 * Opens libsndfile at run time and fills a table of function pointers through which callers reach
 * it. LoadSndfileFrom does the work for a given name. LoadSndfile keeps the outcome of one such
 * call and lends out a pointer to the table.
 */
#include "platform/media/LibSndfile.h"

#include <dlfcn.h>

#include <string>

#include "platform/core/SharedLibrary.h"

namespace pw {

Result<SndfileApi> LoadSndfileFrom(const char* soname) {
  using R = Result<SndfileApi>;
  std::string why;
  void* library = OpenSharedLibrary(soname, why);
  if (library == nullptr)
    return R::Fail(std::string("cannot load libsndfile (") + soname +
                   "), needed for FLAC and encoding: " + why);
  SndfileApi api{};
  std::string missing;
  BindSymbol(library, "sf_open_virtual", api.open_virtual, missing);
  BindSymbol(library, "sf_close", api.close, missing);
  BindSymbol(library, "sf_strerror", api.strerror, missing);
  BindSymbol(library, "sf_error", api.error, missing);
  BindSymbol(library, "sf_format_check", api.format_check, missing);
  BindSymbol(library, "sf_command", api.command, missing);
  BindSymbol(library, "sf_readf_float", api.readf_float, missing);
  BindSymbol(library, "sf_writef_float", api.writef_float, missing);
  // Tested once after the last bind, so a table with a gap never reaches a caller and the library
  // can be closed.
  if (!missing.empty()) {
    ::dlclose(library);
    return R::Fail(std::string("cannot use libsndfile (") + soname + "): it has no " + missing);
  }
  // Kept loaded for the rest of the process.
  return api;
}

Result<const SndfileApi*> LoadSndfile() {
  // A static local is initialised once, even when several threads make the first call together.
  static const Result<SndfileApi> loaded = LoadSndfileFrom(kSndfileLibrary);
  if (!loaded) return Result<const SndfileApi*>::Fail(loaded.error());
  return &loaded.value();
}

}  // namespace pw
