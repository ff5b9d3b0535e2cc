// The SDK's file helpers over the platform's file system, reporting failures
// as platform errors through an out parameter.
//
//   ErrorPtr error;
//   if (!TLVFileManager::moveItemFromURL(from, to, &error)) { ... error ... }
//   int64_t size = TLVFileManager::fileSizeAtURL(url);  // -1 when unknown
#ifndef TOLVA_SDK_TLV_FILE_MANAGER_H_
#define TOLVA_SDK_TLV_FILE_MANAGER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

// Domain of the file system's errors; the code is the errno value.
inline constexpr char TLVPOSIXErrorDomain[] = "posix";

class TLVFileManager {
 public:
  // The application-support directory (not created here).
  static platform::foundation::Url applicationSupportDirectoryURL();

  // Whether something exists at the URL.
  static bool isFileReachableAtURL(const platform::foundation::Url& url);

  // True when the item was removed or did not exist; false with the error
  // otherwise.
  static bool removeItemIfExistsAtURL(const platform::foundation::Url& url,
                                      platform::foundation::ErrorPtr* error = nullptr);

  // Removes the directory only when it is empty; a non-empty one gives an
  // internal error "Directory <url> is not empty".
  static bool removeEmptyDirectoryAtURL(const platform::foundation::Url& url,
                                        platform::foundation::ErrorPtr* error);

  // Creates the destination's missing parent directories, then moves. An
  // existing destination makes the move fail.
  static bool moveItemFromURL(const platform::foundation::Url& from,
                              const platform::foundation::Url& to,
                              platform::foundation::ErrorPtr* error);

  // Puts `replacement` where `target` is, never leaving the target missing
  // or half replaced: the old item is moved aside into a new directory
  // beside the target, the replacement renamed into place, and only then
  // the old item removed; a failed rename brings the old item back. Both
  // must lie on one file system.
  static bool replaceItemAtURL(const platform::foundation::Url& target,
                               const platform::foundation::Url& replacement,
                               platform::foundation::ErrorPtr* error);

  // A new private directory "<directory>/.<name>.<random>" (the directory
  // is created when missing), for staging work beside `directory`'s items.
  static std::optional<std::string> makeScratchDirectoryIn(const std::string& directory,
                                                           const std::string& name,
                                                           platform::foundation::ErrorPtr* error);

  // Marks the directory as excluded from backups (the extended attribute
  // "user.xdg.robots.backup" set to "false"); a directory already marked is
  // left untouched.
  static bool addSkipBackupAttributeToDirectoryAtURL(const platform::foundation::Url& url,
                                                     platform::foundation::ErrorPtr* error);

  // Free bytes of the file system holding `path`, or none with an error of
  // TLVErrorDomain code 2.
  static std::optional<uint64_t> freeSpaceSizeForDirectoryAtPath(
      const std::string& path, platform::foundation::ErrorPtr* error = nullptr);

  // The size of a file in bytes, or -1 (warning 16000 is logged when the
  // size cannot be read).
  static int64_t fileSizeAtURL(const platform::foundation::Url& url);
};

#endif  // TOLVA_SDK_TLV_FILE_MANAGER_H_
