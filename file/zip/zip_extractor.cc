#include "file/zip/zip_extractor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <minizip/unzip.h>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "file/package_dir.h"
#include "file/remove_tree.h"
#include "file/unique_fd.h"
#include "util/path.h"

namespace file::zip {
namespace {

namespace fs = std::filesystem;

// Unix "made by" host number in the high byte of a central-directory entry.
constexpr int kHostUnix = 3;

// What each file and directory an archive makes costs against the byte
// bound on top of its bytes: a block and an inode, so that entries that
// make many empty directories or files stay within the bound too.
constexpr int64_t kBytesPerItem = 4096;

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

// `shown` as Shown() or QuotePackageName() give it.
absl::Status ErrnoError(int error, absl::string_view what, absl::string_view shown) {
  return absl::ErrnoToStatus(error, absl::StrCat(what, " ", shown));
}

// How a file outside the archive is named in messages, which may reach a
// user: its last component only, quoted and escaped.
std::string Shown(const fs::path& path) {
  fs::path name = path.filename();
  if (name.empty()) name = path.parent_path().filename();
  return QuotePackageName(name.string());
}

std::string EntryShown(absl::string_view name) {
  return absl::StrCat("Zip entry ", QuotePackageName(name));
}

using Kind = ExtractFailure::Kind;

// Records what `status`, a failure, was about.
absl::Status Failed(ExtractFailure* failure, Kind kind, absl::string_view entry_name,
                    absl::Status status) {
  failure->kind = kind;
  failure->entry_name = std::string(entry_name);
  return status;
}

// The two failures of the archive's entry list as a whole.
absl::Status UnreadableHeader(ExtractFailure* failure) {
  return Failed(failure, Kind::kUnreadableHeader, "",
                absl::DataLossError("Could not read a zip entry header."));
}
absl::Status BrokenEntryList(ExtractFailure* failure) {
  return Failed(failure, Kind::kBrokenEntryList, "",
                absl::DataLossError("The zip archive is corrupt."));
}

// Whether a name the package-name rule refuses leads out of the
// destination, rather than breaking one of the rule's other clauses.
bool Escapes(absl::string_view name) {
  if (IsAbsolutePath(name)) return true;
  for (absl::string_view component : absl::StrSplit(name, '/')) {
    if (component == "..") return true;
  }
  return false;
}

// One entry as the first pass over the archive found it.
struct Entry {
  std::string name;
  // Without empty and "." components.
  std::vector<std::string> components;
  bool is_directory = false;
};

// The files and directories the entries make, each directory counted once
// whether an entry names it or a file below it implies it.
class MadeItems {
 public:
  void Add(const Entry& entry) {
    const size_t directories =
        entry.is_directory ? entry.components.size() : entry.components.size() - 1;
    size_t node = 0;  // the destination
    for (size_t i = 0; i < directories; ++i) {
      auto [it, added] = directories_.try_emplace({node, entry.components[i]}, 0);
      if (added) {
        it->second = directories_.size();
        ++count_;
      }
      node = it->second;
    }
    if (!entry.is_directory) ++count_;
  }
  int64_t count() const { return count_; }

 private:
  // A directory's node by its parent's node and its name.
  absl::flat_hash_map<std::pair<size_t, std::string>, size_t> directories_;
  int64_t count_ = 0;
};

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The unpacked bytes so far against the bound.
struct Budget {
  int64_t limit = -1;  // negative: no bound
  int64_t used = 0;

  bool Take(int64_t n) {
    used += n;
    return limit < 0 || used <= limit;
  }
};

absl::Status TooLarge(int64_t size, int64_t limit) {
  return absl::ResourceExhaustedError(
      absl::StrCat("The zip archive would unpack to ", size, " bytes or more (", kBytesPerItem,
                   " for each file and directory it makes, and the files' bytes), more than the ",
                   limit, " bytes allowed."));
}

// Opens the directory `name` below `parent` without following a symbolic
// link, creating it first when `create` is set.
absl::StatusOr<UniqueFd> OpenSubdirectory(int parent, const std::string& name, bool create,
                                          absl::string_view shown) {
  if (create && mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
    return ErrnoError(errno, "Could not create directory", shown);
  }
  int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ErrnoError(errno, "Could not open directory", shown);
  return UniqueFd(fd);
}

bool IsSymbolicLinkEntry(const unz_file_info64& info) {
  if ((info.version >> 8) != kHostUnix) return false;
  return S_ISLNK(static_cast<mode_t>(info.external_fa >> 16));
}

// Reads the current entry's header and checks it against the bounds and the
// name rule; adds its declared size to `*declared`.
absl::StatusOr<Entry> ReadEntry(unzFile archive, const ExtractOptions& options,
                                uint64_t* declared, ExtractFailure* failure) {
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return UnreadableHeader(failure);
  }
  if (info.size_filename > static_cast<uLong>(options.max_entry_name_bytes)) {
    return absl::ResourceExhaustedError(absl::StrCat("A zip entry name has ", info.size_filename,
                                                     " bytes, more than the ",
                                                     options.max_entry_name_bytes, " allowed."));
  }
  Entry entry;
  entry.name.assign(info.size_filename, '\0');
  if (unzGetCurrentFileInfo64(archive, &info, entry.name.data(), entry.name.size() + 1, nullptr,
                              0, nullptr, 0) != UNZ_OK) {
    return UnreadableHeader(failure);
  }
  if (absl::Status named = CheckPackageName(entry.name); !named.ok()) {
    return Failed(failure, Escapes(entry.name) ? Kind::kEscapingName : Kind::kOther, entry.name,
                  absl::InvalidArgumentError(absl::StrCat("Zip entry: ", named.message())));
  }
  if (IsSymbolicLinkEntry(info)) {
    return absl::InvalidArgumentError(absl::StrCat(EntryShown(entry.name), " is a symbolic link."));
  }
  for (absl::string_view component : internal::PackageNameComponents(entry.name)) {
    entry.components.emplace_back(component);
  }
  if (entry.components.size() > static_cast<size_t>(options.max_entry_depth)) {
    return absl::ResourceExhaustedError(
        absl::StrCat(EntryShown(entry.name), " is nested ", entry.components.size(),
                     " levels deep, more than the ", options.max_entry_depth, " allowed."));
  }
  entry.is_directory = entry.name.back() == '/';
  *declared = SaturatingAdd(*declared, info.uncompressed_size);
  return entry;
}

// The first pass: every entry's header, checked before anything is written.
// `*declared` gets the declared sizes with each file and directory the
// entries make charged kBytesPerItem, and `*items_bytes` that charge alone.
absl::Status ReadEntries(unzFile archive, const ExtractOptions& options,
                         std::vector<Entry>* entries, uint64_t* declared, int64_t* items_bytes,
                         ExtractFailure* failure) {
  MadeItems made;
  int step = unzGoToFirstFile(archive);
  if (step != UNZ_OK && step != UNZ_END_OF_LIST_OF_FILE) {
    return UnreadableHeader(failure);
  }
  for (; step == UNZ_OK; step = unzGoToNextFile(archive)) {
    if (entries->size() == static_cast<size_t>(options.max_entries)) {
      return absl::ResourceExhaustedError(absl::StrCat(
          "The zip archive has more than the ", options.max_entries, " entries allowed."));
    }
    absl::StatusOr<Entry> entry = ReadEntry(archive, options, declared, failure);
    if (!entry.ok()) return entry.status();
    made.Add(*entry);
    if (made.count() > options.max_entries) {
      return absl::ResourceExhaustedError(
          absl::StrCat("The zip archive would make more than the ", options.max_entries,
                       " files and directories allowed."));
    }
    entries->push_back(*std::move(entry));
  }
  if (step != UNZ_END_OF_LIST_OF_FILE) {
    return BrokenEntryList(failure);
  }
  *items_bytes = made.count() * kBytesPerItem;
  *declared = SaturatingAdd(*declared, static_cast<uint64_t>(*items_bytes));
  return absl::OkStatus();
}

absl::Status WriteCurrentEntry(unzFile archive, int parent, const Entry& entry, Budget& budget,
                               ExtractFailure* failure) {
  const std::string& leaf = entry.components.back();
  UniqueFd out(openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                      0644));
  if (!out.valid()) {
    return ErrnoError(errno, "Could not create file for zip entry", QuotePackageName(entry.name));
  }
  if (unzOpenCurrentFile(archive) != UNZ_OK) {
    return Failed(failure, Kind::kUnopenableEntry, entry.name,
                  absl::DataLossError(absl::StrCat("Could not open ", EntryShown(entry.name), ".")));
  }
  std::vector<char> buffer(1 << 16);
  absl::Status status;
  Kind kind = Kind::kOther;
  while (status.ok()) {
    int n = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n == 0) break;
    if (n < 0) {
      status = absl::DataLossError(absl::StrCat("Could not read ", EntryShown(entry.name), "."));
      kind = Kind::kUnreadableEntry;
      break;
    }
    // Declared sizes may lie: the bytes themselves are counted too.
    if (!budget.Take(n)) {
      status = TooLarge(budget.used, budget.limit);
      break;
    }
    for (int done = 0; done < n;) {
      ssize_t w = write(out.get(), buffer.data() + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        status = ErrnoError(errno, "Could not write zip entry", QuotePackageName(entry.name));
        kind = Kind::kWriteFailed;
        break;
      }
      done += static_cast<int>(w);
    }
  }
  // Closing checks the CRC once the whole entry was read.
  int closed = unzCloseCurrentFile(archive);
  if (status.ok() && closed != UNZ_OK) {
    status = absl::DataLossError(absl::StrCat(EntryShown(entry.name), " is corrupt (",
                                              closed == UNZ_CRCERROR ? "bad CRC" : "read error",
                                              ")."));
    kind = Kind::kUnreadableEntry;
  }
  if (status.ok() && close(out.release()) != 0) {
    status = ErrnoError(errno, "Could not write zip entry", QuotePackageName(entry.name));
  }
  if (!status.ok()) return Failed(failure, kind, entry.name, status);
  return status;
}

// The second pass: unpacks the checked `entries` of `archive` below the
// directory `root`.
absl::Status UnpackAll(unzFile archive, const std::vector<Entry>& entries, int root,
                       Budget& budget, ExtractFailure* failure) {
  int step = unzGoToFirstFile(archive);
  for (const Entry& entry : entries) {
    if (step != UNZ_OK) {
      return BrokenEntryList(failure);
    }
    const size_t directories =
        entry.is_directory ? entry.components.size() : entry.components.size() - 1;
    UniqueFd dir(dup(root));
    if (!dir.valid()) {
      return ErrnoError(errno, "Could not open directory for zip entry",
                        QuotePackageName(entry.name));
    }
    for (size_t i = 0; i < directories; ++i) {
      absl::StatusOr<UniqueFd> next =
          OpenSubdirectory(dir.get(), entry.components[i], true, QuotePackageName(entry.name));
      if (!next.ok()) return next.status();
      dir = *std::move(next);
    }
    if (!entry.is_directory) {
      if (absl::Status s = WriteCurrentEntry(archive, dir.get(), entry, budget, failure); !s.ok()) {
        return s;
      }
    }
    step = unzGoToNextFile(archive);
  }
  if (step != UNZ_END_OF_LIST_OF_FILE) {
    return BrokenEntryList(failure);
  }
  return absl::OkStatus();
}

absl::Status Remove(const fs::path& path) {
  int error_number = 0;
  if (RemoveTree(path.string(), &error_number).ok()) return absl::OkStatus();
  return ErrnoError(error_number, "Could not remove", Shown(path));
}

// Moves everything in `from` into `to`. Directories present on both sides
// are merged; any other item in `to` with the same name as an unpacked one
// (a file, a symbolic link, a directory meeting a file) is replaced.
absl::Status MoveInto(int from, int to, const fs::path& to_path) {
  UniqueFd listing_fd(dup(from));
  if (!listing_fd.valid()) return ErrnoError(errno, "Could not list", Shown(to_path));
  DIR* listing = fdopendir(listing_fd.get());
  if (listing == nullptr) return ErrnoError(errno, "Could not list", Shown(to_path));
  listing_fd.release();
  std::vector<std::string> names;
  while (dirent* entry = readdir(listing)) {
    absl::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(listing);

  for (const std::string& name : names) {
    const fs::path target = to_path / name;
    struct stat source_stat;
    if (fstatat(from, name.c_str(), &source_stat, AT_SYMLINK_NOFOLLOW) != 0) {
      return ErrnoError(errno, "Could not inspect unpacked", QuotePackageName(name));
    }
    struct stat target_stat;
    if (fstatat(to, name.c_str(), &target_stat, AT_SYMLINK_NOFOLLOW) == 0) {
      const bool both_directories = S_ISDIR(source_stat.st_mode) && S_ISDIR(target_stat.st_mode);
      if (both_directories) {
        absl::StatusOr<UniqueFd> sub_from =
            OpenSubdirectory(from, name, false, QuotePackageName(name));
        if (!sub_from.ok()) return sub_from.status();
        absl::StatusOr<UniqueFd> sub_to = OpenSubdirectory(to, name, false, Shown(target));
        if (!sub_to.ok()) return sub_to.status();
        if (absl::Status s = MoveInto(sub_from->get(), sub_to->get(), target); !s.ok()) return s;
        continue;
      }
      // A file replaces a file or link by the rename itself; a directory in
      // the way, or a directory meeting a file or link, goes first.
      if (S_ISDIR(source_stat.st_mode) || S_ISDIR(target_stat.st_mode)) {
        if (absl::Status s = Remove(target); !s.ok()) return s;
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

// Unpacks the checked `entries` into a staging directory inside the open
// `destination`, then moves them into place.
absl::Status UnpackThroughStaging(unzFile archive, const std::vector<Entry>& entries,
                                  int destination, const fs::path& destination_path,
                                  Budget& budget, ExtractFailure* failure) {
  std::string staging_template = (destination_path / ".unzip-XXXXXX").string();
  if (mkdtemp(staging_template.data()) == nullptr) {
    return ErrnoError(errno, "Could not create a staging directory in", Shown(destination_path));
  }
  const fs::path staging_path(staging_template);
  absl::Status status;
  absl::StatusOr<UniqueFd> staging = OpenSubdirectory(
      destination, staging_path.filename().string(), false, Shown(staging_path));
  if (!staging.ok()) {
    status = staging.status();
  } else {
    status = UnpackAll(archive, entries, staging->get(), budget, failure);
    if (status.ok()) status = MoveInto(staging->get(), destination, destination_path);
  }
  absl::Status cleanup = Remove(staging_path);
  return status.ok() ? cleanup : status;
}

// ExtractZipArchive with `failure` always given.
absl::StatusOr<std::vector<std::string>> Extract(const std::string& archive_path,
                                                 const std::string& destination_path,
                                                 const ExtractOptions& options,
                                                 ExtractFailure* failure) {
  UnzFile archive(unzOpen64(archive_path.c_str()));
  if (archive.get() == nullptr) {
    return Failed(
        failure, Kind::kNotAnArchive, "",
        absl::NotFoundError(absl::StrCat(
            "Could not open ",
            options.archive_name.empty() ? Shown(archive_path)
                                         : QuotePackageName(options.archive_name),
            " as a zip archive.")));
  }
  // An archive refused by its headers is refused before anything is made.
  std::vector<Entry> entries;
  uint64_t declared = 0;
  int64_t items_bytes = 0;
  if (absl::Status s =
          ReadEntries(archive.get(), options, &entries, &declared, &items_bytes, failure);
      !s.ok()) {
    return s;
  }
  if (options.max_total_bytes >= 0 && declared > static_cast<uint64_t>(options.max_total_bytes)) {
    return TooLarge(static_cast<int64_t>(std::min<uint64_t>(declared, INT64_MAX)),
                    options.max_total_bytes);
  }

  const fs::path destination(destination_path);
  std::error_code ec;
  const bool existed = fs::exists(destination, ec);
  fs::create_directories(destination, ec);
  if (ec) return ErrnoError(ec.value(), "Could not create directory", Shown(destination));
  absl::Status status;
  UniqueFd destination_fd(open(destination_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct statvfs space;
  if (!destination_fd.valid()) {
    status = ErrnoError(errno, "Could not open directory", Shown(destination));
  } else if (fstatvfs(destination_fd.get(), &space) != 0) {
    status = ErrnoError(errno, "Could not inspect the file system of", Shown(destination));
  } else {
    const uint64_t free_bytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    // The files and directories are charged up front; the bytes as written.
    Budget budget{static_cast<int64_t>(std::min<uint64_t>(free_bytes, INT64_MAX)), items_bytes};
    if (options.max_total_bytes >= 0) budget.limit = std::min(budget.limit, options.max_total_bytes);
    status = declared > static_cast<uint64_t>(budget.limit)
                 ? TooLarge(static_cast<int64_t>(std::min<uint64_t>(declared, INT64_MAX)),
                            budget.limit)
                 : UnpackThroughStaging(archive.get(), entries, destination_fd.get(), destination,
                                        budget, failure);
  }
  if (!status.ok()) {
    // A destination made only for this archive holds nothing else, and goes
    // too, even when moving into it failed halfway.
    destination_fd.reset();
    if (!existed) RemoveTree(destination_path).IgnoreError();
    return status;
  }
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (Entry& entry : entries) names.push_back(std::move(entry.name));
  return names;
}

}  // namespace

absl::StatusOr<std::vector<std::string>> ExtractZipArchive(const std::string& archive_path,
                                                           const std::string& destination_path,
                                                           const ExtractOptions& options,
                                                           ExtractFailure* failure) {
  ExtractFailure unused;
  if (failure == nullptr) failure = &unused;
  *failure = {};
  absl::StatusOr<std::vector<std::string>> names =
      Extract(archive_path, destination_path, options, failure);
  if (!names.ok() && failure->kind == Kind::kNone) failure->kind = Kind::kOther;
  return names;
}

}  // namespace file::zip
