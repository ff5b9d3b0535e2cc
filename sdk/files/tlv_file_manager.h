// The SDK's file helpers over the platform's file system, reporting failures
// as platform errors through an out parameter.
//
//   ErrorPtr error;
//   if (!TLVFileManager::moveItemFromURL(from, to, &error)) { ... error ... }
//   int64_t size = TLVFileManager::fileSizeAtURL(url);  // -1 when unknown
#ifndef TOLVA_SDK_FILES_TLV_FILE_MANAGER_H_
#define TOLVA_SDK_FILES_TLV_FILE_MANAGER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "absl/status/status.h"

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

// Domain of the file system's errors; the code is the errno value. Their
// descriptions name a file by its last path component only (they may reach
// the user); the full path goes to the log (warning 16002).
inline constexpr char TLVPOSIXErrorDomain[] = "posix";

// How the SDK's staging directories begin, so that those a killed process
// left behind can be told from everything else:
// "<prefix><name>.XXXXXX", for the scratch directories that packages are
// unpacked or built in, and the holders that keep a replaced item until its
// replacement is in place.
inline constexpr char TLVScratchDirectoryPrefix[] = ".tlv-scratch.";
inline constexpr char TLVReplacedItemHolderPrefix[] = ".tlv-old.";
// Holders of items being deleted: unlike a replaced item's, their content
// is never put back; a sweep removes them whole.
inline constexpr char TLVDeletedItemHolderPrefix[] = ".tlv-deleted.";

// A new private staging directory, held (by a lock on it) for as long as
// this object lives, so that no sweep for stale ones takes it meanwhile.
// Destroying the object removes whatever is still at its path.
class TLVScratchDirectory {
 public:
  ~TLVScratchDirectory();
  TLVScratchDirectory(const TLVScratchDirectory&) = delete;
  TLVScratchDirectory& operator=(const TLVScratchDirectory&) = delete;

  const std::string& path() const { return path_; }

  // Leaves the directory where it is when this object goes (it holds the
  // only copy of something); a later sweep deals with it.
  void keep() { keep_ = true; }

  // Removes the directory and what it holds now, while still holding it;
  // the error says why something stays (a later sweep removes it).
  absl::Status remove();

 private:
  friend class TLVFileManager;
  TLVScratchDirectory(std::string path, int lock_fd) : path_(std::move(path)), lock_fd_(lock_fd) {}

  const std::string path_;
  const int lock_fd_;
  bool keep_ = false;
};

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
  // or half replaced: the old item is moved aside into a holder
  // "<TLVReplacedItemHolderPrefix><target name>.XXXXXX" beside the target,
  // the replacement renamed into place, and only then the old item removed;
  // a failed rename brings the old item back. Both must lie on one file
  // system.
  static bool replaceItemAtURL(const platform::foundation::Url& target,
                               const platform::foundation::Url& replacement,
                               platform::foundation::ErrorPtr* error);

  // Takes `target` out of its place by one rename into a new holder
  // "<TLVDeletedItemHolderPrefix><target name>.XXXXXX" beside it, so that
  // the item is either whole in place or gone from it, whenever the process
  // ends. Removing the returned holder (destroying it) removes the item;
  // what a killed process left is removed by the next sweep. Null with
  // `*gone` set when nothing was there; null with the error when the item
  // could not be moved (it stays in place).
  static std::unique_ptr<TLVScratchDirectory> moveItemAsideForRemoval(
      const platform::foundation::Url& target, bool* gone, platform::foundation::ErrorPtr* error);

  // A new scratch directory "<directory>/<TLVScratchDirectoryPrefix><name>.XXXXXX"
  // (the directory is created when missing), for staging work beside
  // `directory`'s items.
  static std::unique_ptr<TLVScratchDirectory> makeScratchDirectoryIn(
      const std::string& directory, const std::string& name,
      platform::foundation::ErrorPtr* error);

  // Takes the scratch directories and holders in `directory` that nobody
  // holds any more (left by a process that was killed) out of the way: a
  // replaced item's holder whose target is missing puts its item back in
  // place first (it is the only copy), then every stale one is moved by one
  // rename into a new deletion holder, returned held. However much they
  // hold, the caller removes them later by removing the holder, wherever
  // slow work may run. Null when none was stale, or when no holder could be
  // made (they stay for a later sweep). `*taken` receives how many were
  // taken.
  static std::unique_ptr<TLVScratchDirectory> takeStaleScratchDirectoriesIn(
      const std::string& directory, int* taken = nullptr);

  // Takes the stale ones as above and removes them at once. Returns how many
  // were removed.
  static int removeStaleScratchDirectoriesIn(const std::string& directory);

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

 private:
  // A new held directory "<directory>/<prefix><name>.XXXXXX".
  static std::unique_ptr<TLVScratchDirectory> makeHeldDirectoryIn(
      const std::string& directory, const char* prefix, const std::string& name,
      platform::foundation::ErrorPtr* error);
};

#endif  // TOLVA_SDK_FILES_TLV_FILE_MANAGER_H_
