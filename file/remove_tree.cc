#include "file/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/strip.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "file/unique_fd.h"

namespace file {
namespace {

// A directory on the way down: how to find it again from its parent, and
// how to know it when coming back up.
struct Level {
  std::string name;
  dev_t device;
  ino_t inode;
};

// Removes what `dir` holds except directories that are not empty; the name
// of the first of those, or none once `dir` is empty. -1 with errno set on
// failure.
int EmptyDirectory(int dir, std::optional<std::string>* not_empty) {
  not_empty->reset();
  // A descriptor of its own, so that the listing's position and the
  // directory's descriptor do not depend on each other.
  const int listing_fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return -1;
  DIR* listing = fdopendir(listing_fd);
  if (listing == nullptr) {
    const int error = errno;
    close(listing_fd);
    errno = error;
    return -1;
  }
  int result = 0;
  int error = 0;
  while (true) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) {
        result = -1;
        error = errno;
      }
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    bool is_directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        result = -1;
        error = errno;
        break;
      }
      is_directory = S_ISDIR(st.st_mode);
    }
    if (unlinkat(dir, name, is_directory ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT) continue;
    if (is_directory && (errno == ENOTEMPTY || errno == EEXIST)) {
      *not_empty = name;
      break;
    }
    result = -1;
    error = errno;
    break;
  }
  closedir(listing);
  errno = error;
  return result;
}

bool SameDirectory(int fd, const Level& level) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_dev == level.device && st.st_ino == level.inode;
}

// Removes the directory `name` below `parent`, which was a directory when
// looked at. -1 with errno set on failure.
int RemoveDirectoryTree(int parent, const std::string& name) {
  UniqueFd current(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!current.valid()) return errno == ENOENT ? 0 : -1;
  struct stat st;
  if (fstat(current.get(), &st) != 0) return -1;
  // Only the identities and names of the levels are kept, never their
  // descriptors: the depth costs memory, not descriptors.
  std::vector<Level> levels = {{"", st.st_dev, st.st_ino}};
  std::optional<std::string> not_empty;
  while (true) {
    if (EmptyDirectory(current.get(), &not_empty) != 0) return -1;
    if (not_empty.has_value()) {
      UniqueFd child(
          openat(current.get(), not_empty->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child.valid()) {
        if (errno == ENOENT) continue;  // gone meanwhile
        return -1;
      }
      if (fstat(child.get(), &st) != 0) return -1;
      levels.push_back({*std::move(not_empty), st.st_dev, st.st_ino});
      current = std::move(child);
      continue;
    }
    if (levels.size() == 1) break;
    UniqueFd up(openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!up.valid()) return -1;
    if (!SameDirectory(up.get(), levels[levels.size() - 2])) {
      // Moved while being removed: its parent is no longer ours.
      errno = EBUSY;
      return -1;
    }
    current = std::move(up);
    const std::string child_name = std::move(levels.back().name);
    levels.pop_back();
    if (unlinkat(current.get(), child_name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      return -1;
    }
  }
  current.reset();
  if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return -1;
  return 0;
}

// Removes the entry `path` names without following a link there. -1 with
// errno set on failure.
int RemoveEntry(absl::string_view path) {
  std::string parent_path;
  std::string name;
  if (!internal::SplitLastEntry(path, &parent_path, &name)) {
    errno = EINVAL;
    return -1;
  }
  // Links above the entry are the caller's spelling and are followed.
  UniqueFd parent(open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return errno == ENOENT ? 0 : -1;
  struct stat st;
  if (fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : -1;
  }
  if (S_ISDIR(st.st_mode)) return RemoveDirectoryTree(parent.get(), name);
  if (unlinkat(parent.get(), name.c_str(), 0) != 0 && errno != ENOENT) return -1;
  return 0;
}

}  // namespace

namespace internal {

bool SplitLastEntry(absl::string_view path, std::string* parent, std::string* name) {
  while (absl::ConsumeSuffix(&path, "/") || absl::ConsumeSuffix(&path, "/.")) {
  }
  if (path == ".") path = {};
  if (path.empty()) return false;
  const size_t slash = path.rfind('/');
  const absl::string_view last = slash == absl::string_view::npos ? path : path.substr(slash + 1);
  if (last == "..") return false;
  *name = std::string(last);
  if (slash == absl::string_view::npos) {
    *parent = ".";
  } else {
    absl::string_view above = path.substr(0, slash);
    while (absl::ConsumeSuffix(&above, "/")) {
    }
    *parent = above.empty() ? "/" : std::string(above);
  }
  return true;
}

}  // namespace internal

absl::Status RemoveTree(absl::string_view path, int* error_number) {
  if (error_number != nullptr) *error_number = 0;
  if (RemoveEntry(path) == 0) return absl::OkStatus();
  const int error = errno;
  if (error_number != nullptr) *error_number = error;
  return absl::ErrnoToStatus(error, absl::StrCat("Could not remove ", path));
}

}  // namespace file
