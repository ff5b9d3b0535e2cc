#include "platform/foundation/bundle.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"

namespace platform::foundation {
namespace fs = std::filesystem;
namespace {

constexpr char kMarker[] = "TolvaTranslate_resource.bundle";

std::string ExecutableDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec).string();
  return exe.parent_path().string();
}

}  // namespace

std::optional<std::string> Bundle::FindResourceDirectory(const std::string& executable_directory,
                                                         const char* setting) {
  if (setting != nullptr && setting[0] != '\0') return std::string(setting);
  std::error_code ec;
  for (fs::path dir = fs::path(executable_directory); !dir.empty(); dir = dir.parent_path()) {
    for (const char* holder : {"resources", "sdk/resources"}) {
      fs::path candidate = dir / holder;
      if (fs::is_directory(candidate / kMarker, ec)) return candidate.lexically_normal().string();
    }
    if (dir == dir.root_path()) break;
  }
  return std::nullopt;
}

const Bundle& Bundle::Main() {
  static const Bundle* main = [] {
    std::string exe_dir = ExecutableDirectory();
    std::optional<std::string> dir =
        FindResourceDirectory(exe_dir, std::getenv("TOLVA_RESOURCE_DIR"));
    if (!dir.has_value()) {
      LOG(WARNING) << "no directory holding " << kMarker << " above " << exe_dir
                   << "; set TOLVA_RESOURCE_DIR";
      dir = exe_dir;
    }
    return new Bundle(kMainBundleIdentifier, *dir, kMainBundleVersion);
  }();
  return *main;
}

std::optional<std::string> Bundle::PathForResource(absl::string_view name,
                                                   absl::string_view extension) const {
  std::string path = absl::StrCat(resource_path_, "/", name);
  if (!extension.empty()) absl::StrAppend(&path, ".", extension);
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  return path;
}

}  // namespace platform::foundation
