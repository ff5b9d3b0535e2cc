// File names from package data through file::PackageDir. Beyond crashes,
// checks its promises: a file read is one of the package's own (never what
// a link or a ".." leads to outside), a resolved path lies below the
// directory in clean form, and a name the rule refuses is refused by every
// way in with the same message, and no message or path holds a control
// byte (a name's line break would forge a log line).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "file/package_dir.h"
#include "testing/fuzz/fuzz_support.h"
#include "util/path.h"

namespace {

// A package "pkg" with three files, beside "outside", which a link and a
// directory link of the package lead to.
const file::PackageDir& FuzzPackage() {
  static const file::PackageDir* const package = [] {
    const std::string root = tolva_fuzz::ScratchDir() + "/package_dir";
    std::error_code ignored;
    std::filesystem::create_directories(root + "/pkg/sub", ignored);
    std::filesystem::create_directories(root + "/outside", ignored);
    tolva_fuzz::WriteFileOrDie(root + "/pkg/model.bin", "model");
    tolva_fuzz::WriteFileOrDie(root + "/pkg/sub/deep.bin", "deep");
    tolva_fuzz::WriteFileOrDie(root + "/pkg/a..b.bin", "dots");
    tolva_fuzz::WriteFileOrDie(root + "/outside/secret.bin", "secret");
    std::filesystem::create_directory_symlink("../outside", root + "/pkg/out", ignored);
    std::filesystem::create_symlink("../outside/secret.bin", root + "/pkg/secret.bin", ignored);
    absl::StatusOr<file::PackageDir> opened = file::PackageDir::Open(root + "/pkg");
    FUZZ_CHECK(opened.ok()) << opened.status();
    return new file::PackageDir(*std::move(opened));
  }();
  return *package;
}

bool PackageNameHasControlByte(absl::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

}  // namespace

TOLVA_FUZZ_TARGET(package_dir_fuzzer) {
  const file::PackageDir& package = FuzzPackage();
  const std::string name(reinterpret_cast<const char*>(data), size);

  const absl::Status named = file::CheckPackageName(name);
  const absl::StatusOr<std::string> bytes = package.ReadFile(name);
  const absl::StatusOr<std::string> resolved = package.Resolve(name);
  const absl::StatusOr<file::PackageDir> dir = package.OpenDir(name);
  for (const absl::Status& status : {named, bytes.status(), resolved.status(), dir.status()}) {
    FUZZ_CHECK(!PackageNameHasControlByte(status.message())) << "raw control byte in a message";
  }
  if (dir.ok()) FUZZ_CHECK(!PackageNameHasControlByte(dir->path())) << "raw control byte in a path";
  if (!named.ok()) {
    FUZZ_CHECK(bytes.status() == named && resolved.status() == named && dir.status() == named)
        << "refused one way only";
  }
  if (bytes.ok()) {
    FUZZ_CHECK(*bytes == "model" || *bytes == "deep" || *bytes == "dots")
        << "read a file outside the package";
  }
  if (resolved.ok()) {
    FUZZ_CHECK(absl::StartsWith(*resolved, package.path() + "/")) << *resolved;
    FUZZ_CHECK(file::CleanPath(*resolved) == *resolved) << *resolved;
    FUZZ_CHECK(!PackageNameHasControlByte(*resolved)) << "raw control byte in a path";
  }
  return 0;
}
