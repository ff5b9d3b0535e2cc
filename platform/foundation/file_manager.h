// The file manager: the application's directories under one root, and the
// few file operations the application needs.
//
// The root is the setting TOLVA_HOME when set, else "$XDG_DATA_HOME/tolva"
// when XDG_DATA_HOME is an absolute path, else "$HOME/.local/share/tolva";
// a relative root is taken from the working directory at the first use.
// Under it:
//   application-support/  data the application keeps (downloaded models)
//   caches/               data that can be made again
//   tmp/                  temporary files
//   preferences/          the user defaults
//
//   FileManager& files = FileManager::Default();
//   std::string dir = files.ApplicationSupportDirectory() + "/models";
//   if (absl::Status s = files.CreateDirectory(dir); !s.ok()) return s;
#ifndef TOLVA_PLATFORM_FOUNDATION_FILE_MANAGER_H_
#define TOLVA_PLATFORM_FOUNDATION_FILE_MANAGER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace platform::foundation {

class FileManager {
 public:
  // The manager of the root named by the environment, read on first use.
  static FileManager& Default();

  // The root as the environment names it; `getenv` reads one variable and
  // returns null when it is not set. A relative root is joined to
  // `working_directory` (an absolute path; "" when it is unknown, which
  // leaves the root relative), so that every path and file URL made from
  // it names the same place.
  static std::string RootFromEnvironment(absl::FunctionRef<const char*(const char*)> getenv,
                                         absl::string_view working_directory);

  explicit FileManager(std::string root);

  const std::string& root() const { return root_; }
  // The directories under the root; they are not created here.
  std::string ApplicationSupportDirectory() const;
  std::string CachesDirectory() const;
  std::string TemporaryDirectory() const;
  std::string PreferencesDirectory() const;

  // Whether something exists at `path`; `is_directory`, when given, tells
  // whether it is a directory (following symbolic links).
  bool FileExists(const std::string& path, bool* is_directory = nullptr) const;

  // Creates the directory and any missing parents; OK when it exists.
  absl::Status CreateDirectory(const std::string& path) const;

  // Removes a file, or a directory with everything in it. NotFound when
  // nothing is there.
  absl::Status RemoveItem(const std::string& path) const;

  // Moves a file or directory. AlreadyExists when `to` exists.
  absl::Status MoveItem(const std::string& from, const std::string& to) const;

  // The names in a directory, sorted.
  absl::StatusOr<std::vector<std::string>> ContentsOfDirectory(const std::string& path) const;

  // The size in bytes of a regular file.
  absl::StatusOr<int64_t> FileSize(const std::string& path) const;

  // Writes `contents` to a new owner-only (0600) file beside `path`, flushes
  // it to disk and renames it over `path`, so that readers find the old or
  // the new contents, never a torn file. The directory must exist.
  static absl::Status WriteFileAtomically(const std::string& path, absl::string_view contents);

 private:
  const std::string root_;
};

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_FILE_MANAGER_H_
