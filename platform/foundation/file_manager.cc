/*
 * Settles one root directory from environment variables, derives the application's directories
 * from it as plain strings, and wraps file operations so that system errors come back as a status
 * or a plain false. Default fixes the root once per process by way of RootFromEnvironment, which
 * picks it with RootAsNamed and joins it to the working directory with Absolute. The file
 * operations use the caller's path as it is and do not look at the root. FromErrorCode chooses the
 * status code for system errors, except in WriteFileAtomically, which reports Internal for each
 * failure.
 */
#include "platform/foundation/file_manager.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "absl/log/log.h"
#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "file/remove_tree.h"

namespace platform::foundation {
namespace fs = std::filesystem;
namespace {

// Comparing with std::errc matches the portable condition, so errors from std::filesystem and the
// errno values RemoveItem wraps share one mapping. What is not listed, such as a full disk,
// becomes Internal.
absl::Status FromErrorCode(const std::error_code& ec, absl::string_view what,
                           const std::string& path) {
  std::string message = absl::StrCat(what, " ", path, ": ", ec.message());
  if (ec == std::errc::no_such_file_or_directory) return absl::NotFoundError(message);
  if (ec == std::errc::file_exists) return absl::AlreadyExistsError(message);
  if (ec == std::errc::permission_denied) return absl::PermissionDeniedError(message);
  if (ec == std::errc::not_a_directory) return absl::FailedPreconditionError(message);
  return absl::InternalError(message);
}

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// `root` joined to `working_directory` when it is relative, without its "."
// and empty names; ".." stays, since a link may lie before it.
std::string Absolute(std::string root, absl::string_view working_directory) {
  if (absl::StartsWith(root, "/") || working_directory.empty()) return root;
  std::string path(absl::StripSuffix(working_directory, "/"));
  for (absl::string_view name : absl::StrSplit(root, '/', absl::SkipEmpty())) {
    // In "/w", the root "./my home//a/" splits into ".", "my home" and "a" and gives "/w/my
    // home/a".
    if (name != ".") absl::StrAppend(&path, "/", name);
  }
  // A root of "." in "/" leaves nothing: the slash was stripped and the name skipped.
  return path.empty() ? "/" : path;
}

std::string RootAsNamed(absl::FunctionRef<const char*(const char*)> getenv) {
  if (const char* home = getenv("TOLVA_HOME"); IsSet(home)) return home;
  // XDG asks to ignore relative values.
  if (const char* data = getenv("XDG_DATA_HOME"); IsSet(data) && data[0] == '/') {
    return absl::StrCat(data, "/tolva");
  }
  std::string home;
  if (const char* value = getenv("HOME"); IsSet(value)) {
    home = value;
  } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir) {
    home = entry->pw_dir;
  } else {
    home = "/tmp";
  }
  return absl::StrCat(home, "/.local/share/tolva");
}

}  // namespace

FileManager& FileManager::Default() {
  // Initialized once even when threads race, and never deleted, so the reference stays good during
  // exit. Later changes to the environment have no effect.
  static FileManager* manager = [] {
    std::error_code ec;
    const std::string working_directory = fs::current_path(ec).string();
    std::string root = RootFromEnvironment(&std::getenv, ec ? "" : working_directory);
    // Paths under a relative root would change meaning with the working
    // directory, and a file URL would read its first name as a host.
    if (!absl::StartsWith(root, "/")) {
      // Only a failed current_path leads here, so ec still holds the reason. The escape keeps
      // control bytes of the setting out of the log.
      LOG(FATAL) << "The application's directory \"" << absl::CHexEscape(root)
                 << "\" (TOLVA_HOME, else XDG_DATA_HOME or HOME) is a relative path and the "
                    "working directory cannot be read ("
                 << ec.message() << "); set TOLVA_HOME to an absolute path";
    }
    return new FileManager(std::move(root));
  }();
  return *manager;
}

std::string FileManager::RootFromEnvironment(absl::FunctionRef<const char*(const char*)> getenv,
                                             absl::string_view working_directory) {
  return Absolute(RootAsNamed(getenv), working_directory);
}

FileManager::FileManager(std::string root) : root_(std::move(root)) {}

std::string FileManager::ApplicationSupportDirectory() const {
  return absl::StrCat(root_, "/application-support");
}
std::string FileManager::CachesDirectory() const { return absl::StrCat(root_, "/caches"); }
std::string FileManager::TemporaryDirectory() const { return absl::StrCat(root_, "/tmp"); }
std::string FileManager::PreferencesDirectory() const {
  return absl::StrCat(root_, "/preferences");
}

bool FileManager::FileExists(const std::string& path, bool* is_directory) const {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // A path whose status cannot be read counts as absent, and is_directory then gets false.
  bool exists = !ec && fs::exists(status);
  if (is_directory != nullptr) *is_directory = exists && fs::is_directory(status);
  return exists;
}

absl::Status FileManager::CreateDirectory(const std::string& path) const {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) return absl::OkStatus();
  if (fs::exists(status)) {
    return absl::AlreadyExistsError(absl::StrCat("not a directory: ", path));
  }
  fs::create_directories(path, ec);
  if (ec) return FromErrorCode(ec, "cannot create directory", path);
  return absl::OkStatus();
}

absl::Status FileManager::RemoveItem(const std::string& path) const {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link counts as something to
  // remove.
  if (!fs::exists(fs::symlink_status(path, ec))) {
    return absl::NotFoundError(absl::StrCat("nothing to remove at ", path));
  }
  int error_number = 0;
  if (file::RemoveTree(path, &error_number).ok()) return absl::OkStatus();
  return FromErrorCode(std::error_code(error_number, std::generic_category()), "cannot remove",
                       path);
}

absl::Status FileManager::MoveItem(const std::string& from, const std::string& to) const {
  std::error_code ec;
  // rename would silently replace an existing file, so the target is checked first; a dangling
  // link counts as existing.
  if (fs::exists(fs::symlink_status(to, ec))) {
    return absl::AlreadyExistsError(absl::StrCat("cannot move ", from, ": ", to, " exists"));
  }
  fs::rename(from, to, ec);
  if (ec) return FromErrorCode(ec, absl::StrCat("cannot move to ", to, ":"), from);
  return absl::OkStatus();
}

absl::StatusOr<std::vector<std::string>> FileManager::ContentsOfDirectory(
    const std::string& path) const {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return FromErrorCode(ec, "cannot list", path);
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return FromErrorCode(ec, "cannot list", path);
    names.push_back(it->path().filename().string());
  }
  // A failed increment makes the iterator equal to the end, so the loop stops; without this check
  // a partial list would pass for a full one.
  if (ec) return FromErrorCode(ec, "cannot list", path);
  std::sort(names.begin(), names.end());
  return names;
}

absl::StatusOr<int64_t> FileManager::FileSize(const std::string& path) const {
  std::error_code ec;
  uintmax_t size = fs::file_size(path, ec);
  // On failure the size is the largest uintmax_t, which the cast would turn into -1.
  if (ec) return FromErrorCode(ec, "cannot read the size of", path);
  return static_cast<int64_t>(size);
}

absl::Status FileManager::WriteFileAtomically(const std::string& path, absl::string_view contents) {
  auto errno_status = [](absl::string_view what, const std::string& where) {
    return absl::InternalError(absl::StrCat(what, " ", where, ": ", std::strerror(errno)));
  };
  // Beside the target, so that the rename stays within one file system; mkstemp fills in the X's,
  // giving concurrent writers separate files.
  std::string temp = absl::StrCat(path, ".tmp-XXXXXX");
  int fd = mkstemp(temp.data());  // made with mode 0600
  if (fd < 0) return errno_status("cannot create a temporary file for", path);
  const char* data = contents.data();
  size_t left = contents.size();
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Taken before close and unlink, which may change errno.
      absl::Status status = errno_status("cannot write", temp);
      close(fd);
      unlink(temp.c_str());
      return status;
    }
    // A write may take fewer bytes than asked: of 10, 4 taken leaves 6 for the next turn.
    data += n;
    left -= static_cast<size_t>(n);
  }
  // Flushed before the rename; otherwise a crash could leave the new name on incomplete data.
  if (fsync(fd) != 0 || close(fd) != 0) {
    absl::Status status = errno_status("cannot flush", temp);
    unlink(temp.c_str());
    return status;
  }
  // Replaces the name, so a symbolic link at path is itself replaced and the old file's mode is
  // not kept.
  if (rename(temp.c_str(), path.c_str()) != 0) {
    absl::Status status = errno_status("cannot replace", path);
    unlink(temp.c_str());
    return status;
  }
  return absl::OkStatus();
}

}  // namespace platform::foundation
