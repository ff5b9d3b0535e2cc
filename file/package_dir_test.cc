#include "file/package_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/scratch_dir.h"

namespace file {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A package directory "pkg" beside a directory "outside" that no name from
// the package may reach, with links and special files planted in the
// package.
class PackageDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("pkg/model.bin", "model");
    dir_.Write("pkg/a..b.bin", "dots");
    dir_.Write("pkg/...", "three dots");
    dir_.Write("pkg/sub/deep.bin", "deep");
    dir_.Write("pkg/fd:3", "scheme-like");
    dir_.Write("outside/secret.bin", "secret");
    fs::create_directory_symlink("../outside", Pkg("out-link"));
    fs::create_symlink("../outside/secret.bin", Pkg("file-link"));
    fs::create_symlink("model.bin", Pkg("in-link"));
    fs::create_directory_symlink("sub", Pkg("sub-link"));
    ASSERT_EQ(mkfifo(Pkg("fifo").c_str(), 0600), 0);
  }

  std::string Pkg(const std::string& name) const { return dir_.Path("pkg/" + name); }

  tolva_testing::ScratchDir dir_;
};

TEST_F(PackageDirTest, NamesResolveBelowTheDirectoryOrAreRefused) {
  absl::StatusOr<PackageDir> package = PackageDir::Open(dir_.Path("pkg"));
  ASSERT_TRUE(package.ok()) << package.status();
  const absl::StatusCode kOk = absl::StatusCode::kOk;
  const absl::StatusCode kRefused = absl::StatusCode::kInvalidArgument;
  const absl::StatusCode kMissing = absl::StatusCode::kNotFound;
  struct Case {
    std::string name;
    absl::StatusCode read;     // ReadFile and OpenFile
    std::string bytes;         // read when OK
    absl::StatusCode resolve;  // Resolve
    std::string path;          // below the package when resolved
  };
  const std::vector<Case> cases = {
      {"model.bin", kOk, "model", kOk, "model.bin"},
      {"a..b.bin", kOk, "dots", kOk, "a..b.bin"},  // dots inside a component are a name
      {"...", kOk, "three dots", kOk, "..."},
      {"sub//./deep.bin", kOk, "deep", kOk, "sub/deep.bin"},
      {"./model.bin", kOk, "model", kOk, "model.bin"},
      {"missing.bin", kMissing, "", kOk, "missing.bin"},
      {"missing/x.bin", kMissing, "", kOk, "missing/x.bin"},
      {"sub", kRefused, "", kOk, "sub"},  // a directory is no file to read
      {"", kRefused, "", kRefused, ""},
      {".", kRefused, "", kRefused, ""},
      {"./", kRefused, "", kRefused, ""},
      {std::string("model.bin\0x", 11), kRefused, "", kRefused, ""},
      {dir_.Path("outside/secret.bin"), kRefused, "", kRefused, ""},
      {"/memfile/model.bin", kRefused, "", kRefused, ""},
      {"../outside/secret.bin", kRefused, "", kRefused, ""},
      {"sub/../../outside/secret.bin", kRefused, "", kRefused, ""},
      {"sub/../model.bin", kRefused, "", kRefused, ""},  // ".." is refused even inside
      {"..", kRefused, "", kRefused, ""},
      {"fd:3", kRefused, "", kRefused, ""},  // refused by name, although the file exists
      {"file:/etc/passwd", kRefused, "", kRefused, ""},
      {"out-link/secret.bin", kRefused, "", kRefused, ""},
      {"file-link", kRefused, "", kRefused, ""},
      {"in-link", kRefused, "", kRefused, ""},  // no link is followed, not even inside
      {"sub-link/deep.bin", kRefused, "", kRefused, ""},
      {"out-link/missing.bin", kRefused, "", kRefused, ""},
      {"fifo", kRefused, "", kRefused, ""},  // refused, never waited on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    absl::StatusOr<std::string> bytes = package->ReadFile(c.name);
    EXPECT_EQ(bytes.status().code(), c.read) << bytes.status();
    if (bytes.ok()) {
      EXPECT_EQ(*bytes, c.bytes);
    }
    absl::StatusOr<UniqueFd> fd = package->OpenFile(c.name);
    EXPECT_EQ(fd.status().code(), c.read) << fd.status();
    absl::StatusOr<std::string> path = package->Resolve(c.name);
    EXPECT_EQ(path.status().code(), c.resolve) << path.status();
    if (path.ok()) {
      EXPECT_EQ(*path, Pkg(c.path));
    }
  }
}

TEST_F(PackageDirTest, RefusalsSayWhy) {
  absl::StatusOr<PackageDir> package = PackageDir::Open(dir_.Path("pkg"));
  ASSERT_TRUE(package.ok()) << package.status();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"../outside/secret.bin",
       "Refused package file name \"../outside/secret.bin\": it has a \"..\" component"},
      {"/etc/passwd", "Refused package file name \"/etc/passwd\": it is absolute"},
      {"fd:3", "Refused package file name \"fd:3\": it begins with a storage scheme"},
      {"", "Refused package file name \"\": it is empty"},
      {std::string("a\nb\0", 4), "Refused package file name \"a\\nb\\x00\": it holds a NUL byte"},
      {"out-link/secret.bin",
       "Refused package file name \"out-link/secret.bin\": it passes through a symbolic link"},
      {"fifo", "Package file \"fifo\" is not a regular file"},
      {std::string(300, 'x') + "/..", "Refused package file name \"" + std::string(200, 'x') +
                                          "...\": it has a \"..\" component"},
  };
  for (const auto& [name, message] : cases) {
    EXPECT_EQ(package->ReadFile(name).status().message(), message);
  }
  EXPECT_THAT(std::string(package->ReadFile("missing.bin").status().message()),
              HasSubstr(Pkg("missing.bin")));
}

TEST_F(PackageDirTest, ADirectoryIsRequired) {
  EXPECT_EQ(PackageDir::Open("").status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(PackageDir::Open(dir_.Path("none")).status().code(), absl::StatusCode::kNotFound);
  EXPECT_FALSE(PackageDir::Open(Pkg("model.bin")).ok());
  // The directory's own path is the caller's: a link there is followed.
  fs::create_directory_symlink(dir_.Path("pkg"), dir_.Path("pkg-link"));
  absl::StatusOr<PackageDir> linked = PackageDir::Open(dir_.Path("pkg-link"));
  ASSERT_TRUE(linked.ok()) << linked.status();
  EXPECT_EQ(*linked->ReadFile("model.bin"), "model");
  EXPECT_EQ(linked->path(), dir_.Path("pkg-link"));
}

TEST_F(PackageDirTest, BothWaysOfOpeningRefuseEveryLink) {
  absl::StatusOr<PackageDir> package = PackageDir::Open(dir_.Path("pkg"));
  ASSERT_TRUE(package.ok()) << package.status();
  struct Case {
    std::string name;
    int error;  // 0: opens
  };
  const std::vector<Case> cases = {
      {"model.bin", 0},        {"sub/deep.bin", 0},    {"out-link/secret.bin", ELOOP},
      {"file-link", ELOOP},    {"in-link", ELOOP},     {"sub-link/deep.bin", ELOOP},
      {"missing.bin", ENOENT}, {"model.bin/x", ENOTDIR},
  };
  for (bool use_openat2 : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (use_openat2 ? " (openat2)" : " (walk)"));
      errno = 0;
      UniqueFd fd(internal::OpenBeneath(package->fd(), internal::PackageNameComponents(c.name),
                                        O_RDONLY, use_openat2));
      EXPECT_EQ(fd.valid() ? 0 : errno, c.error);
    }
  }
}

TEST_F(PackageDirTest, OpensNoDescriptorItKeeps) {
  const int before = tolva_testing::OpenDescriptorCount();
  {
    absl::StatusOr<PackageDir> package = PackageDir::Open(dir_.Path("pkg"));
    ASSERT_TRUE(package.ok());
    for (const char* name : {"model.bin", "out-link/secret.bin", "sub/deep.bin", "fifo", "x/y"}) {
      package->ReadFile(name).IgnoreError();
      package->Resolve(name).IgnoreError();
    }
    EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before + 1);  // the directory's own
  }
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace file
