#pragma once
// A shared library loaded on first use: opened by its soname, its entry points taken one by one, so that a
// program that never needs it never maps it. Callers keep the library loaded for the rest of the process.
#include <dlfcn.h>

#include <string>

namespace pw {

// Opens the library (RTLD_NOW | RTLD_LOCAL); on failure returns null and puts the loader's reason in `why`.
inline void* OpenSharedLibrary(const char* soname, std::string& why) {
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = ::dlerror();
    why = reason != nullptr ? reason : "unknown error";
  }
  return library;
}

// Takes the entry point `symbol` into `entry`; the first symbol the library lacks is kept in `missing`.
template <typename F>
void BindSymbol(void* library, const char* symbol, F& entry, std::string& missing) {
  entry = reinterpret_cast<F>(::dlsym(library, symbol));
  if (entry == nullptr && missing.empty()) missing = symbol;
}

}  // namespace pw
