/*
 * Wraps file-system calls so that a failure comes back as false or none, with a platform error
 * stored through an optional out parameter. Most failures pass through PosixError, which keeps the
 * errno value as the code, and Store, which accepts a null out parameter. The larger operations
 * build on the smaller ones: replaceItemAtURL parks the old item in a directory from
 * makeScratchDirectoryIn, then relies on moveItemFromURL, which refuses an existing destination.
 * No state is kept between calls.
 */
#include "sdk/tlv_file_manager.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "platform/foundation/file_manager.h"
#include "sdk/tlv_errors.h"
#include "sdk/tlv_log.h"

using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::StringObject;
using platform::foundation::Url;

namespace {

namespace fs = std::filesystem;

constexpr char kBackupAttribute[] = "user.xdg.robots.backup";
constexpr char kExcludedValue[] = "false";

// The errno value comes in as an argument because later calls may change errno. The text reads,
// for example, "Could not list "/x": No such file or directory" with code ENOENT.
ErrorPtr PosixError(int error_number, const std::string& what) {
  return Error::Make(TLVPOSIXErrorDomain, error_number,
                     {{platform::foundation::kLocalizedDescriptionKey,
                       StringObject::Make(absl::StrCat(what, ": ", std::strerror(error_number)))}});
}

void Store(ErrorPtr made, ErrorPtr* error) {
  if (error != nullptr) *error = std::move(made);
}

}  // namespace

Url TLVFileManager::applicationSupportDirectoryURL() {
  return Url::FileUrl(platform::foundation::FileManager::Default().ApplicationSupportDirectory());
}

// stat follows symbolic links, so a link whose target is gone counts as unreachable. Any other
// stat failure, such as a denied path, also gives false.
bool TLVFileManager::isFileReachableAtURL(const Url& url) {
  struct stat st;
  return stat(url.path().c_str(), &st) == 0;
}

bool TLVFileManager::removeItemIfExistsAtURL(const Url& url, ErrorPtr* error) {
  const std::string path = url.path();
  std::error_code ec;
  fs::remove_all(path, ec);  // nothing there is no error
  if (!ec) return true;
  Store(PosixError(ec.value(), absl::StrCat("Could not remove \"", path, "\"")), error);
  return false;
}

bool TLVFileManager::removeEmptyDirectoryAtURL(const Url& url, ErrorPtr* error) {
  const std::string path = url.path();
  std::error_code ec;
  fs::directory_iterator listing(path, ec);
  if (ec) {
    Store(PosixError(ec.value(), absl::StrCat("Could not list \"", path, "\"")), error);
    return false;
  }
  // Checked ahead of rmdir to give a non-empty directory its own internal error. rmdir itself also
  // refuses a directory with entries, so one added after the listing is not lost.
  if (listing != fs::directory_iterator()) {
    tlv_saveInternalMLErrorWithDescription(
        absl::StrCat("Directory ", url.absolute_string(), " is not empty"), error);
    return false;
  }
  if (rmdir(path.c_str()) != 0) {
    Store(PosixError(errno, absl::StrCat("Could not remove \"", path, "\"")), error);
    return false;
  }
  return true;
}

bool TLVFileManager::moveItemFromURL(const Url& from, const Url& to, ErrorPtr* error) {
  const std::string from_path = from.path();
  const std::string to_path = to.path();
  std::error_code ec;
  fs::create_directories(fs::path(to_path).parent_path(), ec);
  if (ec) {
    Store(PosixError(ec.value(), absl::StrCat("Could not create the parent of \"", to_path, "\"")),
          error);
    return false;
  }
  // RENAME_NOREPLACE makes the kernel refuse an existing destination in the same step as the
  // rename, where a plain rename could silently replace a file.
  if (renameat2(AT_FDCWD, from_path.c_str(), AT_FDCWD, to_path.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  int failure = errno;
  if (failure == EINVAL) {
    // The file system cannot refuse to replace by itself.
    struct stat st;
    // lstat does not follow links, so even a dangling link at the destination counts as existing
    // and is kept.
    if (lstat(to_path.c_str(), &st) == 0) {
      failure = EEXIST;
    } else if (rename(from_path.c_str(), to_path.c_str()) == 0) {
      return true;
    } else {
      failure = errno;
    }
  }
  // A separate test rather than an else branch, so that an EXDEV from the plain rename above also
  // reaches the copy.
  if (failure == EXDEV) {
    // Another file system: copy, then remove the original.
    struct stat st;
    if (lstat(to_path.c_str(), &st) == 0) {
      failure = EEXIST;
    } else {
      fs::copy(from_path, to_path, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
               ec);
      if (!ec) fs::remove_all(from_path, ec);
      if (!ec) return true;
      failure = ec.value();
    }
  }
  Store(PosixError(failure, absl::StrCat("Could not move \"", from_path, "\" to \"", to_path, "\"")),
        error);
  return false;
}

bool TLVFileManager::addSkipBackupAttributeToDirectoryAtURL(const Url& url, ErrorPtr* error) {
  const std::string path = url.path();
  char value[16];
  ssize_t n = getxattr(path.c_str(), kBackupAttribute, value, sizeof(value));
  // The attribute value has no terminating NUL, so the string is built from the returned length.
  // ENODATA below means the attribute is not set yet, which leads on to the write.
  if (n >= 0 && std::string(value, n) == kExcludedValue) return true;
  if (n < 0 && errno != ENODATA) {
    Store(PosixError(errno, absl::StrCat("Could not read the backup attribute of \"", path, "\"")),
          error);
    return false;
  }
  // The size leaves out the literal's NUL, so 5 bytes are stored and match the comparison above on
  // the next call. Flags of 0 create the attribute or replace another value.
  if (setxattr(path.c_str(), kBackupAttribute, kExcludedValue, sizeof(kExcludedValue) - 1, 0) !=
      0) {
    Store(PosixError(errno, absl::StrCat("Could not exclude \"", path, "\" from backups")), error);
    return false;
  }
  return true;
}

std::optional<uint64_t> TLVFileManager::freeSpaceSizeForDirectoryAtPath(const std::string& path,
                                                                        ErrorPtr* error) {
  struct statvfs fs_info;
  if (statvfs(path.c_str(), &fs_info) != 0) {
    std::string description = std::strerror(errno);
    if (description.empty()) description = "Error retrieving the file system free size attribute.";
    tlv_saveMLError(static_cast<int64_t>(absl::StatusCode::kUnknown), description, error);
    return std::nullopt;
  }
  // The space an unprivileged process may use.
  return static_cast<uint64_t>(fs_info.f_bavail) * fs_info.f_frsize;
}

// Links are followed, so the size is the target's. An empty file gives 0, which callers must keep
// apart from -1; a directory gives -1 without a warning.
int64_t TLVFileManager::fileSizeAtURL(const Url& url) {
  struct stat st;
  if (stat(url.path().c_str(), &st) != 0) {
    ErrorPtr error = PosixError(errno, absl::StrCat("Could not read \"", url.path(), "\""));
    TLVLog(TLVLogLevelWarning, 16000, "Failed to get file size at URL: %s, error: %s",
           url.absolute_string(), error->Description());
    return -1;
  }
  // Only regular files have a size to report.
  if (!S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::optional<std::string> TLVFileManager::makeScratchDirectoryIn(const std::string& directory,
                                                                  const std::string& name,
                                                                  ErrorPtr* error) {
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec) {
    Store(PosixError(ec.value(), absl::StrCat("Could not create \"", directory, "\"")), error);
    return std::nullopt;
  }
  std::string pattern = absl::StrCat(directory, "/.", name, ".XXXXXX");
  // mkdtemp overwrites the six X characters in place, so the pattern then holds the real path. For
  // the name "modelV0.old" the last component becomes something like ".modelV0.old.a1B2c3", open
  // to its owner only.
  if (mkdtemp(pattern.data()) == nullptr) {
    Store(PosixError(errno, absl::StrCat("Could not create a directory in \"", directory, "\"")),
          error);
    return std::nullopt;
  }
  return pattern;
}

bool TLVFileManager::replaceItemAtURL(const Url& target, const Url& replacement, ErrorPtr* error) {
  const fs::path target_path = target.path();
  std::error_code ec;
  std::optional<std::string> holder;
  std::string parked;
  // symlink_status looks at the link itself, so a dangling link is parked too. When nothing is
  // there, holder stays empty and the call is a plain move.
  if (fs::exists(fs::symlink_status(target_path, ec))) {
    holder = makeScratchDirectoryIn(target_path.parent_path().string(),
                                    absl::StrCat(target_path.filename().string(), ".old"), error);
    if (!holder.has_value()) return false;
    parked = *holder + "/item";
    if (rename(target_path.c_str(), parked.c_str()) != 0) {
      Store(PosixError(errno, absl::StrCat("Could not move aside \"", target_path.string(), "\"")),
            error);
      fs::remove_all(*holder, ec);
      return false;
    }
  }
  const bool moved = moveItemFromURL(replacement, target, error);
  // The rename back runs only when the move failed and something was parked. The early return
  // skips the clean-up below, which would delete the parked copy; the caller still gets the move's
  // error.
  if (!moved && holder.has_value() && rename(parked.c_str(), target_path.c_str()) != 0) {
    // Keep the parked copy rather than lose the only one.
    TLVLog(TLVLogLevelError, 16001, "Could not restore %s; its previous content is at %s",
           target_path.string(), parked);
    return false;
  }
  // After a successful move this deletes the old item; after a restore the holder is already
  // empty. A failure here is ignored and does not change the result.
  if (holder.has_value()) fs::remove_all(*holder, ec);
  return moved;
}
