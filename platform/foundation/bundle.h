// Bundles: an identifier and a directory of resources.
//
// The main bundle's resource directory is the directory that holds the SDK's
// "TolvaTranslate_resource.bundle", looked for in these places only: the
// directory the setting TOLVA_RESOURCE_DIR names when it is set; otherwise
// "resources" beside the executable, then the source tree's "sdk/resources"
// that the build names. The bundle carries the digests every downloaded
// package is checked against, so a directory there (or a resource in it)
// that is writable by group or others, or owned by someone other than the
// user and root, is refused with a warning.
//
//   const Bundle& main = Bundle::Main();
//   std::optional<std::string> sdk =
//       main.PathForResource("TolvaTranslate_resource", "bundle");
//   Bundle resources = Bundle::AtPath(*sdk);
#ifndef TOLVA_PLATFORM_FOUNDATION_BUNDLE_H_
#define TOLVA_PLATFORM_FOUNDATION_BUNDLE_H_

#include <sys/types.h>

#include <optional>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

namespace platform::foundation {

// The application's bundle identifier.
inline constexpr char kMainBundleIdentifier[] = "com.ostrand.tolva.app";
// The application's build version (its "CFBundleVersion").
inline constexpr char kMainBundleVersion[] = "1";

// OK when a resource (a file or directory) owned by `owner` with mode `mode`
// can be trusted by the user `user`: owned by that user or by root, and not
// writable by group or others. FAILED_PRECONDITION saying why otherwise.
absl::Status CheckResourceOwnerAndMode(uid_t owner, mode_t mode, uid_t user);

// OK when a directory above a resource, owned by `owner` with mode `mode`,
// leaves the resource to `user`: owned by that user or by root, and not
// writable by group or others unless it has the sticky bit (as /tmp has),
// which lets others add entries but not rename or remove the user's.
absl::Status CheckParentOwnerAndMode(uid_t owner, mode_t mode, uid_t user);

// CheckResourceOwnerAndMode for what `path` names (symbolic links followed);
// NOT_FOUND when nothing is there.
absl::Status CheckTrustedResource(const std::string& path);

class Bundle {
 public:
  // The application's bundle, found on first use.
  static const Bundle& Main();

  // A bundle whose resources are the files of `directory`.
  static Bundle AtPath(std::string directory) { return Bundle("", std::move(directory)); }

  // The source tree's resource directory, fixed when the build is
  // configured.
  static const char* const kSourceResourceDirectory;

  // The holder directory for an executable in `executable_directory`, with
  // `setting` the value of TOLVA_RESOURCE_DIR (null when not set): the
  // first of the places above whose bundle passes CheckTrustedResource,
  // with `source_directory` as the last, as the absolute path with links
  // and ".." resolved that was judged. None, with a warning naming a
  // refused place, when none does.
  static std::optional<std::string> FindResourceDirectory(
      const std::string& executable_directory, const char* setting,
      const std::string& source_directory = kSourceResourceDirectory);

  Bundle(std::string identifier, std::string resource_path, std::string version = "")
      : identifier_(std::move(identifier)),
        resource_path_(std::move(resource_path)),
        version_(std::move(version)) {}

  const std::string& identifier() const { return identifier_; }
  // The build version ("CFBundleVersion"); "" when the bundle has none.
  const std::string& version() const { return version_; }
  // "" when the bundle has no resource directory.
  const std::string& resource_path() const { return resource_path_; }

  // The path of "<name>.<extension>" ("<name>" when `extension` is empty) in
  // the resource directory, when something that passes CheckTrustedResource
  // is there (a refused one is logged).
  std::optional<std::string> PathForResource(absl::string_view name,
                                             absl::string_view extension) const;

 private:
  std::string identifier_;
  std::string resource_path_;
  std::string version_;
};

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_BUNDLE_H_
