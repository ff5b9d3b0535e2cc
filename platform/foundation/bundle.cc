/*
 * Finds the directory that holds the resource bundle and turns down places whose owner or mode
 * bits break the rules. Main passes the executable's directory and the environment setting to
 * FindResourceDirectory, which lists candidates and takes the first that CheckHolder accepts. The
 * rules themselves are two functions of plain numbers, one for resources and a looser one for the
 * directories above; the functions that call stat feed them the effective user. PathForResource
 * applies the resource rule again at each lookup.
 */
#include "platform/foundation/bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace platform::foundation {
namespace fs = std::filesystem;
namespace {

constexpr char kMarker[] = "TolvaTranslate_resource.bundle";

std::string ExecutableDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable link in /proc, the current directory stands in for the executable's.
  if (ec) return fs::current_path(ec).string();
  return exe.parent_path().string();
}

// OK when no directory above `dir` lets another user swap what lies in it
// (CheckParentOwnerAndMode). Both the spelled path and `real`, the one links
// and ".." lead to, are walked.
absl::Status CheckParentDirectories(const std::string& dir, const fs::path& real) {
  std::error_code ec;
  // The two walks can differ. If a/lnk points to b/sub, "a/lnk/../holder" is spelled a/holder
  // after normalising, while the system reaches b/holder; the directories above both are judged.
  const fs::path spelled = fs::absolute(dir, ec).lexically_normal();
  for (const fs::path& start : {spelled, real}) {
    for (fs::path parent = start.parent_path();; parent = parent.parent_path()) {
      struct stat st;
      if (stat(parent.c_str(), &st) != 0) {
        return absl::ErrnoToStatus(errno, absl::StrCat("Cannot read ", parent.string()));
      }
      absl::Status status = CheckParentOwnerAndMode(st.st_uid, st.st_mode, geteuid());
      if (!status.ok()) {
        return absl::Status(status.code(),
                            absl::StrFormat("%s is refused: its parent directory %s is not safe: %s",
                                            dir, parent.string(), status.message()));
      }
      // The root is its own parent, so the walk ends here, after the root has been judged too.
      if (parent == parent.parent_path()) break;
    }
  }
  return absl::OkStatus();
}

// The physical path of `holder` when it and the bundle in it can both be
// trusted, and so can the directories above them. That path, not the
// spelling, is what gets used: "link/.." in a spelling names one directory
// to the system and another to a lexical reading.
absl::StatusOr<std::string> CheckHolder(const std::string& holder) {
  std::error_code ec;
  // A missing directory fails here with ENOENT, which becomes NOT_FOUND; FindResourceDirectory
  // relies on that code to pass over it quietly.
  const fs::path real = fs::canonical(holder, ec);
  if (ec) return absl::ErrnoToStatus(ec.value(), absl::StrCat("Cannot read ", holder));
  absl::Status status = CheckTrustedResource(real.string());
  if (status.ok()) status = CheckTrustedResource((real / kMarker).string());
  if (status.ok()) status = CheckParentDirectories(holder, real);
  if (!status.ok()) return status;
  return real.string();
}

}  // namespace

const char* const Bundle::kSourceResourceDirectory = TOLVA_SOURCE_RESOURCE_DIR;

absl::Status CheckResourceOwnerAndMode(uid_t owner, mode_t mode, uid_t user) {
  if (owner != user && owner != 0) {
    return absl::FailedPreconditionError(
        absl::StrFormat("it is owned by user %d, neither this user (%d) nor root", owner, user));
  }
  if ((mode & (S_IWGRP | S_IWOTH)) != 0) {
    // The mask drops the file type and keeps the permission, set-id and sticky bits: a directory
    // with mode 040775 is reported as 0775.
    return absl::FailedPreconditionError(
        absl::StrFormat("it is writable by %s (mode %04o)",
                        (mode & S_IWOTH) != 0 ? "others" : "its group", mode & 07777));
  }
  return absl::OkStatus();
}

absl::Status CheckParentOwnerAndMode(uid_t owner, mode_t mode, uid_t user) {
  absl::Status status = CheckResourceOwnerAndMode(owner, mode, user);
  // The sticky bit excuses write bits only, so the owner is tested again. For user 1000, mode
  // 01777 passes when root owns the directory and keeps its error when user 1001 does.
  if (status.ok() || (mode & S_ISVTX) == 0 || (owner != user && owner != 0)) return status;
  return absl::OkStatus();
}

absl::Status CheckTrustedResource(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    return absl::ErrnoToStatus(errno, absl::StrCat("Cannot read ", path));
  }
  absl::Status status = CheckResourceOwnerAndMode(st.st_uid, st.st_mode, geteuid());
  if (status.ok()) return status;
  return absl::Status(status.code(), absl::StrCat(path, " is refused: ", status.message()));
}

std::optional<std::string> Bundle::FindResourceDirectory(const std::string& executable_directory,
                                                         const char* setting,
                                                         const std::string& source_directory) {
  std::vector<std::string> places;
  // A setting is the sole candidate, so a bad one yields nothing instead of falling back. An empty
  // setting counts as unset.
  if (setting != nullptr && setting[0] != '\0') {
    places.push_back(setting);
  } else {
    places.push_back((fs::path(executable_directory) / "resources").string());
    places.push_back(source_directory);
  }
  for (const std::string& place : places) {
    absl::StatusOr<std::string> holder = CheckHolder(place);
    if (holder.ok()) return *std::move(holder);
    // An absent candidate is ordinary and stays silent; a refused or unreadable one is logged
    // before the next is tried.
    if (!absl::IsNotFound(holder.status())) LOG(WARNING) << holder.status().message();
  }
  return std::nullopt;
}

const Bundle& Bundle::Main() {
  // Worked out once per process, on the first call; later changes to the environment or the
  // directories do not alter the result.
  static const Bundle* main = [] {
    const std::string exe_dir = ExecutableDirectory();
    const char* setting = std::getenv("TOLVA_RESOURCE_DIR");
    std::optional<std::string> dir = FindResourceDirectory(exe_dir, setting);
    if (!dir.has_value() && setting != nullptr && setting[0] != '\0') {
      LOG(WARNING) << "TOLVA_RESOURCE_DIR names no usable directory holding " << kMarker;
    } else if (!dir.has_value()) {
      LOG(WARNING) << "no usable directory holding " << kMarker << " beside " << exe_dir
                   << " or in " << kSourceResourceDirectory << "; set TOLVA_RESOURCE_DIR";
    }
    // With no directory found the path is empty, and PathForResource then answers nullopt for
    // every name.
    return new Bundle(kMainBundleIdentifier, dir.value_or(""), kMainBundleVersion);
  }();
  return *main;
}

std::optional<std::string> Bundle::PathForResource(absl::string_view name,
                                                   absl::string_view extension) const {
  // Without this test an empty directory would turn the name "x" into "/x", a file at the root of
  // the file system.
  if (resource_path_.empty()) return std::nullopt;
  std::string path = absl::StrCat(resource_path_, "/", name);
  if (!extension.empty()) absl::StrAppend(&path, ".", extension);
  // Judged at each call, so a mode changed since the last lookup counts.
  absl::Status status = CheckTrustedResource(path);
  if (status.ok()) return path;
  if (!absl::IsNotFound(status)) LOG(WARNING) << status.message();
  return std::nullopt;
}

}  // namespace platform::foundation
