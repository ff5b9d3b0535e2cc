/*
 * Opens libcurl at run time and fills a table of function pointers from it. Load runs LoadOnce on
 * its first call and keeps the outcome, good or bad, for the rest of the process. The table is
 * handed out only when every function was found and the global initialisation succeeded, so
 * callers need not test single pointers.
 */
#include "platform/http/curl_library.h"

#include <dlfcn.h>

#include <string>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"

namespace platform::http {
namespace {

// The soname of libcurl's current ABI, which the headers we compile against
// describe.
constexpr char kSoname[] = "libcurl.so.4";

// F is deduced from the table's field, whose type comes from curl's own header, so the cast
// follows the declared signature. `missing` keeps the first name not found, for the error message.
template <typename F>
bool Bind(void* handle, const char* name, F* out, std::string* missing) {
  *out = reinterpret_cast<F>(dlsym(handle, name));
  if (*out == nullptr && missing->empty()) *missing = name;
  return *out != nullptr;
}

absl::StatusOr<const CurlLibrary*> LoadOnce() {
  // Never closed: transfers and their threads may use it until the end.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return absl::UnavailableError(
        absl::StrCat("HTTP transfers need ", kSoname, ", which could not be loaded: ",
                     why != nullptr ? why : "unknown error"));
  }
  static CurlLibrary table;
  std::string missing;
  Bind(handle, "curl_easy_init", &table.easy_init, &missing);
  Bind(handle, "curl_easy_cleanup", &table.easy_cleanup, &missing);
  Bind(handle, "curl_easy_setopt", &table.easy_setopt, &missing);
  Bind(handle, "curl_easy_getinfo", &table.easy_getinfo, &missing);
  Bind(handle, "curl_easy_strerror", &table.easy_strerror, &missing);
  Bind(handle, "curl_multi_init", &table.multi_init, &missing);
  Bind(handle, "curl_multi_cleanup", &table.multi_cleanup, &missing);
  Bind(handle, "curl_multi_add_handle", &table.multi_add_handle, &missing);
  Bind(handle, "curl_multi_remove_handle", &table.multi_remove_handle, &missing);
  Bind(handle, "curl_multi_perform", &table.multi_perform, &missing);
  Bind(handle, "curl_multi_poll", &table.multi_poll, &missing);
  Bind(handle, "curl_multi_wakeup", &table.multi_wakeup, &missing);
  Bind(handle, "curl_multi_info_read", &table.multi_info_read, &missing);
  Bind(handle, "curl_multi_strerror", &table.multi_strerror, &missing);
  Bind(handle, "curl_slist_append", &table.slist_append, &missing);
  Bind(handle, "curl_slist_free_all", &table.slist_free_all, &missing);
  Bind(handle, "curl_url", &table.url, &missing);
  Bind(handle, "curl_url_cleanup", &table.url_cleanup, &missing);
  Bind(handle, "curl_url_set", &table.url_set, &missing);
  Bind(handle, "curl_url_get", &table.url_get, &missing);
  Bind(handle, "curl_url_strerror", &table.url_strerror, &missing);
  Bind(handle, "curl_free", &table.free, &missing);
  // Kept out of the table because it is called just once, below, after the check that nothing is
  // missing; before it the pointer could be null.
  decltype(&::curl_global_init) global_init = nullptr;
  Bind(handle, "curl_global_init", &global_init, &missing);
  if (!missing.empty()) {
    return absl::UnavailableError(
        absl::StrCat(kSoname, " lacks ", missing, "; libcurl 7.85 or later is needed"));
  }
  if (CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return absl::UnavailableError(
        absl::StrCat("libcurl's initialisation failed: ", table.easy_strerror(rc)));
  }
  return &table;
}

}  // namespace

absl::StatusOr<const CurlLibrary*> CurlLibrary::Load() {
  // Initialising a function's static is thread-safe, so concurrent first callers wait for one
  // load. The object is never deleted and stays valid for threads still running at exit. A failed
  // load is not tried again.
  static const absl::StatusOr<const CurlLibrary*>* loaded =
      new absl::StatusOr<const CurlLibrary*>(LoadOnce());
  return *loaded;
}

}  // namespace platform::http
