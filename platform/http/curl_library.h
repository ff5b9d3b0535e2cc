// libcurl, loaded when the first transfer starts. A process that only
// translates with installed packages never needs it, and linking it would
// make every start load its ~30 shared objects (TLS, Kerberos, LDAP, ...).
//
//   absl::StatusOr<const CurlLibrary*> curl = CurlLibrary::Load();
//   if (!curl.ok()) return curl.status();
//   CURL* easy = (*curl)->easy_init();
#ifndef TOLVA_PLATFORM_HTTP_CURL_LIBRARY_H_
#define TOLVA_PLATFORM_HTTP_CURL_LIBRARY_H_

#include <curl/curl.h>

#include "absl/status/statusor.h"

namespace platform::http {

struct CurlLibrary {
  // Loads the library and runs its global initialisation once per process;
  // later calls give the same table (or the same error). Thread-safe.
  static absl::StatusOr<const CurlLibrary*> Load();

  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_strerror) multi_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  // The URL parser transfers use, for judging a URL as a transfer reads it.
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
};

}  // namespace platform::http

#endif  // TOLVA_PLATFORM_HTTP_CURL_LIBRARY_H_
