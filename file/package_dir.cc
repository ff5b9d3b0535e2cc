#include "file/package_dir.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "util/path.h"
#include "util/status/status.h"

namespace file {
namespace {

// The most of a name that a message shows, half from each end.
constexpr size_t kShownNameBytes = 200;

absl::Status Refused(absl::string_view name, absl::string_view why) {
  return absl::InvalidArgumentError(
      absl::StrCat("Refused package file name ", QuotePackageName(name), ": ", why));
}

absl::Status NotRegular(absl::string_view name) {
  return absl::InvalidArgumentError(
      absl::StrCat("Package file ", QuotePackageName(name), " is not a regular file"));
}

// The system's `error` on `name` below `dir`, quoted: a name comes from
// package data.
absl::Status Failed(int error, absl::string_view doing, absl::string_view name,
                    absl::string_view dir) {
  return absl::ErrnoToStatus(
      error, absl::StrCat("Could not ", doing, " package file ", QuotePackageName(JoinPath(dir, name))));
}

bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Cleared once openat2 answers ENOSYS (an older kernel) or EPERM (a sandbox
// that forbids it): the walk serves from then on.
std::atomic<bool> openat2_available{true};

// One component at a time, each opened with O_NOFOLLOW below the one before.
int OpenByWalk(int dir_fd, const std::vector<absl::string_view>& components, int flags) {
  UniqueFd parent;
  int at = dir_fd;
  int fd = -1;
  int error = 0;
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string component(components[i]);
    const bool last = i + 1 == components.size();
    fd = openat(at, component.c_str(), (last ? flags : O_PATH) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      break;
    }
    if (last) break;
    parent.reset(fd);
    fd = -1;
    // O_PATH with O_NOFOLLOW opens a link itself rather than failing.
    struct stat st;
    if (fstat(parent.get(), &st) != 0) {
      error = errno;
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
      break;
    }
    at = parent.get();
  }
  parent.reset();
  errno = error;
  return fd;
}

}  // namespace

std::string QuotePackageName(absl::string_view name) {
  if (name.size() <= kShownNameBytes) return absl::StrCat("\"", absl::CHexEscape(name), "\"");
  constexpr size_t kEnd = kShownNameBytes / 2;
  return absl::StrCat("\"", absl::CHexEscape(name.substr(0, kEnd)), "...",
                      absl::CHexEscape(name.substr(name.size() - kEnd)), "\"");
}

absl::Status AnnotatePackageFile(const absl::Status& status, absl::string_view name) {
  constexpr absl::string_view kNamed = "in package file ";
  const std::string quoted = QuotePackageName(name);
  // The name given nearest the cause stays the one shown.
  if (status.ok() || absl::StrContains(status.message(), kNamed) ||
      absl::StrContains(status.message(), name) || absl::StrContains(status.message(), quoted)) {
    return status;
  }
  return util::Annotate(status, absl::StrCat(kNamed, quoted));
}

namespace internal {

std::vector<absl::string_view> PackageNameComponents(absl::string_view name) {
  std::vector<absl::string_view> components;
  for (absl::string_view part : absl::StrSplit(name, '/')) {
    if (!part.empty() && part != ".") components.push_back(part);
  }
  return components;
}

int OpenBeneath(int dir_fd, const std::vector<absl::string_view>& components, int flags,
                bool use_openat2) {
  if (use_openat2 && openat2_available.load(std::memory_order_relaxed)) {
    const std::string joined = absl::StrJoin(components, "/");
    open_how how = {};
    how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, dir_fd, joined.c_str(), &how, sizeof(how));
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    openat2_available.store(false, std::memory_order_relaxed);
  }
  return OpenByWalk(dir_fd, components, flags);
}

}  // namespace internal

absl::Status CheckPackageName(absl::string_view name) {
  if (name.empty()) return Refused(name, "it is empty");
  if (name.find('\0') != absl::string_view::npos) return Refused(name, "it holds a NUL byte");
  // A line break or terminal control in a name would forge log lines.
  if (std::any_of(name.begin(), name.end(), IsControlByte)) {
    return Refused(name, "it holds a control character");
  }
  if (IsAbsolutePath(name)) return Refused(name, "it is absolute");
  if (HasStorageScheme(name)) return Refused(name, "it begins with a storage scheme");
  for (absl::string_view component : absl::StrSplit(name, '/')) {
    if (component == "..") return Refused(name, "it has a \"..\" component");
  }
  if (internal::PackageNameComponents(name).empty()) {
    return Refused(name, "it names no file below the directory");
  }
  return absl::OkStatus();
}

absl::StatusOr<PackageDir> PackageDir::Open(absl::string_view path) {
  if (path.empty()) {
    return absl::InvalidArgumentError("A package directory is required to name its files");
  }
  const std::string owned(path);
  UniqueFd fd(open(owned.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    return absl::ErrnoToStatus(
        errno, absl::StrCat("Could not open package directory ", QuotePackageName(owned)));
  }
  return PackageDir(owned, std::move(fd));
}

absl::StatusOr<PackageDir> PackageDir::Open(absl::string_view root, absl::string_view name) {
  absl::StatusOr<PackageDir> parent = Open(root);
  if (!parent.ok()) return parent.status();
  return parent->OpenDir(name);
}

absl::StatusOr<PackageDir> PackageDir::OpenDir(absl::string_view name) const {
  absl::StatusOr<UniqueFd> fd = OpenBelow(name, O_PATH);
  if (!fd.ok()) return fd.status();
  struct stat st;
  if (fstat(fd->get(), &st) != 0) return Failed(errno, "inspect", name, path_);
  if (!S_ISDIR(st.st_mode)) {
    return absl::InvalidArgumentError(
        absl::StrCat("Package directory ", QuotePackageName(name), " is not a directory"));
  }
  return PackageDir(JoinPath(path_, absl::StrJoin(internal::PackageNameComponents(name), "/")),
                    *std::move(fd));
}

std::string PackageDir::DescriptorPath() const { return absl::StrCat("/proc/self/fd/", fd_.get()); }

absl::StatusOr<UniqueFd> PackageDir::OpenBelow(absl::string_view name, int flags) const {
  if (absl::Status checked = CheckPackageName(name); !checked.ok()) return checked;
  UniqueFd fd(internal::OpenBeneath(fd_.get(), internal::PackageNameComponents(name), flags,
                                    /*use_openat2=*/true));
  int error = errno;
  struct stat st;
  // An O_PATH open with O_NOFOLLOW gives a last component that is a link
  // rather than failing.
  if (fd.valid() && (flags & O_PATH) != 0) {
    if (fstat(fd.get(), &st) != 0) {
      error = errno;
      fd.reset();
    } else if (S_ISLNK(st.st_mode)) {
      error = ELOOP;
      fd.reset();
    }
  }
  if (fd.valid()) return fd;
  if (error == ELOOP || error == EXDEV) return Refused(name, "it passes through a symbolic link");
  return Failed(error, "open", name, path_);
}

absl::StatusOr<UniqueFd> PackageDir::OpenFile(absl::string_view name) const {
  // Non-blocking, so that opening a planted FIFO cannot wait for a writer.
  absl::StatusOr<UniqueFd> fd = OpenBelow(name, O_RDONLY | O_NONBLOCK);
  if (!fd.ok()) return fd.status();
  struct stat st;
  if (fstat(fd->get(), &st) != 0) {
    return Failed(errno, "inspect", name, path_);
  }
  if (!S_ISREG(st.st_mode)) return NotRegular(name);
  const int status_flags = fcntl(fd->get(), F_GETFL);
  if (status_flags < 0 || fcntl(fd->get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    return Failed(errno, "open", name, path_);
  }
  return fd;
}

absl::StatusOr<std::string> PackageDir::ReadFile(absl::string_view name) const {
  absl::StatusOr<UniqueFd> fd = OpenFile(name);
  if (!fd.ok()) return fd.status();
  std::string bytes;
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = read(fd->get(), buffer, sizeof(buffer));
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(errno, "read", name, path_);
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

absl::StatusOr<std::string> PackageDir::Resolve(absl::string_view name) const {
  absl::StatusOr<UniqueFd> walked = OpenBelow(name, O_PATH);
  if (walked.ok()) {
    struct stat st;
    if (fstat(walked->get(), &st) != 0) {
      return Failed(errno, "inspect", name, path_);
    }
    // A loader that opens a FIFO by path would wait for a writer.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return NotRegular(name);
  } else if (walked.status().code() != absl::StatusCode::kNotFound) {
    return walked.status();
  }
  return JoinPath(path_, absl::StrJoin(internal::PackageNameComponents(name), "/"));
}

}  // namespace file
