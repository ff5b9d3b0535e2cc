/*
 * Offers file operations by name on top of the file factories: the factory for a name is looked up
 * and the call is forwarded to it, with errors returned as statuses. Overloads that return a value
 * wrap those that fill a pointer. Copying, creating parent directories and matching do more work
 * here, built from the simpler calls such as Open, Stat and Exists. Nothing is kept between calls;
 * callers steer them through Options, which are copied before they are changed. The path depth
 * functions at the end work on the text of the names alone.
 */
#include "file/base/interface/path_operations.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "file/base/interface/bulk.h"
#include "file/base/interface/file.h"
#include "file/base/interface/file_factory.h"
#include "file/base/options/file_properties.pb.h"
#include "file/base/interface/filename.h"
#include "file/base/interface/recursive_delete.h"
#include "file/base/interface/transfers.h"
#include "util/path.h"
#include "util/status/status.h"
#include "util/status/status_macros.h"
#include "util/status/status_proto_util.h"

namespace file {
namespace {

// The extended attributes a copy carries over to its destination.
constexpr absl::string_view kCopyableExtendedAttributesType =
    "type.googleapis.com/tech.file.CopyableExtendedAttributes";

// The factory of `lookup`; a failed look-up becomes INVALID_ARGUMENT naming
// `shown`.
absl::StatusOr<FileFactory*> FactoryFor(absl::string_view lookup, absl::string_view shown,
                                        const Options& options, absl::string_view what = "file") {
  FileFactory* factory = nullptr;
  // A look-up that succeeds without a factory counts as failed too. The look-up's own status is
  // dropped, so callers see INVALID_ARGUMENT whatever went wrong; functions that should pass that
  // status on call Find directly.
  if (!FileFactory::Find(lookup, &factory, options).ok() || factory == nullptr) {
    return absl::InvalidArgumentError(absl::StrCat("FileFactory not found for ", what, ": ", shown));
  }
  return factory;
}

absl::StatusOr<FileFactory*> FactoryFor(absl::string_view name, const Options& options) {
  return FactoryFor(name, name, options);
}

// Replaces any mask the caller had set, in a copy, so that the factory is asked just for the
// fields the operation reads.
Options WithStatMask(const Options& options, uint64_t mask) {
  Options copy = options;
  copy.mutable_stat()->set_mask(mask);
  return copy;
}

bool IsRootDirectory(absl::string_view name) { return FileName(name).is_root_directory(); }

// An existing directory counts as created; an existing file does not.
absl::Status MayCreateDirInternal(FileFactory* factory, absl::string_view name,
                                  const Options& options) {
  // Creating first and asking afterwards leaves no gap in which another process could make the
  // directory between a check and the creation.
  const absl::Status status = factory->CreateDir(name, options);
  // For an existing file this gives the FAILED_PRECONDITION of IsDirectory, not ALREADY_EXISTS.
  if (absl::IsAlreadyExists(status)) return IsDirectory(name, options);
  return status;
}

absl::Status RecursivelyCreateDirInternal(FileFactory* factory, absl::string_view name,
                                          const Options& options) {
  // Tries the deepest directory first and climbs on NOT_FOUND. For "/a/b/c" with nothing below the
  // root, c and b fail, a is created, and then b and c are created on the way back. When the
  // parent exists, one call is enough.
  const absl::Status status = MayCreateDirInternal(factory, name, options);
  if (status.ok()) return status;
  // The factory has dealt with the parents itself.
  if (util::HasPayloadWithType<CreateDirRecursed>(status)) {
    // The payload is a signal between the factory and this function, so it is taken off before the
    // status reaches the caller.
    return util::RemovePayloadWithType<CreateDirRecursed>(status);
  }
  // Making parents can only cure NOT_FOUND; another error, such as a denied permission, ends the
  // climb and is returned as it is.
  const absl::string_view parent = Dirname(name);
  // A name that is its own parent ("/") has nothing left to create.
  if (!absl::IsNotFound(status) || name.empty() || parent == name) return status;
  RETURN_IF_ERROR(RecursivelyCreateDirInternal(factory, parent, options));
  // The second try also accepts a directory that someone else has created in the meantime.
  return MayCreateDirInternal(factory, name, options);
}

}  // namespace

// Asks for no stat fields, since the status is the whole answer. NOT_FOUND means missing, while
// another error leaves the question open; Copy relies on that difference.
absl::Status Exists(absl::string_view name, const Options& options) {
  FileStat stat;
  return Stat(name, &stat, WithStatMask(options, tech::file::STAT_NONE));
}

absl::Status Stat(absl::string_view name, tech::file::StatProto* out, const Options& options) {
  // The cleaned name only selects the factory, so "/a/../b/x" is looked up as "/b/x"; the factory
  // itself receives the name as the caller wrote it.
  const std::string cleaned = CleanPath(name);
  ASSIGN_OR_RETURN(FileFactory * factory, FactoryFor(cleaned, options));
  return factory->Stat(name, out, options);
}

absl::StatusOr<tech::file::StatProto> Stat(absl::string_view name, const Options& options) {
  tech::file::StatProto out;
  RETURN_IF_ERROR(Stat(name, &out, options));
  return out;
}

absl::Status Stat(absl::string_view name, FileStat* out, const Options& options) {
  const std::string cleaned = CleanPath(name);
  ASSIGN_OR_RETURN(FileFactory * factory, FactoryFor(cleaned, options));
  return factory->Stat(name, out, options);
}

// The size is -1 after every failure, a directory included, because it is set first and replaced
// only at the end. The pointer must not be null.
absl::Status GetSize(absl::string_view name, int64_t* size, const Options& options) {
  *size = -1;
  FileStat stat;
  // The file type is requested along with the length, as the directory check below depends on it.
  RETURN_IF_ERROR(
      Stat(name, &stat, WithStatMask(options, tech::file::STAT_LENGTH | tech::file::STAT_FILE_TYPE)));
  if (stat.IsDirectory()) {
    return absl::FailedPreconditionError(absl::StrCat(name, " is a directory."));
  }
  *size = stat.length;
  return absl::OkStatus();
}

absl::StatusOr<int64_t> GetSize(absl::string_view name, const Options& options) {
  // Needs no initial value: the other overload sets it before anything can fail.
  int64_t size;
  RETURN_IF_ERROR(GetSize(name, &size, options));
  return size;
}

// Finds out by really opening the file for reading, so the answer holds for that moment and these
// options. Nothing was written, so a failed close does not matter.
absl::Status Readable(absl::string_view name, const Options& options) {
  File* f = nullptr;
  const absl::Status opened = Open(name, "r", &f, options);
  if (opened.ok()) {
    f->Close(options).IgnoreError();
    return absl::OkStatus();
  }
  // The canonical code: a "file"-space PERMISSION_DENIED carries the space
  // code 5 too, and is no missing file.
  if (absl::IsNotFound(opened)) return opened;
  // Errors other than a missing file share this code, so the cause is left in the message alone.
  return absl::FailedPreconditionError(absl::StrCat("File is not readable: ", opened.message()));
}

absl::Status IsDirectory(absl::string_view name, const Options& options) {
  // A root counts as a directory without a stat call.
  if (IsRootDirectory(name)) return absl::OkStatus();
  FileStat stat;
  // A missing name comes back as the error of Stat, which lets callers tell it from an existing
  // file that is no directory.
  RETURN_IF_ERROR(Stat(name, &stat, WithStatMask(options, tech::file::STAT_FILE_TYPE)));
  if (!stat.IsDirectory()) {
    return absl::FailedPreconditionError(absl::StrCat(name, " exists, but is not a directory"));
  }
  return absl::OkStatus();
}

absl::Status Delete(absl::string_view name, const Options& options) {
  ASSIGN_OR_RETURN(FileFactory * factory, FactoryFor(name, options));
  return factory->Delete(name, options);
}

absl::Status RecursivelyDelete(absl::string_view name, int* undeleted_directories,
                               int* undeleted_files, const Options& options) {
  FileFactory* factory = nullptr;
  // Find is called directly so that its own status reaches the caller, unlike in Delete.
  RETURN_IF_ERROR(FileFactory::Find(name, &factory, options));
  return RecursivelyDeleteWithFactory(factory, name, undeleted_directories, undeleted_files,
                                      options);
}

absl::Status RecursivelyDelete(absl::string_view name, const Options& options) {
  // Null pointers mean that the caller does not want the two counts.
  return RecursivelyDelete(name, nullptr, nullptr, options);
}

absl::Status DeleteMatching(absl::string_view pattern, const Options& options) {
  std::vector<std::string> names;
  // The match is complete before the first deletion, so a failed match deletes nothing.
  RETURN_IF_ERROR(Match(pattern, &names, options));
  return bulk::Delete(names, nullptr, options);
}

absl::Status Rename(absl::string_view from, absl::string_view to, const Options& options) {
  // The source name alone picks the factory, which then has to deal with the destination as well;
  // there is no fall-back to copying and deleting.
  ASSIGN_OR_RETURN(FileFactory * factory, FactoryFor(from, options));
  return factory->Rename(from, to, options);
}

absl::Status Copy(absl::string_view from, absl::string_view to, BandwidthLimit* limit,
                  const Options& options) {
  // One set of options describes both ends, so it is split into source_options and dest_options
  // below, and the copy settings are taken out of both.
  const CopyOptions& copy = options.copy();
  Options source_options = options;
  if (copy.has_source_open_file()) {
    *source_options.mutable_open_file() = copy.source_open_file();
  } else {
    // The general open settings apply to the destination; the source gets its own or none.
    source_options.clear_open_file();
  }
  source_options.clear_copy();
  File* source = nullptr;
  // Opened before the destination is touched, so a missing source cannot cost an existing
  // destination its contents. After this, each return has to close the source.
  RETURN_IF_ERROR(Open(from, "r", &source, source_options));

  Options dest_options = options;
  tech::file::OpenOptions* dest_open = dest_options.mutable_open_file();
  // With neither overwrite nor append set, an existing destination is refused. Append alone adds
  // to it and overwrite replaces it, but fail_if_exists wins over both.
  const bool must_not_exist =
      options.open_file().fail_if_exists() || (!copy.overwrite() && !copy.append());
  if (must_not_exist) dest_open->set_fail_if_exists(true);
  // Immutability is asked for when the destination is closed.
  if (dest_open->has_stat()) dest_open->mutable_stat()->clear_immutable();
  dest_options.clear_copy();
  // The token in the options belongs to the source side. The destination gets its own or none, so
  // the source's token is not used there.
  if (copy.has_destination_user_token()) {
    *dest_options.mutable_user_token() = copy.destination_user_token();
  } else {
    dest_options.clear_user_token();
  }
  if (copy.drop_rpc_authority()) dest_options.clear_rpc_authority();

  Options stat_options = source_options;
  stat_options.mutable_stat()->add_string_4(std::string(kCopyableExtendedAttributesType));
  tech::file::StatProto source_stat;
  // Carrying attributes over is a best effort: when this stat fails, the copy goes on without
  // them.
  if (Stat(from, &source_stat, stat_options).ok()) {
    for (const auto& attribute : source_stat.extended_attributes()) {
      *dest_open->mutable_stat()->add_extended_attributes() = attribute;
    }
  }
  // Under raw ciphertext access the destination is opened with the encryption mode of the source;
  // in other cases the mode is left as the options have it.
  if (dest_open->encryption_access() == tech::file::RAW_CIPHERTEXT_ACCESS &&
      source_stat.encryption_properties().has_encryption_mode()) {
    dest_open->mutable_stat()->mutable_encryption_properties()->set_encryption_mode(
        source_stat.encryption_properties().encryption_mode());
  }

  // Checking ahead of the open gives an error that names the destination. The flag set on the open
  // still covers a file created between the two steps.
  if (must_not_exist) {
    absl::Status exists = Exists(to, dest_options);
    // Only NOT_FOUND lets the copy proceed. After another error, such as a denied permission, it
    // is not known that the name is free.
    if (!absl::IsNotFound(exists)) {
      source->Close(source_options).IgnoreError();
      if (exists.ok()) {
        return absl::AlreadyExistsError(absl::StrCat("destination file ", to, " already exists"));
      }
      return exists;
    }
  }
  File* destination = nullptr;
  // Append counts only without overwrite. With both set, "w" empties the destination, its position
  // is 0 and the whole source is copied.
  const char* mode = copy.append() && !copy.overwrite() ? "a" : "w";
  if (absl::Status status = Open(to, mode, &destination, dest_options); !status.ok()) {
    source->Close(source_options).IgnoreError();
    return status;
  }

  absl::Status result;
  bool copy_bytes = true;
  // Appending continues an earlier copy: the destination is taken to hold the first bytes of the
  // source, without comparing them. With 300 bytes there and 1000 in the source, the source is
  // moved to 300 and the last 700 are copied.
  if (copy.append()) {
    int64_t position = 0;
    result = destination->Tell(&position, dest_options);
    if (!result.ok()) {
      copy_bytes = false;
    } else if (position >= 1) {
      result = source->Seek(position, source_options);
      if (!result.ok()) {
        copy_bytes = false;
        // The source is no longer than the destination: nothing to add.
        if (absl::IsOutOfRange(result)) result = absl::OkStatus();
      }
    }
  }
  // copy_bytes is still true only when the steps before succeeded, so no earlier error is
  // overwritten here.
  if (copy_bytes) result = CopyBytesToEnd(source, destination, limit, options);

  source->Close(source_options).IgnoreError();
  // Read from the caller's options, because the setting was cleared in dest_options for the open.
  if (options.open_file().stat().immutable()) {
    dest_options.mutable_close()->set_mutability(tech::file::CloseOptions::IMMUTABLE);
  }
  // Closed even after a failed copy, and the result counts: written bytes may fail as late as the
  // close.
  absl::Status closed = destination->Close(dest_options);
  if (closed.ok()) return result;
  if (result.ok()) return closed;
  // When both fail, the copy's error leads and the close failure is added to its message.
  return util::Annotate(result, absl::StrCat("failed to close destination: ", closed.ToString()));
}

absl::Status CreateDir(absl::string_view name, const Options& options) {
  // An empty name stands for the current directory, which exists by definition.
  if (name.empty()) return absl::AlreadyExistsError("Current directory . already exists");
  const std::string cleaned = CleanPath(name);
  // The closing slash lets the root of a factory be found and recognised when the caller leaves it
  // out, as with "/x" for a factory at "/x/".
  const std::string slashed = AddSlash(cleaned);
  ASSIGN_OR_RETURN(FileFactory * factory, FactoryFor(slashed, name, options));
  if (cleaned == "." || IsRootDirectory(slashed)) {
    return absl::AlreadyExistsError(
        absl::StrCat("Path ", name, " is a file factory root directory"));
  }
  return factory->CreateDir(name, options);
}

absl::Status RecursivelyCreateDir(absl::string_view name, const Options& options) {
  // An existing directory is a success here, where CreateDir reports ALREADY_EXISTS, so the call
  // can be repeated.
  if (name.empty()) return absl::OkStatus();
  const std::string cleaned = CleanPath(name);
  const std::string slashed = AddSlash(cleaned);
  ASSIGN_OR_RETURN(FileFactory * factory, FactoryFor(slashed, cleaned, options));
  if (cleaned == "." || IsRootDirectory(slashed)) return absl::OkStatus();
  Options recursive = options;
  // Tells the factory that it may create the parents itself; the helper climbs only if the factory
  // does not.
  recursive.mutable_create_dir()->set_recursive(true);
  // The cleaned name is passed on because the helper climbs by cutting off the last part; a
  // doubled or closing slash would yield the same directory again.
  return RecursivelyCreateDirInternal(factory, cleaned, recursive);
}

absl::Status Match(absl::string_view pattern, std::vector<std::string>* names,
                   const Options& options) {
  // Names are appended, so what the caller already had keeps its place and only the new part is
  // sorted.
  const size_t first = names->size();
  const absl::Status status =
      ForEachMatch(pattern, WithStatMask(options, tech::file::STAT_NONE),
                   [names](absl::string_view name, FileStat*, bool*) {
                     names->emplace_back(name);
                   });
  // Sorted even after an error, since the names found until then stay in the vector.
  std::sort(names->begin() + first, names->end());
  return status;
}

absl::StatusOr<std::vector<std::string>> Match(absl::string_view pattern,
                                               const Options& options) {
  std::vector<std::string> names;
  // A failed match returns just the error here; the names found so far are dropped, unlike in the
  // other overload.
  RETURN_IF_ERROR(Match(pattern, &names, options));
  return names;
}

absl::Status ForEachMatch(absl::string_view pattern, const Options& options,
                          const std::function<void(absl::string_view, FileStat*, bool*)>& fn) {
  // The extra argument makes a failed look-up speak of a pattern instead of a file.
  ASSIGN_OR_RETURN(FileFactory * factory, FactoryFor(pattern, pattern, options, "pattern"));
  // The explicit callback type selects the factory's overload that passes a FileStat pointer.
  return factory->Match(pattern, FileFactory::StatCallback(fn), options);
}

absl::Status ForEachMatch(
    absl::string_view pattern, const Options& options,
    const std::function<void(absl::string_view, const absl::StatusOr<tech::file::StatProto>&,
                             bool*)>& fn) {
  ASSIGN_OR_RETURN(FileFactory * factory, FactoryFor(pattern, pattern, options, "pattern"));
  // Here the callback gets a status or a stat for each entry, so it can see why a stat failed.
  return factory->Match(pattern, fn, options);
}

absl::Status MatchAndStat(absl::string_view pattern,
                          std::vector<std::pair<std::string, FileStat>>* pairs,
                          const Options& options) {
  const size_t first = pairs->size();
  const absl::Status status =
      ForEachMatch(pattern, options, [pairs](absl::string_view name, FileStat* stat, bool*) {
        // An entry without a stat is kept with a default FileStat, so no matched name is lost.
        pairs->emplace_back(std::string(name), stat != nullptr ? *stat : FileStat());
      });
  // Compares names alone; entries with the same name may end up in either order.
  std::sort(pairs->begin() + first, pairs->end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return status;
}

absl::Status FSStat(absl::string_view name, tech::file::FSStat* out, const Options& options) {
  ASSIGN_OR_RETURN(FileFactory * factory, FactoryFor(name, options));
  return factory->FSStat(name, out, options);
}

absl::StatusOr<tech::file::FSStat> FSStat(absl::string_view name, const Options& options) {
  tech::file::FSStat out;
  RETURN_IF_ERROR(FSStat(name, &out, options));
  return out;
}

absl::Status SetStat(absl::string_view name, tech::file::StatMask mask,
                     const tech::file::StatProto& stat, const Options& options) {
  ASSIGN_OR_RETURN(FileFactory * factory, FactoryFor(name, options));
  return factory->SetStat(name, mask, stat, options);
}

absl::Status Snapshot(absl::string_view from, absl::string_view to, const Options& options) {
  FileFactory* factory = nullptr;
  // The source name picks the factory, cleaned for the look-up only. A failed look-up returns its
  // own status.
  RETURN_IF_ERROR(FileFactory::Find(CleanPath(from), &factory, options));
  return factory->Snapshot(from, to, options);
}

absl::Status SnapshotFile(absl::string_view from, absl::string_view to, const Options& options) {
  // Refuses only what is known to be a directory. For a missing source or a failed stat, Snapshot
  // goes ahead and reports the error.
  if (IsDirectory(from, options).ok()) {
    return absl::FailedPreconditionError(absl::StrCat(from, " is a directory"));
  }
  return Snapshot(from, to, options);
}

int CountPathDepth(absl::string_view path) {
  int depth = 0;
  // Empty parts are skipped, so leading, doubled and closing slashes do not count and "/" has
  // depth 0. "/a/./b/../c" goes 1, 2, 1, 2 and ends at 2.
  for (absl::string_view part : absl::StrSplit(path, '/', absl::SkipEmpty())) {
    if (part == ".") continue;
    if (part == "..") {
      // Stays at 0 above the start, so "../a" has depth 1.
      depth = std::max(depth - 1, 0);
    } else {
      ++depth;
    }
  }
  return depth;
}

void BreadthFirstSplitIndex(absl::Span<const std::string> paths,
                            std::vector<std::vector<int>>* groups) {
  // Groups the indices by depth, shallowest first, so parents come in an earlier group than their
  // children. For "a/b", "c", "a" the depths are 2, 1, 1 and the groups are {1, 2} and {0}. A
  // depth without paths gets no empty group.
  groups->clear();
  std::vector<std::pair<int, int>> by_depth;  // (depth, index)
  by_depth.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    by_depth.emplace_back(CountPathDepth(paths[i]), static_cast<int>(i));
  }
  // Pairs of equal depth are ordered by index, which keeps the input order within a group.
  std::sort(by_depth.begin(), by_depth.end());
  // Lower than any depth, so the first entry opens a group before back() is used.
  int depth = -1;
  for (const auto& [d, index] : by_depth) {
    CHECK(d >= depth) << "di.first >= depth";
    if (d != depth) {
      groups->emplace_back();
      depth = d;
    }
    groups->back().push_back(index);
  }
}

void BreadthFirstSplit(const std::vector<std::string>& paths,
                       std::vector<std::vector<std::string>>* groups) {
  std::vector<std::vector<int>> indices;
  BreadthFirstSplitIndex(paths, &indices);
  groups->clear();
  for (const std::vector<int>& group : indices) {
    std::vector<std::string>& out = groups->emplace_back();
    // The indices refer to the unchanged input, so each path lands in the group of its depth in
    // input order.
    for (int i : group) out.push_back(paths[i]);
  }
}

}  // namespace file
