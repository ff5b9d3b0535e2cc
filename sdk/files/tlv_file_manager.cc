/*
 * Moves, replaces and removes files, staging replacements and deletions in locked directories that
 * a later sweep can clear after a killed process. makeHeldDirectoryIn() creates and locks each
 * staging directory; the object it returns owns the lock, and its destructor deletes what is still
 * there. replaceItemAtURL() and moveItemAsideForRemoval() park the old item as "item" inside one,
 * beside the target. takeStaleScratchDirectoriesIn() finds such directories by name prefix, takes
 * those whose lock is free, and first puts back a parked item whose target is missing. Creation
 * and sweeping share scratch_mu, so neither may be called with it held.
 */
#include "sdk/files/tlv_file_manager.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/synchronization/mutex.h"
#include "file/remove_tree.h"
#include "platform/foundation/file_manager.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_log.h"

using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::StoreError;
using platform::foundation::StringObject;
using platform::foundation::Url;

namespace {

namespace fs = std::filesystem;

constexpr char kBackupAttribute[] = "user.xdg.robots.backup";
constexpr char kExcludedValue[] = "false";

// The last component of `path`, the most of it an error's description
// shows.
std::string Shown(const std::string& path) {
  fs::path p(path);
  fs::path name = p.filename();
  // A path ending in a slash has an empty filename(), so the name comes from its parent: "/a/b/"
  // gives "b". For "/" both are empty, and so is the result.
  if (name.empty()) name = p.parent_path().filename();
  return name.string();
}

// An error about `path`: `what` and the file's last component in the
// description, the full path in the log.
ErrorPtr FileError(int error_number, const std::string& what, const std::string& path) {
  const char* reason = std::strerror(error_number);
  TLVLog(TLVLogLevelWarning, 16002, "%s \"%s\": %s", what, path, reason);
  return Error::Make(TLVPOSIXErrorDomain, error_number,
                     {{platform::foundation::kLocalizedDescriptionKey,
                       StringObject::Make(absl::StrCat(what, " \"", Shown(path), "\": ", reason))}});
}

// Scratch directories are made and swept under one lock, so a sweep never
// finds one between its creation and its being held.
ABSL_CONST_INIT absl::Mutex scratch_mu(absl::kConstInit);

// Length of the random part mkdtemp() fills, and its dot.
constexpr size_t kRandomSuffixLength = 7;

// A sweep may meet any number of leftovers; its log names this many of each
// outcome and counts the rest, so that one start never floods the log.
constexpr int kNamesLoggedPerOutcome = 5;

// The leftovers one outcome of a sweep met: how many, and the first few.
class LeftoverTally {
 public:
  void Add(std::string shown) {
    if (count_ < kNamesLoggedPerOutcome) shown_.push_back(std::move(shown));
    ++count_;
  }
  int count() const { return count_; }
  // "a, b" or "a, b, c, d, e and 3 more".
  std::string Summary() const {
    std::string out = absl::StrJoin(shown_, ", ");
    // With 7 added, shown_ holds 5 and the text ends in " and 2 more"; with 5 or fewer nothing is
    // cut and the list stands alone.
    if (count_ > static_cast<int>(shown_.size())) {
      absl::StrAppend(&out, " and ", count_ - static_cast<int>(shown_.size()), " more");
    }
    return out;
  }

 private:
  int count_ = 0;
  std::vector<std::string> shown_;
};

}  // namespace

Url TLVFileManager::applicationSupportDirectoryURL() {
  return Url::FileUrl(platform::foundation::FileManager::Default().ApplicationSupportDirectory());
}

bool TLVFileManager::isFileReachableAtURL(const Url& url) {
  struct stat st;
  return stat(url.path().c_str(), &st) == 0;
}

bool TLVFileManager::removeItemIfExistsAtURL(const Url& url, ErrorPtr* error) {
  const std::string path = url.path();
  int error_number = 0;
  if (file::RemoveTree(path, &error_number).ok()) return true;  // nothing there is no error
  StoreError(FileError(error_number, "Could not remove", path), error);
  return false;
}

// The listing comes first so that a non-empty directory gets its own internal error instead of the
// errno of rmdir(). A missing directory fails at the listing, unlike in removeItemIfExistsAtURL(),
// where it is a success.
bool TLVFileManager::removeEmptyDirectoryAtURL(const Url& url, ErrorPtr* error) {
  const std::string path = url.path();
  std::error_code ec;
  fs::directory_iterator listing(path, ec);
  if (ec) {
    StoreError(FileError(ec.value(), "Could not list", path), error);
    return false;
  }
  if (listing != fs::directory_iterator()) {
    tlv_saveInternalMLErrorWithDescription(
        absl::StrCat("Directory ", url.absolute_string(), " is not empty"), error);
    return false;
  }
  // rmdir() refuses a directory with entries, so something added since the listing makes this fail
  // rather than being deleted.
  if (rmdir(path.c_str()) != 0) {
    StoreError(FileError(errno, "Could not remove", path), error);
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
    StoreError(FileError(ec.value(), "Could not create the parent directory of", to_path), error);
    return false;
  }
  // The kernel checks for the destination and renames in one step, so an item that appears at the
  // last moment is not overwritten; an existing one gives EEXIST.
  if (renameat2(AT_FDCWD, from_path.c_str(), AT_FDCWD, to_path.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // `failure` carries the errno through the two fallbacks below. EINVAL leads to a plain rename(),
  // whose own EXDEV can then lead on to the copy, so the order of the two blocks matters.
  int failure = errno;
  if (failure == EINVAL) {
    // The file system cannot refuse to replace by itself.
    struct stat st;
    // lstat() also sees a dangling symbolic link as an existing destination, which rename() would
    // silently replace.
    if (lstat(to_path.c_str(), &st) == 0) {
      failure = EEXIST;
    } else if (rename(from_path.c_str(), to_path.c_str()) == 0) {
      return true;
    } else {
      failure = errno;
    }
  }
  if (failure == EXDEV) {
    // Another file system: copy, then remove the original.
    struct stat st;
    if (lstat(to_path.c_str(), &st) == 0) {
      failure = EEXIST;
    } else {
      fs::copy(from_path, to_path, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
               ec);
      failure = ec.value();
      // The original is removed only after a copy without errors; after a failed copy the
      // condition stops short and `failure` keeps the copy's error.
      if (!ec && file::RemoveTree(from_path, &failure).ok()) return true;
    }
  }
  StoreError(
      FileError(failure, absl::StrCat("Could not move \"", Shown(from_path), "\" to"), to_path),
      error);
  return false;
}

bool TLVFileManager::addSkipBackupAttributeToDirectoryAtURL(const Url& url, ErrorPtr* error) {
  const std::string path = url.path();
  char value[16];
  ssize_t n = getxattr(path.c_str(), kBackupAttribute, value, sizeof(value));
  // getxattr() returns a length and adds no terminator, so the value is compared by its `n` bytes.
  // ENODATA means the attribute is not set yet, which leads on to setting it.
  if (n >= 0 && std::string(value, n) == kExcludedValue) return true;
  if (n < 0 && errno != ENODATA) {
    StoreError(FileError(errno, "Could not read the backup attribute of", path), error);
    return false;
  }
  // Flags of 0 create the attribute or replace another value. The size leaves out the terminating
  // zero, so 5 bytes are stored and the comparison above matches them next time.
  if (setxattr(path.c_str(), kBackupAttribute, kExcludedValue, sizeof(kExcludedValue) - 1, 0) !=
      0) {
    StoreError(FileError(errno, "Could not exclude from backups", path), error);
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

int64_t TLVFileManager::fileSizeAtURL(const Url& url) {
  // A failed stat() logs a warning and gives -1; a directory or device gives -1 silently.
  struct stat st;
  if (stat(url.path().c_str(), &st) != 0) {
    TLVLog(TLVLogLevelWarning, 16000, "Failed to get file size at URL: %s, error: %s",
           url.absolute_string(), std::strerror(errno));
    return -1;
  }
  // Only regular files have a size to report.
  if (!S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::unique_ptr<TLVScratchDirectory> TLVFileManager::makeHeldDirectoryIn(
    const std::string& directory, const char* prefix, const std::string& name, ErrorPtr* error) {
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec) {
    StoreError(FileError(ec.value(), "Could not create", directory), error);
    return nullptr;
  }
  // The lock spans creation and flock(), since between them the directory has a staging prefix but
  // no holder, and a sweep in another thread would take it as stale.
  absl::MutexLock lock(&scratch_mu);
  std::string pattern = absl::StrCat(directory, "/", prefix, name, ".XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    StoreError(FileError(errno, "Could not create a directory in", directory), error);
    return nullptr;
  }
  // The flock() belongs to this opening of the directory and is dropped by the kernel when the
  // process dies, which is how a sweep recognises leftovers. O_CLOEXEC keeps a program started by
  // exec from inheriting the descriptor and with it the lock.
  int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    StoreError(FileError(errno, "Could not hold", pattern), error);
    if (fd >= 0) close(fd);
    file::RemoveTree(pattern).IgnoreError();
    return nullptr;
  }
  return std::unique_ptr<TLVScratchDirectory>(new TLVScratchDirectory(std::move(pattern), fd));
}

// Removal comes before close(), so that no sweep can take the directory halfway through. A kept
// directory becomes stale once the lock goes; a later sweep then treats a replaced item's holder
// as after a killed process.
TLVScratchDirectory::~TLVScratchDirectory() {
  // Nothing there (moved into place) is no error.
  if (!keep_) file::RemoveTree(path_).IgnoreError();
  // Closing releases the lock.
  close(lock_fd_);
}

absl::Status TLVScratchDirectory::remove() { return file::RemoveTree(path_); }

std::unique_ptr<TLVScratchDirectory> TLVFileManager::makeScratchDirectoryIn(
    const std::string& directory, const std::string& name, ErrorPtr* error) {
  return makeHeldDirectoryIn(directory, TLVScratchDirectoryPrefix, name, error);
}

std::unique_ptr<TLVScratchDirectory> TLVFileManager::takeStaleScratchDirectoriesIn(
    const std::string& directory, int* taken) {
  if (taken != nullptr) *taken = 0;
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (absl::StartsWith(name, TLVScratchDirectoryPrefix) ||
        absl::StartsWith(name, TLVReplacedItemHolderPrefix) ||
        absl::StartsWith(name, TLVDeletedItemHolderPrefix)) {
      names.push_back(std::move(name));
    }
  }
  // Returning before the holder is made leaves a directory without leftovers untouched, and a
  // missing one is not created: its listing fails and yields no names.
  if (names.empty()) return nullptr;
  ErrorPtr error;
  // Made after the listing, so the new holder is not among `names`, and before the loop takes
  // scratch_mu, which makeHeldDirectoryIn() locks itself and which is not reentrant.
  std::unique_ptr<TLVScratchDirectory> holder =
      makeHeldDirectoryIn(directory, TLVDeletedItemHolderPrefix, "stale", &error);
  if (holder == nullptr) {
    TLVLog(TLVLogLevelWarning, 16004, "Failed to take the stale directories of %s: %s", directory,
           error != nullptr ? error->Description() : "");
    return nullptr;
  }
  LeftoverTally moved, failed, restored, unrestored;
  for (const std::string& name : names) {
    const std::string path = absl::StrCat(directory, "/", name);
    // Taken under the scratch lock, so that a directory being made in this
    // process is never taken between its creation and its being held.
    absl::MutexLock lock(&scratch_mu);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;  // not a directory of ours
    // Each open() gets a lock of its own, so this fails for a directory held by another process
    // and for one held by this process alike.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);  // still in use
      continue;
    }
    const size_t prefix_length = sizeof(TLVReplacedItemHolderPrefix) - 1;
    // The random part is 7 characters, so ".tlv-old.it_en.Zx34Cv", 21 long with a prefix of 9,
    // gives 21 - 9 - 7 = 5 characters: "it_en". The size check keeps the subtraction from wrapping
    // and the target name from being empty.
    if (absl::StartsWith(name, TLVReplacedItemHolderPrefix) &&
        name.size() > prefix_length + kRandomSuffixLength) {
      // Killed between moving the old item aside and putting the new one in
      // place: the old one goes back.
      const std::string target = absl::StrCat(
          directory, "/",
          name.substr(prefix_length, name.size() - prefix_length - kRandomSuffixLength));
      const std::string parked = path + "/item";
      struct stat st;
      // Put back only when the target is missing and the parked item is there. An existing target
      // means that the replacement landed, and the old item goes with its holder.
      if (lstat(target.c_str(), &st) != 0 && errno == ENOENT &&
          lstat(parked.c_str(), &st) == 0) {
        if (rename(parked.c_str(), target.c_str()) == 0) {
          restored.Add(target);
        } else {
          // The holder has the only copy, so it is not moved for deletion; it stays, unlocked, for
          // a later sweep to try again.
          unrestored.Add(absl::StrCat(target, " (its previous content is at ", parked, ")"));
          close(fd);
          continue;
        }
      }
    }
    // The lock follows the open directory, not its name, so it stays held through the rename.
    // Names were unique in `directory` and the holder is new, so they cannot clash inside it.
    if (rename(path.c_str(), absl::StrCat(holder->path(), "/", name).c_str()) == 0) {
      moved.Add(name);
    } else {
      failed.Add(absl::StrCat(name, " (", std::strerror(errno), ")"));
    }
    close(fd);
  }
  if (restored.count() > 0) {
    TLVLog(TLVLogLevelInfo, 16003, "Restored %d items after an interrupted replacement: %s",
           restored.count(), restored.Summary());
  }
  if (unrestored.count() > 0) {
    TLVLog(TLVLogLevelError, 16001, "Could not restore %d items of %s: %s", unrestored.count(),
           directory, unrestored.Summary());
  }
  if (moved.count() > 0) {
    TLVLog(TLVLogLevelInfo, 16005, "Took %d stale directories of %s for removal: %s",
           moved.count(), directory, moved.Summary());
  }
  if (failed.count() > 0) {
    TLVLog(TLVLogLevelWarning, 16004, "Failed to take %d stale directories of %s: %s",
           failed.count(), directory, failed.Summary());
  }
  if (taken != nullptr) *taken = moved.count();
  // An empty holder goes with the object.
  if (moved.count() == 0) return nullptr;
  return holder;
}

int TLVFileManager::removeStaleScratchDirectoriesIn(const std::string& directory) {
  int taken = 0;
  std::unique_ptr<TLVScratchDirectory> holder = takeStaleScratchDirectoriesIn(directory, &taken);
  if (holder == nullptr) return 0;
  // A failure is only logged: the destructor tries once more, and what still stays keeps its
  // prefix and can be met by the next sweep.
  if (const absl::Status removed = holder->remove(); !removed.ok()) {
    TLVLog(TLVLogLevelWarning, 16004, "Failed to remove the stale directories at %s: %s",
           holder->path(), removed.message());
  }
  return taken;
}

bool TLVFileManager::replaceItemAtURL(const Url& target, const Url& replacement, ErrorPtr* error) {
  const fs::path target_path = target.path();
  std::error_code ec;
  std::unique_ptr<TLVScratchDirectory> holder;
  std::string parked;
  if (fs::exists(fs::symlink_status(target_path, ec))) {
    // The holder sits beside the target, so that parking needs no more than a rename, and carries
    // the target's name, from which a sweep works out where to put the item back.
    holder = makeHeldDirectoryIn(target_path.parent_path().string(), TLVReplacedItemHolderPrefix,
                                 target_path.filename().string(), error);
    if (holder == nullptr) return false;
    parked = holder->path() + "/item";
    if (rename(target_path.c_str(), parked.c_str()) != 0) {
      StoreError(FileError(errno, "Could not move aside", target_path.string()), error);
      return false;
    }
  }
  // From the rename above until this move is done the target is missing; a process killed in
  // between relies on the sweep. On success the holder's destructor deletes the old item; on
  // failure the parked one is renamed back first.
  const bool moved = moveItemFromURL(replacement, target, error);
  if (!moved && holder != nullptr && rename(parked.c_str(), target_path.c_str()) != 0) {
    // Keep the parked copy rather than lose the only one.
    TLVLog(TLVLogLevelError, 16001, "Could not restore %s; its previous content is at %s",
           target_path.string(), parked);
    holder->keep();
    return false;
  }
  return moved;
}

std::unique_ptr<TLVScratchDirectory> TLVFileManager::moveItemAsideForRemoval(const Url& target,
                                                                            bool* gone,
                                                                            ErrorPtr* error) {
  const fs::path target_path = target.path();
  *gone = false;
  struct stat st;
  if (lstat(target_path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      *gone = true;
    } else {
      StoreError(FileError(errno, "Could not look at", target_path.string()), error);
    }
    return nullptr;
  }
  std::unique_ptr<TLVScratchDirectory> holder =
      makeHeldDirectoryIn(target_path.parent_path().string(), TLVDeletedItemHolderPrefix,
                          target_path.filename().string(), error);
  if (holder == nullptr) return nullptr;
  const std::string parked = holder->path() + "/item";
  if (rename(target_path.c_str(), parked.c_str()) != 0) {
    const int failure = errno;
    // The item can vanish between lstat() and rename(); that counts as gone, not as an error. The
    // empty holder is removed on return.
    if (failure == ENOENT) {
      *gone = true;
    } else {
      StoreError(FileError(failure, "Could not move aside", target_path.string()), error);
    }
    return nullptr;
  }
  return holder;
}
