#pragma once
// libcurl, loaded on first use: only a remote content root needs HTTP, so a program that reads local roots
// never maps libcurl nor its TLS, Kerberos and LDAP libraries. The table holds the entry points the HTTP
// transfer code calls.
#include <curl/curl.h>

#include "platform/core/Result.h"

namespace pw {

struct CurlApi {
  CURLcode (*global_init)(long flags);
  const char* (*easy_strerror)(CURLcode code);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
  CURLcode (*easy_perform)(CURL* curl);
  void (*easy_cleanup)(CURL* curl);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
  CURLM* (*multi_init)();
  CURLMcode (*multi_setopt)(CURLM* multi, CURLMoption option, ...);
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd* extra, unsigned count, int timeoutMs, int* ready);
  CURLMcode (*multi_wakeup)(CURLM* multi);
  CURLMcode (*multi_cleanup)(CURLM* multi);
  CURLU* (*url)();
  CURLUcode (*url_set)(CURLU* url, CURLUPart part, const char* text, unsigned flags);
  CURLUcode (*url_get)(const CURLU* url, CURLUPart part, char** text, unsigned flags);
  void (*url_cleanup)(CURLU* url);
  void (*free_text)(void* p);
};

// The shared object loaded, by its versioned name.
inline constexpr const char* kCurlLibrary = "libcurl.so.4";

// Loads libcurl (once, from any thread; curl_global_init runs with it) and returns its entry points, or an
// error naming the library and why it could not be loaded. A failure is remembered.
Result<const CurlApi*> LoadCurl();

// The same from the named shared object, loaded afresh each call (for tests of a missing library).
Result<CurlApi> LoadCurlFrom(const char* soname);

}  // namespace pw
