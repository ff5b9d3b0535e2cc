/*
 * Keeps the private directory of remote configuration, reads and replaces files in it, and
 * converts the dates and JSON text they hold. A caller makes the directory with createDirectory,
 * then hands a URL from fileURL to readFile or writeFile. Failures come back through the caller's
 * ErrorPtr beside a false or empty result, and no state is held between calls.
 */
#include "sdk/remote_config/tlv_remote_config_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "platform/foundation/file_manager.h"
#include "sdk/files/tlv_file_manager.h"
#include "nlohmann/json.hpp"

using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::FileManager;
using platform::foundation::StoreError;
using platform::foundation::StringObject;
using platform::foundation::Url;

namespace {

// 2001-01-01 00:00:00 UTC.
const absl::Time kReferenceDate = absl::FromUnixSeconds(978307200);
// mkdir reduces this mode by the umask and leaves an existing directory as it is, so
// createDirectory sets it once more with fchmod.
constexpr mode_t kPrivateDirectoryMode = 0700;

ErrorPtr PosixError(int error_number, const std::string& what) {
  return Error::Make(TLVPOSIXErrorDomain, error_number,
                     {{platform::foundation::kLocalizedDescriptionKey,
                       StringObject::Make(absl::StrCat(what, ": ", std::strerror(error_number)))}});
}

ErrorPtr StatusError(const absl::Status& status) {
  return Error::Make(TLVPOSIXErrorDomain, static_cast<int64_t>(status.code()),
                     {{platform::foundation::kLocalizedDescriptionKey,
                       StringObject::Make(std::string(status.message()))}});
}

}  // namespace

Url TLVRemoteConfigStorage::directoryURL() {
  return Url::FileUrl(absl::StrCat(FileManager::Default().ApplicationSupportDirectory(), "/",
                                   TLVRemoteConfigDirectoryName));
}

Url TLVRemoteConfigStorage::fileURL(absl::string_view file_name) {
  return Url::FileUrl(absl::StrCat(directoryURL().path(), "/", file_name));
}

bool TLVRemoteConfigStorage::createDirectory(ErrorPtr* error) {
  const std::string path = directoryURL().path();
  const FileManager& files = FileManager::Default();
  // The path up to its last "/", which is the application-support directory. The file manager
  // makes that one; the last directory is left to mkdir below, which gives it its mode from the
  // start.
  const std::string parent = path.substr(0, path.rfind('/'));
  if (absl::Status status = files.CreateDirectory(parent); !status.ok()) {
    StoreError(StatusError(status), error);
    return false;
  }
  if (mkdir(path.c_str(), kPrivateDirectoryMode) != 0 && errno != EEXIST) {
    StoreError(PosixError(errno, absl::StrCat("Could not create \"", path, "\"")), error);
    return false;
  }
  // An existing directory (perhaps made with a wider mode) is narrowed; one
  // that is not a directory, or not ours, fails here.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // The mode is changed through the descriptor, so it applies to the very directory that open
  // accepted, whatever the path names by then. When open fails, fchmod is not called and errno is
  // still the one from open.
  if (fd < 0 || fchmod(fd, kPrivateDirectoryMode) != 0) {
    StoreError(PosixError(errno, absl::StrCat("Could not make \"", path, "\" private")), error);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}

std::optional<std::string> TLVRemoteConfigStorage::readFile(const Url& url, ErrorPtr* error) {
  const std::string path = url.path();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    StoreError(PosixError(errno, absl::StrCat("Could not open \"", path, "\"")), error);
    return std::nullopt;
  }
  std::string contents;
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    // A signal that arrived before any byte was read is no failure; the read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      StoreError(PosixError(errno, absl::StrCat("Could not read \"", path, "\"")), error);
      close(fd);
      return std::nullopt;
    }
    // Zero bytes mean the end of the file, so an empty file gives "" and not nullopt.
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return contents;
}

bool TLVRemoteConfigStorage::writeFile(const Url& url, absl::string_view contents,
                                       ErrorPtr* error) {
  absl::Status status = FileManager::WriteFileAtomically(url.path(), contents);
  if (status.ok()) return true;
  StoreError(StatusError(status), error);
  return false;
}

std::string TLVRemoteConfigStorage::formatDate(absl::Time date) {
  // For example, Unix time 1700000000 less 978307200 is written as "721692800.000000".
  return absl::StrFormat("%f", absl::ToDoubleSeconds(date - kReferenceDate));
}

absl::Time TLVRemoteConfigStorage::parseDate(const std::string& text) {
  // strtod gives 0 when the text starts with no number, and it reads "inf", "-inf" and "nan" as
  // well.
  double seconds = std::strtod(text.c_str(), nullptr);
  if (std::isnan(seconds)) seconds = 0;
  // Dates beyond absl::Time's range are the infinite ones, which formatDate
  // writes as "inf" and "-inf": those must read back as themselves.
  return kReferenceDate + absl::Seconds(seconds);
}

bool TLVRemoteConfigStorage::parseJSONObject(absl::string_view data, nlohmann::json* out,
                                             ErrorPtr* parse_error) {
  // The parser reports bad text by throwing before `*out` is assigned, so `*out` then keeps its
  // former value.
  try {
    *out = nlohmann::json::parse(data);
  } catch (const nlohmann::json::exception& e) {
    *parse_error = jsonError(e.what());
    return false;
  }
  // Valid JSON of another kind, such as "[]", is left in `out` although the result is false.
  return out->is_object();
}

ErrorPtr TLVRemoteConfigStorage::jsonError(absl::string_view what) {
  return Error::Make(TLVJSONErrorDomain, 3840,
                     {{platform::foundation::kLocalizedDescriptionKey,
                       StringObject::Make(absl::StrCat("The data is not valid JSON: ", what))}});
}
