// The files of remote configuration and installation identifiers: their
// directory "com.ostrand.tolva.remoteconfig" of the application-support
// directory, which only the owner may enter since "installation.json"
// holds tokens, and the dates of their JSON (seconds since 2001-01-01
// 00:00:00 UTC, written with "%f").
//
//   ErrorPtr error;
//   if (!TLVRemoteConfigStorage::createDirectory(&error)) { ... }
//   std::string text = TLVRemoteConfigStorage::formatDate(absl::Now());
#ifndef TOLVA_SDK_REMOTE_CONFIG_TLV_REMOTE_CONFIG_STORAGE_H_
#define TOLVA_SDK_REMOTE_CONFIG_TLV_REMOTE_CONFIG_STORAGE_H_

#include <functional>
#include <optional>
#include <string>

#include "absl/strings/string_view.h"
#include "nlohmann/json_fwd.hpp"
#include "absl/time/time.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

// The wall clock of stored dates and expiry times; tests pass their own.
using TLVClock = std::function<absl::Time()>;

inline constexpr char TLVRemoteConfigDirectoryName[] = "com.ostrand.tolva.remoteconfig";
// Domain of the errors of the JSON reader; the code is always 3840.
inline constexpr char TLVJSONErrorDomain[] = "com.ostrand.tolva.json";

class TLVRemoteConfigStorage {
 public:
  // <application support>/com.ostrand.tolva.remoteconfig
  static platform::foundation::Url directoryURL();
  // The directory / `file_name`.
  static platform::foundation::Url fileURL(absl::string_view file_name);

  // Creates the directory and its missing parents and leaves it with mode
  // 0700; an existing one is narrowed to 0700. False with a file-system
  // error otherwise.
  static bool createDirectory(platform::foundation::ErrorPtr* error);

  // The file's bytes, or none with an error of the file system.
  static std::optional<std::string> readFile(const platform::foundation::Url& url,
                                             platform::foundation::ErrorPtr* error);

  // Replaces the file atomically with an owner-only one; false with a
  // file-system error.
  static bool writeFile(const platform::foundation::Url& url, absl::string_view contents,
                        platform::foundation::ErrorPtr* error);

  // Seconds since 2001-01-01 00:00:00 UTC with six decimals ("%f").
  static std::string formatDate(absl::Time date);
  // The date of such text; like a decimal read of the leading number, text
  // that starts with none gives 2001-01-01, and "inf", "-inf" and numbers
  // beyond the range of absl::Time give the infinite future or past.
  static absl::Time parseDate(const std::string& text);

  // An error of TLVJSONErrorDomain describing why JSON text was refused.
  static platform::foundation::ErrorPtr jsonError(absl::string_view what);

  // Reads `data` as a JSON object into `out`. False when it is not valid
  // JSON (then `parse_error` holds the reader's error) or not an object
  // (then `parse_error` is left null).
  static bool parseJSONObject(absl::string_view data, nlohmann::json* out,
                              platform::foundation::ErrorPtr* parse_error);
};

#endif  // TOLVA_SDK_REMOTE_CONFIG_TLV_REMOTE_CONFIG_STORAGE_H_
