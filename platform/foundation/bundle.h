// Bundles: an identifier and a directory of resources.
//
// The main bundle's resource directory is the directory that holds the SDK's
// "TolvaTranslate_resource.bundle": the setting TOLVA_RESOURCE_DIR when set;
// otherwise the first of "<dir>/resources" and "<dir>/sdk/resources" that
// holds it, for the executable's directory and then each of its parents (the
// build tree links "build/resources" to the source tree's "sdk/resources").
//
//   const Bundle& main = Bundle::Main();
//   std::optional<std::string> sdk =
//       main.PathForResource("TolvaTranslate_resource", "bundle");
//   Bundle resources = Bundle::AtPath(*sdk);
#ifndef TOLVA_PLATFORM_FOUNDATION_BUNDLE_H_
#define TOLVA_PLATFORM_FOUNDATION_BUNDLE_H_

#include <optional>
#include <string>

#include "absl/strings/string_view.h"

namespace platform::foundation {

// The application's bundle identifier.
inline constexpr char kMainBundleIdentifier[] = "com.ostrand.tolva.app";
// The application's build version (its "CFBundleVersion").
inline constexpr char kMainBundleVersion[] = "1";

class Bundle {
 public:
  // The application's bundle, found on first use.
  static const Bundle& Main();

  // A bundle whose resources are the files of `directory`.
  static Bundle AtPath(std::string directory) { return Bundle("", std::move(directory)); }

  // The holder directory for an executable in `executable_directory`, with
  // `setting` the value of TOLVA_RESOURCE_DIR (null when not set); none when
  // neither names one.
  static std::optional<std::string> FindResourceDirectory(const std::string& executable_directory,
                                                          const char* setting);

  Bundle(std::string identifier, std::string resource_path, std::string version = "")
      : identifier_(std::move(identifier)),
        resource_path_(std::move(resource_path)),
        version_(std::move(version)) {}

  const std::string& identifier() const { return identifier_; }
  // The build version ("CFBundleVersion"); "" when the bundle has none.
  const std::string& version() const { return version_; }
  const std::string& resource_path() const { return resource_path_; }

  // The path of "<name>.<extension>" ("<name>" when `extension` is empty) in
  // the resource directory, when something exists there.
  std::optional<std::string> PathForResource(absl::string_view name,
                                             absl::string_view extension) const;

 private:
  std::string identifier_;
  std::string resource_path_;
  std::string version_;
};

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_BUNDLE_H_
