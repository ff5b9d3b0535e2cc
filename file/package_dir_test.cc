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
      {std::string(300, 'x') + "/..", "Refused package file name \"" + std::string(100, 'x') +
                                          "..." + std::string(97, 'x') +
                                          "/..\": it has a \"..\" component"},
  };
  for (const auto& [name, message] : cases) {
    EXPECT_EQ(package->ReadFile(name).status().message(), message);
  }
  EXPECT_EQ(package->ReadFile("missing.bin").status().message(),
            "Could not open package file \"" + Pkg("missing.bin") + "\": No such file or directory");
  // A long path keeps the name of its file.
  const std::string deep = std::string(250, 'd') + "/missing.bin";
  EXPECT_THAT(std::string(package->ReadFile(deep).status().message()),
              ::testing::AllOf(::testing::HasSubstr("d...d"),
                               ::testing::HasSubstr("d/missing.bin\": ")));
}

// Bytes that would start a new log line or steer a terminal are refused in
// names, and no message carries one raw.
TEST_F(PackageDirTest, ControlBytesAreRefusedAndNeverShownRaw) {
  absl::StatusOr<PackageDir> package = PackageDir::Open(dir_.Path("pkg"));
  ASSERT_TRUE(package.ok()) << package.status();
  struct Case {
    std::string name;
    std::string shown;  // as the message quotes it
  };
  const std::vector<Case> cases = {
      {"a\nb.bin", "a\\nb.bin"},
      {"model.bin\n2026-01-01 E forged line", "model.bin\\n2026-01-01 E forged line"},
      {"a\rb", "a\\rb"},
      {"\tb", "\\tb"},
      {"\x1b[2Jb", "\\x1b[2Jb"},
      {"a\x01", "a\\x01"},
      {"a\x1f", "a\\x1f"},
      {"a\x7f", "a\\x7f"},
      {"sub/\ndeep.bin", "sub/\\ndeep.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // Written, so that a refusal is the name's and not a missing file's.
    dir_.Write("pkg/" + c.name, "x");
    const std::string message =
        "Refused package file name \"" + c.shown + "\": it holds a control character";
    EXPECT_EQ(package->ReadFile(c.name).status().message(), message);
    EXPECT_EQ(package->OpenFile(c.name).status().message(), message);
    EXPECT_EQ(package->Resolve(c.name).status().message(), message);
    EXPECT_EQ(package->OpenDir(c.name).status().message(), message);
    EXPECT_EQ(CheckPackageName(c.name).message(), message);
  }
  // Printable bytes and UTF-8 stay names.
  for (const std::string name : {"a b.bin", "~!@#$%^&*()_+{}|:<>?", "f\xc3\xbcr.bin"}) {
    EXPECT_TRUE(CheckPackageName(name).ok()) << name;
  }
  // Whatever the name, a message about a file shows it escaped.
  const std::string missing = "missing\xff.bin";
  EXPECT_THAT(std::string(package->ReadFile(missing).status().message()),
              HasSubstr("/missing\\xff.bin\""));
}

TEST_F(PackageDirTest, DirectoriesOpenBelowWithoutLinks) {
  absl::StatusOr<PackageDir> package = PackageDir::Open(dir_.Path("pkg"));
  ASSERT_TRUE(package.ok()) << package.status();
  struct Case {
    std::string name;
    absl::StatusCode code;
    std::string message;  // when refused
  };
  const absl::StatusCode kOk = absl::StatusCode::kOk;
  const absl::StatusCode kRefused = absl::StatusCode::kInvalidArgument;
  const std::vector<Case> cases = {
      {"sub", kOk, ""},
      {"./sub/", kOk, ""},
      {"missing", absl::StatusCode::kNotFound, ""},
      {"out-link", kRefused,
       "Refused package file name \"out-link\": it passes through a symbolic link"},
      {"sub-link", kRefused,
       "Refused package file name \"sub-link\": it passes through a symbolic link"},
      {"model.bin", kRefused, "Package directory \"model.bin\" is not a directory"},
      {"../outside", kRefused,
       "Refused package file name \"../outside\": it has a \"..\" component"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    absl::StatusOr<PackageDir> below = package->OpenDir(c.name);
    absl::StatusOr<PackageDir> rooted = PackageDir::Open(dir_.Path("pkg"), c.name);
    EXPECT_EQ(below.status().code(), c.code) << below.status();
    EXPECT_EQ(rooted.status().code(), c.code) << rooted.status();
    if (c.code == kRefused) {
      EXPECT_EQ(below.status().message(), c.message);
      EXPECT_EQ(rooted.status().message(), c.message);
    }
    if (below.ok()) {
      EXPECT_EQ(below->path(), Pkg("sub"));
      EXPECT_EQ(*below->ReadFile("deep.bin"), "deep");
      // The descriptor's path names the directory opened, not what its path
      // names later.
      const std::string by_descriptor = below->DescriptorPath();
      fs::rename(Pkg("sub"), Pkg("sub-moved"));
      fs::create_directory_symlink("../outside", Pkg("sub"));
      absl::StatusOr<PackageDir> again = PackageDir::Open(by_descriptor);
      ASSERT_TRUE(again.ok()) << again.status();
      EXPECT_EQ(*again->ReadFile("deep.bin"), "deep");
      EXPECT_EQ(*below->ReadFile("deep.bin"), "deep");
      fs::remove(Pkg("sub"));
      fs::rename(Pkg("sub-moved"), Pkg("sub"));
    }
  }
  // The root itself is the caller's: a link there is followed.
  fs::create_directory_symlink(dir_.Path("pkg"), dir_.Path("pkg-link"));
  absl::StatusOr<PackageDir> rooted = PackageDir::Open(dir_.Path("pkg-link"), "sub");
  ASSERT_TRUE(rooted.ok()) << rooted.status();
  EXPECT_EQ(rooted->path(), dir_.Path("pkg-link/sub"));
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

// A failure about one file of a package names that file once, keeping its
// code; success and a failure already naming the file pass unchanged.
TEST(AnnotatePackageFileTest, NamesTheFileOnce) {
  const absl::Status cause = absl::InvalidArgumentError("ratio 17 is outside [0, 16]");
  const absl::Status named = AnnotatePackageFile(cause, "translation_model.pb");
  EXPECT_EQ(named.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(named.message(),
            "ratio 17 is outside [0, 16]; in package file \"translation_model.pb\"");
  EXPECT_EQ(AnnotatePackageFile(named, "translation_model.pb"), named);
  EXPECT_EQ(AnnotatePackageFile(named, "encode.tflite"), named);
  const absl::Status mapped = absl::InvalidArgumentError("The file is empty; /p/spm_de.model");
  EXPECT_EQ(AnnotatePackageFile(mapped, "spm_de.model"), mapped);
  EXPECT_TRUE(AnnotatePackageFile(absl::OkStatus(), "x.bin").ok());

  const absl::StatusOr<int> value = AnnotatePackageFile(absl::StatusOr<int>(3), "x.bin");
  EXPECT_EQ(*value, 3);
  const absl::Status escaped = AnnotatePackageFile(absl::StatusOr<int>(cause), "a\nb").status();
  EXPECT_EQ(escaped.message(), "ratio 17 is outside [0, 16]; in package file \"a\\nb\"");
  EXPECT_EQ(AnnotatePackageFile(escaped, "a\nb"), escaped);
}

}  // namespace
}  // namespace file
