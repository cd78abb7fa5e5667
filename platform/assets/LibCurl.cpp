/*
 * Binds libcurl's functions at run time into a table of pointers, so nothing here links against
 * the library. LoadCurlFrom opens a named shared object and either returns the full table or fails
 * with a text naming that object. LoadCurl calls it with the default name, runs curl's global
 * initialisation and shares the one result across the process. LoadCurlFrom alone leaves
 * curl_global_init uncalled.
 */
#include "platform/assets/LibCurl.h"

#include <dlfcn.h>

#include <string>

#include "platform/core/SharedLibrary.h"

namespace pw {

Result<CurlApi> LoadCurlFrom(const char* soname) {
  using R = Result<CurlApi>;
  std::string why;
  void* library = OpenSharedLibrary(soname, why);
  if (library == nullptr)
    return R::Fail(std::string("cannot load libcurl (") + soname +
                   "), needed for HTTP content roots: " + why);
  CurlApi api{};
  // Shared by the bindings below and tested once after the last, so a table with gaps is not
  // handed out.
  std::string missing;
  BindSymbol(library, "curl_global_init", api.global_init, missing);
  BindSymbol(library, "curl_easy_strerror", api.easy_strerror, missing);
  BindSymbol(library, "curl_easy_init", api.easy_init, missing);
  BindSymbol(library, "curl_easy_setopt", api.easy_setopt, missing);
  BindSymbol(library, "curl_easy_getinfo", api.easy_getinfo, missing);
  BindSymbol(library, "curl_easy_perform", api.easy_perform, missing);
  BindSymbol(library, "curl_easy_cleanup", api.easy_cleanup, missing);
  BindSymbol(library, "curl_slist_append", api.slist_append, missing);
  BindSymbol(library, "curl_slist_free_all", api.slist_free_all, missing);
  BindSymbol(library, "curl_multi_init", api.multi_init, missing);
  BindSymbol(library, "curl_multi_setopt", api.multi_setopt, missing);
  BindSymbol(library, "curl_multi_add_handle", api.multi_add_handle, missing);
  BindSymbol(library, "curl_multi_remove_handle", api.multi_remove_handle, missing);
  BindSymbol(library, "curl_multi_perform", api.multi_perform, missing);
  BindSymbol(library, "curl_multi_info_read", api.multi_info_read, missing);
  BindSymbol(library, "curl_multi_poll", api.multi_poll, missing);
  BindSymbol(library, "curl_multi_wakeup", api.multi_wakeup, missing);
  BindSymbol(library, "curl_multi_cleanup", api.multi_cleanup, missing);
  BindSymbol(library, "curl_url", api.url, missing);
  BindSymbol(library, "curl_url_set", api.url_set, missing);
  BindSymbol(library, "curl_url_get", api.url_get, missing);
  BindSymbol(library, "curl_url_cleanup", api.url_cleanup, missing);
  BindSymbol(library, "curl_free", api.free_text, missing);
  if (!missing.empty()) {
    ::dlclose(library);
    return R::Fail(std::string("cannot use libcurl (") + soname + "): it has no " + missing);
  }
  // Kept loaded for the rest of the process: handles and callbacks may outlive any one caller.
  return api;
}

Result<const CurlApi*> LoadCurl() {
  // A function-local static is initialised once even when several threads arrive together; the
  // others wait for it. That gives curl_global_init its single call, and after a failure later
  // callers get the stored error without a new attempt.
  static const Result<CurlApi> loaded = [] {
    Result<CurlApi> api = LoadCurlFrom(kCurlLibrary);
    if (api) api.value().global_init(CURL_GLOBAL_DEFAULT);
    return api;
  }();
  if (!loaded) return Result<const CurlApi*>::Fail(loaded.error());
  // Points into the static, so callers may keep it and must not free it.
  return &loaded.value();
}

}  // namespace pw
