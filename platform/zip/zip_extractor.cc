/*
 * Unpacks a zip archive through a staging directory and then moves the result into the
 * destination. The declared sizes are summed first; next the entries are written below the staging
 * directory, and only if that succeeds are they merged into place by renames. The walk through
 * directories uses open descriptors and refuses symbolic links at each step below the destination,
 * so a link there cannot lead it elsewhere. One byte budget is shared by the entries of an
 * archive. The staging directory is removed on success and on failure alike, which is why the
 * helpers may return early and leave partial output in it.
 */
#include "platform/zip/zip_extractor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "absl/strings/string_view.h"
#include <system_error>
#include <vector>

#include <minizip/unzip.h>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"

namespace platform::zip {
namespace {

namespace fs = std::filesystem;

// Unix "made by" host number in the high byte of a central-directory entry.
constexpr int kHostUnix = 3;

// Sole owner of a file descriptor, with -1 for none. Declaring the moves removes the copies, so
// two objects cannot close the same descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    // The other object gives up its descriptor before this one closes its own, so assigning an
    // object to itself keeps the descriptor open.
    reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor to the caller, who must close it from then on; the destructor then has
  // nothing to do.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Closes the archive on whichever path leaves the scope. The handle may be null, as it is when
// opening failed.
class UnzFile {
 public:
  explicit UnzFile(unzFile file) : file_(file) {}
  ~UnzFile() {
    if (file_ != nullptr) unzClose(file_);
  }
  unzFile get() const { return file_; }

 private:
  unzFile file_;
};

// Takes the error as a value, so the string building here cannot disturb it. The status code
// follows from the errno value, for example NotFound for ENOENT.
absl::Status ErrnoError(int error, absl::string_view what, absl::string_view path) {
  return absl::ErrnoToStatus(error, absl::StrCat(what, " \"", path, "\""));
}

// How a file outside the archive is named in messages, which may reach a
// user: its last component only.
std::string Shown(const fs::path& path) {
  fs::path name = path.filename();
  // A path with a trailing slash has an empty last component: "/data/models/de_en/" gives ""
  // first, and then "de_en" from its parent.
  if (name.empty()) name = path.parent_path().filename();
  return name.string();
}

// The unpacked bytes so far against the bound.
struct Budget {
  int64_t limit = -1;  // negative: no bound
  int64_t used = 0;

  // Counts the bytes first and then compares, so `used` includes the chunk that went over and can
  // be reported. Reaching the limit exactly is allowed. With a limit of 100000, a chunk of 65536
  // bytes passes and a second one makes 131072 and is refused.
  bool Take(int64_t n) {
    used += n;
    return limit < 0 || used <= limit;
  }
};

// Says "or more" because counting stops at the entry or chunk that passes the limit, so the full
// size is not known.
absl::Status TooLarge(int64_t size, int64_t limit) {
  return absl::ResourceExhaustedError(absl::StrCat("The zip archive would unpack to ", size,
                                                   " bytes or more, more than the ", limit,
                                                   " bytes allowed."));
}

// Opens the directory `name` below `parent` without following a symbolic
// link, creating it first when `create` is set.
absl::StatusOr<UniqueFd> OpenSubdirectory(int parent, const std::string& name, bool create,
                                          absl::string_view shown_path) {
  // An existing item is accepted at this point, since several entries may share a directory.
  // Whether it really is a directory is settled by the open below.
  if (create && mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
    return ErrnoError(errno, "Could not create directory", shown_path);
  }
  // O_NOFOLLOW and O_DIRECTORY make the open fail on a symbolic link or a plain file. An archive
  // with a file "a" and then an entry "a/b" therefore ends in an error here.
  int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ErrnoError(errno, "Could not open directory", shown_path);
  return UniqueFd(fd);
}

// The path components of an entry name, with empty and "." components
// dropped. Refuses names that could reach outside the directory they are
// unpacked into.
absl::StatusOr<std::vector<std::string>> EntryComponents(absl::string_view name) {
  // Also guarantees a non-empty name to the caller, which reads the last character after this
  // check.
  if (name.empty() || name.front() == '/') {
    return absl::InvalidArgumentError(
        absl::StrCat("Zip entry \"", name, "\" has an absolute or empty path."));
  }
  std::vector<std::string> components;
  for (absl::string_view part : absl::StrSplit(name, '/')) {
    // "a//./b.txt" becomes "a" and "b.txt". A name such as "./" leaves no components at all, which
    // the caller has to handle.
    if (part.empty() || part == ".") continue;
    // Refused wherever it stands, even in "a/../b", which would stay inside; resolving such names
    // is not attempted.
    if (part == "..") {
      return absl::InvalidArgumentError(
          absl::StrCat("Zip entry \"", name, "\" would be written outside the destination."));
    }
    components.emplace_back(part);
  }
  return components;
}

// The high byte of `version` names the system that made the entry, and for Unix the upper 16 bits
// of the external attributes hold the file mode. A version of 0x0314 shifts down to 3, so its mode
// is looked at; for other hosts those bits are not read as a mode.
bool IsSymbolicLinkEntry(const unz_file_info64& info) {
  if ((info.version >> 8) != kHostUnix) return false;
  return S_ISLNK(static_cast<mode_t>(info.external_fa >> 16));
}

absl::Status WriteCurrentEntry(unzFile archive, int parent, const std::string& leaf,
                               absl::string_view name, Budget& budget) {
  // The leaf is created relative to the open directory and is not followed if it is a link.
  // O_TRUNC lets a later entry with the same name replace the contents of an earlier one.
  UniqueFd out(openat(parent, leaf.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out.valid()) return ErrnoError(errno, "Could not create file for zip entry", name);
  if (unzOpenCurrentFile(archive) != UNZ_OK) {
    return absl::DataLossError(absl::StrCat("Could not open zip entry \"", name, "\"."));
  }
  std::vector<char> buffer(1 << 16);
  absl::Status status;
  while (status.ok()) {
    // Returns the number of bytes unpacked, 0 at the end of the entry and a negative value on
    // error. Each read is bounded by the buffer of 65536 bytes, so memory use does not grow with
    // the entry.
    int n = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n == 0) break;
    if (n < 0) {
      status = absl::DataLossError(absl::StrCat("Could not read zip entry \"", name, "\"."));
      break;
    }
    // Declared sizes may lie: the bytes themselves are counted too.
    if (!budget.Take(n)) {
      status = TooLarge(budget.used, budget.limit);
      break;
    }
    // write() may take fewer bytes than asked, so the rest is offered again from `done`. The break
    // on an error leaves only this loop; the outer one then ends because `status` is no longer ok.
    for (int done = 0; done < n;) {
      ssize_t w = write(out.get(), buffer.data() + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        status = ErrnoError(errno, "Could not write zip entry", name);
        break;
      }
      done += static_cast<int>(w);
    }
  }
  // Closing checks the CRC once the whole entry was read.
  int closed = unzCloseCurrentFile(archive);
  // The result of closing counts only if no error came before it, so the first failure is the one
  // reported.
  if (status.ok() && closed != UNZ_OK) {
    status = absl::DataLossError(absl::StrCat("Zip entry \"", name, "\" is corrupt (",
                                              closed == UNZ_CRCERROR ? "bad CRC" : "read error",
                                              ")."));
  }
  // Some write errors appear only on close, so its result is checked. The descriptor is released
  // first, which keeps the destructor from closing it a second time.
  if (status.ok() && close(out.release()) != 0) {
    status = ErrnoError(errno, "Could not write zip entry", name);
  }
  return status;
}

// The sum of the entries' declared sizes, checked against the bound before
// anything is written.
absl::Status CheckDeclaredSizes(unzFile archive, int64_t limit) {
  // Without a bound there is nothing to compare, so the pass over the entries is skipped.
  if (limit < 0) return absl::OkStatus();
  uint64_t total = 0;
  int step = unzGoToFirstFile(archive);
  for (; step == UNZ_OK; step = unzGoToNextFile(archive)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return absl::DataLossError("Could not read a zip entry header.");
    }
    total += info.uncompressed_size;
    // Checked after each entry, so the pass stops early. With a limit of 100 and entries of 60 and
    // 50 bytes, the second brings the total to 110 and the archive is refused.
    if (total > static_cast<uint64_t>(limit)) {
      // The total is unsigned and may lie above the signed range, so it is capped before it goes
      // into the message.
      return TooLarge(static_cast<int64_t>(std::min<uint64_t>(total, INT64_MAX)), limit);
    }
  }
  // The loop ends on any code other than UNZ_OK; only the end-of-list code means that the whole
  // directory was read.
  if (step != UNZ_END_OF_LIST_OF_FILE) return absl::DataLossError("The zip archive is corrupt.");
  return absl::OkStatus();
}

// Unpacks every entry of `archive` below the directory `root`.
absl::Status UnpackAll(unzFile archive, int root, Budget& budget) {
  // Goes back to the first entry, because the size check may have moved the archive's position.
  int step = unzGoToFirstFile(archive);
  while (step == UNZ_OK) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return absl::DataLossError("Could not read a zip entry header.");
    }
    // The first query supplies the length of the name and the second fills it in. The extra byte
    // offered is for the terminator, which lands on the string's own.
    std::string name(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(archive, &info, name.data(), name.size() + 1, nullptr, 0,
                                nullptr, 0) != UNZ_OK) {
      return absl::DataLossError("Could not read a zip entry header.");
    }
    // The system calls below take C strings and would stop at the NUL, so the name that was
    // checked and the name that was created could differ.
    if (name.find('\0') != std::string::npos) {
      return absl::InvalidArgumentError("A zip entry name holds a NUL byte.");
    }
    if (IsSymbolicLinkEntry(info)) {
      return absl::InvalidArgumentError(
          absl::StrCat("Zip entry \"", name, "\" is a symbolic link."));
    }
    absl::StatusOr<std::vector<std::string>> components = EntryComponents(name);
    if (!components.ok()) return components.status();
    // A trailing slash is what marks a directory entry. The split has dropped it, so it is read
    // from the name itself.
    const bool is_directory = name.back() == '/';
    if (components->empty()) {
      // An entry such as "./" means the root, which already exists, so it is skipped. A file entry
      // such as "." has nothing to be called and is an error.
      if (is_directory) {
        step = unzGoToNextFile(archive);
        continue;
      }
      return absl::InvalidArgumentError(absl::StrCat("Zip entry \"", name, "\" has no name."));
    }
    // For "a/b/" both components are directories to create; for "a/b.txt" only "a" is, and "b.txt"
    // is left as the file's name.
    const size_t directories = is_directory ? components->size() : components->size() - 1;
    // A duplicate, because `dir` closes what it holds at each step down and `root` is still needed
    // for the next entry.
    UniqueFd dir(dup(root));
    if (!dir.valid()) return ErrnoError(errno, "Could not open directory for zip entry", name);
    for (size_t i = 0; i < directories; ++i) {
      absl::StatusOr<UniqueFd> next = OpenSubdirectory(dir.get(), (*components)[i], true, name);
      if (!next.ok()) return next.status();
      // The child is already open, so the parent's descriptor can be closed by this assignment.
      // However deep the path, no more than two directories of the walk are open at once.
      dir = *std::move(next);
    }
    if (!is_directory) {
      if (absl::Status s =
              WriteCurrentEntry(archive, dir.get(), components->back(), name, budget);
          !s.ok()) {
        return s;
      }
    }
    step = unzGoToNextFile(archive);
  }
  if (step != UNZ_END_OF_LIST_OF_FILE) return absl::DataLossError("The zip archive is corrupt.");
  return absl::OkStatus();
}

// A path that does not exist counts as success, as remove_all() reports no error for it.
absl::Status RemoveTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);  // does not follow symbolic links
  if (ec) return ErrnoError(ec.value(), "Could not remove", Shown(path));
  return absl::OkStatus();
}

// Moves everything in `from` into `to`. Directories present on both sides
// are merged; any other item in `to` with the same name as an unpacked one
// (a file, a symbolic link, a directory meeting a file) is replaced.
absl::Status MoveInto(int from, int to, const fs::path& to_path) {
  // closedir() closes the descriptor it was given, while `from` is still needed for the renames
  // below, so the listing works on a duplicate.
  UniqueFd listing_fd(dup(from));
  if (!listing_fd.valid()) return ErrnoError(errno, "Could not list", Shown(to_path));
  DIR* listing = fdopendir(listing_fd.get());
  if (listing == nullptr) return ErrnoError(errno, "Could not list", Shown(to_path));
  // The listing owns the descriptor from here on. If fdopendir() had failed, it would still belong
  // to `listing_fd` and be closed there.
  listing_fd.release();
  // The names are collected before anything moves, because renaming entries out of a directory
  // while reading it could make the listing skip some.
  std::vector<std::string> names;
  while (dirent* entry = readdir(listing)) {
    absl::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(listing);

  for (const std::string& name : names) {
    const fs::path target = to_path / name;
    struct stat source_stat;
    // Looks at the item itself and not at what a link points to; the same flag below makes a link
    // in the destination count as a link, even one to a directory.
    if (fstatat(from, name.c_str(), &source_stat, AT_SYMLINK_NOFOLLOW) != 0) {
      return ErrnoError(errno, "Could not inspect unpacked", name);
    }
    struct stat target_stat;
    if (fstatat(to, name.c_str(), &target_stat, AT_SYMLINK_NOFOLLOW) == 0) {
      const bool both_directories = S_ISDIR(source_stat.st_mode) && S_ISDIR(target_stat.st_mode);
      // With "m/x" unpacked and "m/y" already present, "m" ends up holding both. The emptied
      // source directory stays in the staging tree and is removed with it.
      if (both_directories) {
        absl::StatusOr<UniqueFd> sub_from = OpenSubdirectory(from, name, false, name);
        if (!sub_from.ok()) return sub_from.status();
        absl::StatusOr<UniqueFd> sub_to = OpenSubdirectory(to, name, false, Shown(target));
        if (!sub_to.ok()) return sub_to.status();
        if (absl::Status s = MoveInto(sub_from->get(), sub_to->get(), target); !s.ok()) return s;
        continue;
      }
      // A file replaces a file or link by the rename itself; a directory in
      // the way, or a directory meeting a file or link, goes first.
      if (S_ISDIR(source_stat.st_mode) || S_ISDIR(target_stat.st_mode)) {
        if (absl::Status s = RemoveTree(target); !s.ok()) return s;
      }
    } else if (errno != ENOENT) {
      return ErrnoError(errno, "Could not inspect", Shown(target));
    }
    if (renameat(from, name.c_str(), to, name.c_str()) != 0) {
      return ErrnoError(errno, "Could not move unpacked entry to", Shown(target));
    }
  }
  return absl::OkStatus();
}

}  // namespace

absl::Status ExtractZipArchive(const std::string& archive_path,
                               const std::string& destination_path,
                               const ExtractOptions& options) {
  UnzFile archive(unzOpen64(archive_path.c_str()));
  if (archive.get() == nullptr) {
    return absl::NotFoundError(
        absl::StrCat("Could not open \"",
                     options.archive_name.empty() ? Shown(archive_path) : options.archive_name,
                     "\" as a zip archive."));
  }
  // An archive that says it is too large is refused before anything is made.
  if (absl::Status s = CheckDeclaredSizes(archive.get(), options.max_total_bytes); !s.ok()) {
    return s;
  }

  const fs::path destination(destination_path);
  std::error_code ec;
  // Has to be read before the directories are created; it decides below whether a failure may
  // remove the destination.
  const bool existed = fs::exists(destination, ec);
  fs::create_directories(destination, ec);
  if (ec) return ErrnoError(ec.value(), "Could not create directory", Shown(destination));
  UniqueFd destination_fd(open(destination_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!destination_fd.valid()) {
    return ErrnoError(errno, "Could not open directory", Shown(destination));
  }

  // Placed inside the destination so that the entries can normally be moved by rename, which does
  // not work across file systems.
  std::string staging_template = (destination / ".unzip-XXXXXX").string();
  // mkdtemp() replaces the X characters in the string itself, so the path is built from the
  // template only after this call.
  if (mkdtemp(staging_template.data()) == nullptr) {
    return ErrnoError(errno, "Could not create a staging directory in", Shown(destination));
  }
  const fs::path staging_path(staging_template);
  absl::Status status;
  // Opened by name relative to the destination's descriptor, so unpacking and moving both work
  // from descriptors instead of full paths.
  absl::StatusOr<UniqueFd> staging = OpenSubdirectory(
      destination_fd.get(), staging_path.filename().string(), false, Shown(staging_path));
  if (!staging.ok()) {
    status = staging.status();
  } else {
    Budget budget{options.max_total_bytes};
    status = UnpackAll(archive.get(), staging->get(), budget);
    if (status.ok()) status = MoveInto(staging->get(), destination_fd.get(), destination);
  }
  // Runs after success as well, as emptied directories may be left there. Its result is kept apart
  // so that it cannot hide an earlier error.
  absl::Status cleanup = RemoveTree(staging_path);
  if (!status.ok()) {
    // A destination made only for this archive holds nothing else, and goes
    // too, even when moving into it failed halfway.
    if (!existed) RemoveTree(destination).IgnoreError();
    return status;
  }
  // Reached only when the entries are in place, so an error here means that the staging directory
  // could not be removed.
  return cleanup;
}

}  // namespace platform::zip
