/*
 * Provides the default behaviour of a File object and the static and free functions that work on
 * files by name. A call by name first puts the name into canonical form, finds the factory
 * responsible for it and passes the work on; a name without a factory fails before any file is
 * touched. The legacy forms answer with a bool or a count and put details in an optional
 * file::Operation, while the newer ones return absl::Status and take file::Options. Bulk calls and
 * the directory walk are built from these single calls and combine their failures. The rest covers
 * bounds checks shared by reads and writes, a user name kept per thread, and the parsing of remote
 * names and search paths.
 */
#include "file/base/interface/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/substitute.h"
#include "base/init/init_ostrand.h"
#include "base/sync/per_thread.h"
#include "file/base/interface/compatibility.h"
#include "file/base/interface/file_factory.h"
#include "file/base/interface/path_operations.h"
#include "strings/bytes/cord_util.h"
#include "strings/pieces/memblock.h"
#include "util/glob.h"
#include "util/path.h"
#include "util/status/status.h"
#include "util/status/status_macros.h"

// Read in ParseRemoteName, and only for a server name to which no port was just appended.
ABSL_FLAG(bool, remote_replace_deprecated_port, true,
          "Replace the deprecated remote server port 4901 with 4903.");
// A retired flag is still accepted on the command line and has no effect, so existing invocations
// keep starting.
ABSL_RETIRED_FLAG(bool, file_open_rejects_ambiguous_paths, false, "Retired; read by nothing.");

namespace {

// In bytes. GetMemBlock tries a mapping from this size on, so 32768 is mapped if possible and
// 32767 is read straight away.
constexpr int64_t kMMapThreshold = 32768;
// 16 MiB. A block of 40 MiB is therefore requested as 16, 16 and 8 as long as each read is
// complete.
constexpr int64_t kMaxReadPerCall = 16 << 20;

// Asks for the mode alone, which is what the directory walk needs to tell directories from files.
// The object is built once, on first use, and deliberately not destroyed, so it stays valid during
// static destruction.
const file::Options& OptionsWithModeStat() {
  static const file::Options* options = [] {
    auto* o = new file::Options(file::Defaults());
    o->mutable_stat()->set_mask(tech::file::STAT_MODE);
    return o;
  }();
  return *options;
}

// The setter and the getter must pass the address of this same key, since it identifies their slot
// in each thread.
std::atomic<int> s_key_current_thread_user_name{0};

}  // namespace

// ---- The object ----

File::File(absl::string_view name) : filename_(name) { CheckInitOstrandIsDone("File"); }

File::~File() = default;

// Asks by the stored name and not through any state of an open file.
absl::Status File::Stat(tech::file::StatProto* out, const file::Options& options) {
  return file::Stat(filename_, out, options);
}

absl::Status File::Stat(FileStat* out, const file::Options& options) {
  return file::Stat(filename_, out, options);
}

bool File::StatWithOp(FileStat* out, file::Operation* op) { return StatWithOp(filename_, out, op); }

// GetSize stores -1 when the stat fails, so dropping the status still leaves callers a sign of
// failure, though not the reason.
int64_t File::Size() {
  int64_t size = -1;
  file::GetSize(this, &size, file::Defaults()).IgnoreError();
  return size;
}

int64_t File::PRead(int64_t position, void* buffer, int64_t n) {
  absl::Cord cord;
  const absl::Status status = PRead(position, &cord, n, file::Defaults());
  // Reaching the end of the file is not a failure here: the bytes the cord holds are still copied,
  // possibly 0, and -1 is kept for real errors.
  if (!status.ok() && !absl::IsOutOfRange(status)) {
    VLOG(1) << "PRead(" << filename_ << ") returned non-OK: " << util::StatusToString(status);
    return -1;
  }
  // A kind that returns more than asked for must not overrun the buffer.
  return static_cast<int64_t>(TOLVAx_CopyCordPrefix(cord, n < 0 ? 0 : static_cast<size_t>(n),
                                                     static_cast<char*>(buffer)));
}

namespace {

// Runs `call` inside `op` under `method`; a failure sets UNKNOWN there.
template <typename T>
T WithOpRecord(file::Operation* op, absl::string_view method, absl::string_view name,
               const std::function<T()>& call, const std::function<bool(T)>& failed) {
  // Without a record there is nothing to start or finish, and the failure shows only in the
  // result.
  if (op == nullptr) return call();
  op->InternalStart(method, name);
  const T result = call();
  // Must come before InternalFinish so that the record is closed with the failure in it. The
  // wrapped call yields only a value, so there is no text to pass on.
  if (failed(result)) op->set_status(absl::UnknownError(""));
  op->InternalFinish();
  return result;
}

bool IsFalse(bool b) { return !b; }

}  // namespace

// Only a negative count is a failure; a short read, or 0 at the end of the file, leaves the record
// without an error.
int64_t File::PReadWithOp(int64_t position, void* buffer, int64_t n, file::Operation* op) {
  return WithOpRecord<int64_t>(
      op, "PRead", filename_, [&] { return PRead(position, buffer, n); },
      [](int64_t r) { return r < 0; });
}

// Kinds of file without asynchronous writes end the process here. LOG(FATAL) does not return,
// which is why there is no return statement.
bool File::PWriteAsync(int64_t, IOBuffer*, int64_t*, AsyncIO*) {
  LOG(FATAL) << "PWriteAsync not supported on " << filename_;
}

// The record is finished as soon as PWriteAsync returns, so it covers the outcome of that call
// itself and not what is reported through `done` afterwards.
bool File::PWriteAsyncWithOp(int64_t position, IOBuffer* data, int64_t* written, AsyncIO* done,
                             file::Operation* op) {
  return WithOpRecord<bool>(
      op, "WriteAsync", filename_, [&] { return PWriteAsync(position, data, written, done); },
      IsFalse);
}

bool File::PReadAsync(int64_t, int64_t, IOBuffer*, int64_t*, AsyncIO*) {
  LOG(FATAL) << "PReadAsync not supported on " << filename_;
}

bool File::PReadAsyncWithOp(int64_t position, int64_t n, IOBuffer* out, int64_t* read,
                            AsyncIO* done, file::Operation* op) {
  return WithOpRecord<bool>(
      op, "ReadAsync", filename_, [&] { return PReadAsync(position, n, out, read, done); },
      IsFalse);
}

// Prefers a mapping for large blocks and falls back to reading into memory. The result is null
// only when the fallback fails too, and a non-null block passes to the caller.
TOLVAx_strings::MemBlock* File::GetMemBlock(int64_t position, int64_t size, int64_t mlock_bytes) {
  VLOG(3) << "Getting MemBlock - position=" << position << " size=" << size
          << " mlock_bytes=" << mlock_bytes;
  TOLVAx_strings::MemBlock* block = nullptr;
  if (size >= kMMapThreshold) block = TryMMap(position, size);
  if (block == nullptr) block = StdGetMemBlockFromDisk(position, size);
  // Locking is best effort: a failure is logged and the block is still returned. Zero means no
  // locking was asked for.
  if (block != nullptr && mlock_bytes != 0 &&
      !block->MLockGeneral(true, 0, static_cast<size_t>(mlock_bytes))) {
    LOG(ERROR) << "GetMemBlock(): MLockGeneral failed and ignored";
  }
  return block;
}

// Returns either the full range or null, never a shortened block. A size of 0 skips the loop and
// gives an empty block.
TOLVAx_strings::MemBlock* File::StdGetMemBlockFromDisk(int64_t position, int64_t size) {
  VLOG(3) << "Creating a newed memblock of size " << size;
  if (size < 0) return nullptr;
  // The nothrow form turns a failed allocation into a null result instead of an exception.
  char* data = new (std::nothrow) char[static_cast<size_t>(size)];
  if (data == nullptr) return nullptr;
  auto* block = new TOLVAx_strings::NewedMemBlock(data, static_cast<size_t>(size));
  int64_t done = 0;
  while (done < size) {
    const int64_t got = PRead(position + done, data + done, std::min(size - done, kMaxReadPerCall));
    // Stops on -1 and on 0 alike; without the 0 case, a file shorter than the requested range
    // would keep the loop running for ever.
    if (got < 1) break;
    done += got;
  }
  if (done == size) return block;
  // Limited to the first 100 occurrences, so repeated short reads cannot flood the log.
  LOG_FIRST_N(ERROR, 100) << absl::Substitute("Tried to read $0 bytes at offset $1. Read only $2.",
                                              size, position, done);
  // The block was given the buffer at construction, so only the block is deleted here.
  delete block;
  return nullptr;
}

std::string File::GetCurrentErrorMessage() {
  LOG(WARNING) << "GetCurrentErrorMessage is not implemented for " << filename_;
  return "error messages not implemented";
}

file::ErrorCode File::GetCurrentErrorCode() {
  LOG(WARNING) << "GetCurrentErrorCode is not implemented for " << filename_;
  return file::UNKNOWN_ERROR;
}

// Unlike the two getters above, which warn and answer with a placeholder, this ends the process.
void File::ClearError() { LOG(FATAL) << "ClearError is not implemented for " << filename_; }

bool File::Resize(int64_t, file::Operation*) {
  LOG(FATAL) << "Resize not supported on " << filename_;
}

bool File::Open() {
  LOG(WARNING) << "File::Open is deprecated (and unimplemented)";
  return false;
}

// With the default Open, which returns false, the record ends up with UNKNOWN.
bool File::OpenWithOp(file::Operation* op) {
  return WithOpRecord<bool>(op, "Open", filename_, [&] { return Open(); }, IsFalse);
}

// ---- Bounds ----

absl::Status File::ValidatePReadBounds(int64_t position, int64_t n, int64_t size,
                                       int64_t* to_read, const file::Options& options) {
  *to_read = 0;
  if (n < 0) {
    return absl::InvalidArgumentError(
        absl::Substitute("Number of bytes to be read must be nonnegative but was $0", n));
  }
  // Comes before the position checks, so an empty read succeeds at any position, even a negative
  // one or one past the end.
  if (n == 0) return absl::OkStatus();
  if (position < 0) {
    return absl::InvalidArgumentError(
        absl::Substitute("Position from which to read must be nonnegative but was $0", position));
  }
  // A position equal to the size already counts as past the end, because at least one byte is
  // wanted here.
  if (position >= size) {
    return absl::OutOfRangeError(
        absl::Substitute("Position from which to read $0 is greater than size $1", position, size));
  }
  *to_read = std::min(size - position, n);
  // The subtraction cannot overflow since 0 <= position < size, whereas position + n could. With
  // size 10, position 7 and n 5, `to_read` is 3; that is OK if partial reads are allowed and
  // OUT_OF_RANGE otherwise. The count is set in both cases, so the caller can still deliver those
  // 3 bytes.
  if (size - position >= n || options.read().allow_partial_read()) return absl::OkStatus();
  return absl::OutOfRangeError(absl::Substitute(
      "$0 bytes requested at position $1 but file size is only $2 bytes; $3 bytes have been read.",
      n, position, size, *to_read));
}

absl::Status File::ValidatePWriteBounds(int64_t position, int64_t size, const absl::Cord& data,
                                        int64_t* written, const file::Options&) {
  // Writing nothing succeeds with a count of 0 whatever the position, as the checks below are
  // skipped.
  if (data.empty()) {
    if (written != nullptr) *written = 0;
    return absl::OkStatus();
  }
  // Stays -1 when a check fails; after an OK result the caller still has to store the real count.
  if (written != nullptr) *written = -1;
  if (position < 0) {
    return absl::InvalidArgumentError(
        absl::Substitute("Write position must be >= 0 but was $0", position));
  }
  // Writing at exactly the size appends; beyond it there would be a gap. With size 5, position 5
  // passes and 6 is refused.
  if (size < position) {
    return absl::OutOfRangeError(
        absl::Substitute("Write position must be <= size ($0) but was $1", size, position));
  }
  return absl::OkStatus();
}

// ---- Canonical names ----

std::string File::CanonicalizeFileName(absl::string_view name) {
  return file::CanonicalFileName(name);
}

// ---- Operations by name ----

bool File::StatWithOp(absl::string_view name, FileStat* out, file::Operation* op) {
  // Cleared first, so a failure before the factory is reached cannot leave values from an earlier
  // stat.
  if (out != nullptr) out->Clear();
  std::string canonical;
  // A string_view need not end in a zero byte, hence the temporary string, which lives until the
  // call returns.
  FileFactory* factory = FileFactory::StatPrepare(std::string(name).c_str(), &canonical);
  if (factory == nullptr) {
    file::SetOpStatus(FileFactory::UnknownFileFactoryError(name), op);
    return false;
  }
  // Without a record the factory's status is reduced to the bool, while a missing factory has
  // already been logged by SetOpStatus.
  if (op != nullptr) return factory->StatWithOp(canonical.c_str(), out, op);
  return factory->Stat(canonical, out, file::Defaults()).ok();
}

namespace {

// The factory of a pattern, logging and recording when there is none.
FileFactory* MatchFactory(absl::string_view pattern, std::string* canonical,
                          file::Operation* op) {
  FileFactory* factory = FileFactory::ExtendedMatchPrepare(std::string(pattern).c_str(), canonical);
  if (factory == nullptr) {
    file::LogUnsupportedFile(*canonical);
    // Callers only test for null afterwards, so the error has to be recorded here.
    file::SetOpStatus(FileFactory::UnknownFileFactoryError(pattern), op);
  }
  return factory;
}

// The factory of a canonical name by the defaults, recording a failure.
FileFactory* FactoryWithOp(const std::string& canonical, file::Operation* op) {
  FileFactory* factory = nullptr;
  const absl::Status found = FileFactory::Find(canonical, &factory, file::Defaults());
  if (!found.ok()) {
    file::SetOpStatus(found, op);
    return nullptr;
  }
  return factory;
}

// The bulk forms by name: one call on the factory every name shares, else
// one by one with a private record.
bool BulkByName(const std::vector<std::string>& names, std::vector<bool>* results,
                file::Operation* op, absl::string_view label,
                const std::function<bool(FileFactory*, const std::vector<std::string>&)>& bulk,
                const std::function<bool(const std::string&, file::Operation*)>& single) {
  // Has to come before canonical[0] is read. `results` is left as it was in this case.
  if (names.empty()) return true;
  std::vector<std::string> canonical;
  canonical.reserve(names.size());
  for (const std::string& name : names) canonical.push_back(File::CanonicalizeFileName(name));
  FileFactory* common = FileFactory::FindFactoryOrNull(canonical[0]);
  // One name with another factory, or with none, resets `common` and ends the loop. For
  // /fake/missing and /other/b the second name does this, and the calls then run one by one.
  for (size_t i = 1; common != nullptr && i < canonical.size(); ++i) {
    if (FileFactory::FindFactoryOrNull(canonical[i]) != common) common = nullptr;
  }
  if (common != nullptr) return bulk(common, canonical);
  // RunEachWithPrivateOperation appends its outcomes, so old entries would shift them away from
  // the index of their name.
  if (results != nullptr) results->clear();
  LOG(WARNING) << label << "falls back to slow serial operations for files from different factories.";
  // Each call gets its own record; `op` receives the first failure, and later names are still
  // tried.
  return file::RunEachWithPrivateOperation(
      canonical.size(), results, op,
      [&](size_t i, file::Operation* mine) { return single(canonical[i], mine); });
}

}  // namespace

bool File::ExtendedMatchWithOp(absl::string_view pattern, std::vector<std::string>* out,
                               file::MatchType type, file::Operation* op) {
  std::string canonical;
  FileFactory* factory = MatchFactory(pattern, &canonical, op);
  // With a null factory the error is already in the record, so the call just answers false.
  return factory != nullptr && factory->MatchWithOp(canonical.c_str(), out, type, op);
}

bool File::MatchStatWithOp(absl::string_view pattern, std::vector<std::string>* names,
                           std::vector<FileStat>* stats, file::MatchType type,
                           tech::file::StatMask mask, file::Operation* op) {
  std::string canonical;
  FileFactory* factory = MatchFactory(pattern, &canonical, op);
  return factory != nullptr &&
         factory->MatchStatWithOp(canonical.c_str(), names, stats, type, mask, op);
}

bool File::SetAttributesWithOp(absl::string_view name, Attr_t attributes, file::Operation* op) {
  // Kept in a local variable because the factory is handed a pointer into it.
  const std::string canonical = CanonicalizeFileName(name);
  FileFactory* factory = FactoryWithOp(canonical, op);
  return factory != nullptr && factory->SetAttributesWithOp(canonical.c_str(), attributes, op);
}

bool File::SetAttributes(absl::string_view name, Attr_t attributes) {
  // A local record takes the status, which is then dropped; with a null one, a failure to find the
  // factory would be logged as an error.
  file::Operation op;
  return SetAttributesWithOp(name, attributes, &op);
}

bool File::SetStatWithOp(absl::string_view name, const file::SetStatOptions& options,
                         file::Operation* op) {
  const std::string canonical = CanonicalizeFileName(name);
  FileFactory* factory = FactoryWithOp(canonical, op);
  return factory != nullptr && factory->SetStatWithOp(canonical, options, op);
}

bool File::Statfs(absl::string_view name, int64_t* total, int64_t* used, int64_t* free) {
  const std::string canonical = CanonicalizeFileName(name);
  FileFactory* factory = nullptr;
  // A name without a factory leaves the three outputs untouched and is not recorded anywhere; the
  // caller sees only false.
  if (!FileFactory::Find(canonical, &factory, file::Defaults()).ok()) return false;
  return factory->Statfs(canonical.c_str(), total, used, free);
}

bool File::BulkSetAttributesWithOp(const std::vector<std::string>& names, Attr_t attributes,
                                   std::vector<bool>* results, file::Operation* op) {
  return BulkByName(
      names, results, op, "File::BulkSetAttributesWithOp ",
      [&](FileFactory* f, const std::vector<std::string>& canonical) {
        // The shared factory works on the caller's record and results directly, while the serial
        // form below uses the private record `mine`.
        return f->BulkSetAttributesWithOp(canonical, attributes, results, op);
      },
      [&](const std::string& name, file::Operation* mine) {
        // The name is already canonical and goes through the conversion again, so canonical names
        // must map to themselves.
        return SetAttributesWithOp(name, attributes, mine);
      });
}

bool File::BulkSetAttributes(const std::vector<std::string>& names, Attr_t attributes,
                             std::vector<bool>* results) {
  file::Operation op;
  return BulkSetAttributesWithOp(names, attributes, results, &op);
}

bool File::BulkSetStatWithOp(const std::vector<std::string>& names,
                             const file::SetStatOptions& options, std::vector<bool>* results,
                             file::Operation* op) {
  return BulkByName(
      names, results, op, "File::BulkSetStat ",
      [&](FileFactory* f, const std::vector<std::string>& canonical) {
        return f->BulkSetStatWithOp(canonical, options, results, op);
      },
      [&](const std::string& name, file::Operation* mine) {
        return SetStatWithOp(name, options, mine);
      });
}

// Without a record the walk stats for the mode alone, and failures show up in `errors` or in the
// log.
void File::DFListFileAndDir(const std::string& root, file::MatchType type,
                            std::vector<std::string>* files, std::vector<std::string>* dirs,
                            int* errors) {
  DFListFileAndDirWithOp(root, type, files, dirs, errors, nullptr);
}

// Walks depth first from `root`, which may itself be a plain file and is then the only entry. The
// output lists are optional and appended to, and `errors` is added to, so callers set it to a
// starting value. An entry that cannot be statted is skipped and the walk goes on with its
// siblings.
void File::DFListFileAndDirWithOp(const std::string& root, file::MatchType type,
                                  std::vector<std::string>* files,
                                  std::vector<std::string>* dirs, int* errors,
                                  file::Operation* op) {
  // Only paths that no factory claims reach the local file system, where
  // directory links can form cycles.
  const bool guard =
      absl::IsNotFound(FileFactory::FindFactory(root, nullptr, nullptr, file::Defaults()));
  // Device and inode together identify a directory whatever path led to it.
  absl::flat_hash_set<std::pair<dev_t, ino_t>> visited;
  // Leaves a failure that is already in the record alone, so a general message cannot replace a
  // more precise one.
  auto fail = [&](absl::Status status) {
    if (op != nullptr && op->status().ok()) op->set_status(std::move(status));
  };
  // A std::function because the lambda has to call itself; the path is taken by value because it
  // is edited.
  std::function<void(std::string)> visit = [&](std::string path) {
    if (!path.empty() && path.back() == '/') path.pop_back();
    FileStat stat;
    bool ok = false;
    if (!path.empty()) {
      std::string canonical;
      FileFactory* factory = FileFactory::StatPrepare(path.c_str(), &canonical);
      if (factory == nullptr) {
        file::SetOpStatus(FileFactory::UnknownFileFactoryError(path), op);
      } else if (op != nullptr) {
        // The factory starts the record it is given afresh, which would wipe
        // a failure met earlier in the walk: it gets a copy.
        file::Operation mine;
        mine.CopyFrom(*op);
        // The copy keeps the caller's settings, but an earlier failure must not be mistaken for
        // the outcome of this stat.
        mine.ClearError();
        ok = factory->StatWithOp(canonical.c_str(), &stat, &mine);
        if (!ok) fail(mine.status());
      } else {
        ok = factory->Stat(canonical, &stat, OptionsWithModeStat()).ok();
      }
    }
    if (!ok) {
      // Takes effect only if no status was recorded so far; after a failed stat with a record, the
      // factory's own error is already in place.
      fail(absl::UnknownError(absl::Substitute("Error trying to stat '$0'", path)));
      if (errors != nullptr) ++*errors;
      VLOG(2) << "Listing found bad filename of " << path;
      return;
    }
    if (!stat.IsDirectory()) {
      if (files != nullptr) files->push_back(path);
      return;
    }
    if (guard) {
      struct stat st;
      // stat follows links, so a link to a directory yields the device and inode of its target,
      // which is what exposes a cycle.
      if (::stat(path.c_str(), &st) != 0) {
        if (errors != nullptr) ++*errors;
        return;
      }
      // A directory met again is listed under its new path but not entered, which is what ends a
      // cycle.
      if (!visited.insert({st.st_dev, st.st_ino}).second) {
        if (dirs != nullptr) dirs->push_back(path);
        return;
      }
    }
    // Escaping makes wildcard characters in a directory name literal, so a directory called "a*"
    // does not match the contents of "ab".
    const std::string pattern = util::GlobEscape(path) + "/*";
    std::vector<std::string> matches;
    if (ExtendedMatchWithOp(pattern, &matches, type, op)) {
      for (const std::string& match : matches) {
        const absl::string_view base = file::Basename(match);
        // Following these entries would lead back to the same directory or up to its parent.
        if (base != "." && base != "..") visit(match);
      }
    } else {
      fail(absl::UnknownError(
          absl::Substitute("Error in ExtendedMatch '$0' on dir '$1'", pattern, path)));
    }
    // Added after its contents, so children precede parents: a directory /r containing /r/a gives
    // "/r/a", then "/r". Going through the list in order meets inner directories first.
    if (dirs != nullptr) dirs->push_back(path);
  };
  visit(root);
}

// ---- Free functions ----

namespace file {

absl::Status Open(absl::string_view name, absl::string_view mode, File** out,
                  const Options& options) {
  *out = nullptr;
  FileFactory* factory = nullptr;
  // The factory is chosen by the cleaned path, although it is later given the name as the caller
  // wrote it; the next check depends on that difference.
  RETURN_IF_ERROR(FileFactory::Find(CleanPath(name), &factory, options));
  // Compares the factory of the part before the first /../ with that of the whole path. If /a/ and
  // /b/ have different factories, "/a/x/../../b/f" cleans to "/b/f" while its first part "/a/x"
  // belongs to /a/, so the name is refused.
  if (const size_t up = name.find("/../"); up != absl::string_view::npos) {
    FileFactory* before = nullptr;
    if (!FileFactory::Find(CleanPath(name.substr(0, up)), &before, options).ok() ||
        before != factory) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Path \"", name, "\" is indefinite: the /../ in the path escapes a file factory."));
    }
  }
  // The slashes in the patterns matter: a name such as "a..b" or "x/..y" contains two dots but no
  // parent step and is accepted.
  if (options.security().reject_parent_traversal() &&
      (absl::StartsWith(name, "../") || absl::StrContains(name, "/../") ||
       absl::EndsWith(name, "/.."))) {
    return absl::InvalidArgumentError(
        absl::StrCat("Path \"", name, "\" contains parent traversal."));
  }
  File* f = nullptr;
  const absl::Status status = factory->Open(name, mode, &f, options);
  // Callers rely on OK going with a file and an error going with null. A factory that breaks
  // either half is reported as INTERNAL, and `*out` remains null.
  if (status.ok() && f == nullptr) {
    const std::string text = absl::StrCat("Open OK but f is null: ", name);
    LOG(ERROR) << text;
    return absl::InternalError(text);
  }
  if (!status.ok() && f != nullptr) {
    const std::string text = absl::StrCat("Open not OK but f is not null: ", name, "; ",
                                          util::StatusToString(status));
    LOG(ERROR) << text;
    return absl::InternalError(text);
  }
  *out = f;
  return status;
}

// Ends the process on failure, so the result is never null; Open has already ruled out OK with a
// null file.
File* OpenOrDie(absl::string_view name, absl::string_view mode, const Options& options) {
  File* f = nullptr;
  const absl::Status status = Open(name, mode, &f, options);
  CHECK(status.ok()) << "Open(filename, mode, &f, options) is OK " << status << " Open of '"
                     << name << "' with mode '" << mode << "' failed.";
  return f;
}

absl::Status GetSize(File* file, int64_t* size, const Options& options) {
  // The copy lets the mask ask for the length alone while the caller's other options stay in
  // force.
  Options copy = options;
  copy.mutable_stat()->set_mask(tech::file::STAT_LENGTH);
  FileStat stat;
  const absl::Status status = file->Stat(&stat, copy);
  *size = status.ok() ? stat.length : -1;
  return status;
}

absl::StatusOr<int64_t> GetSize(File* file, const Options& options) {
  int64_t size;
  // The overload above sets `size` on success and on failure, so it is never read uninitialised.
  RETURN_IF_ERROR(GetSize(file, &size, options));
  return size;
}

void SetCurrentThreadUserName(absl::string_view name) {
  std::string copy(name);
  // The deleter belongs to the slot and frees the string allocated below.
  void** slot = PerThread::Slot(&s_key_current_thread_user_name,
                                [](void* p) { delete static_cast<std::string*>(p); });
  if (*slot == nullptr) *slot = new std::string;
  // After the swap `copy` holds the previous name and releases it on return; the slot keeps the
  // same string object.
  static_cast<std::string*>(*slot)->swap(copy);
}

std::string GetCurrentThreadUserName() {
  // Peeking does not allocate a string, so a thread that never set a name simply gets an empty
  // one.
  void** slot = PerThread::PeekSlot(&s_key_current_thread_user_name);
  if (slot == nullptr || *slot == nullptr) return "";
  return *static_cast<const std::string*>(*slot);
}

}  // namespace file

// Splits "/remote/<server><path>" and returns the path as a view into `name`, which must outlive
// it. "/remote/host:4901/a/b" with port 0 and the flag on gives server "host:4903" and path
// "/a/b". A name with another prefix returns an empty view and leaves both outputs untouched.
absl::string_view ParseRemoteName(absl::string_view name, int port, std::string* server,
                                  std::string* path) {
  if (name.size() < 8 || !absl::StartsWith(name, "/remote/")) return absl::string_view();
  const absl::string_view rest = name.substr(8);
  // find gives npos when no slash follows the server; the minimum then makes the whole rest the
  // server and the path empty.
  const size_t s = std::min(rest.find('/'), rest.size());
  if (server != nullptr) {
    *server = std::string(rest.substr(0, s));
    // A port already written in the name wins over the argument.
    if (port > 0 && !absl::StrContains(*server, ':')) {
      absl::StrAppend(server, ":", port);
    } else if (absl::GetFlag(FLAGS_remote_replace_deprecated_port) && server->size() > 4 &&
               absl::EndsWith(*server, ":4901")) {
      // Replaces the last five characters, colon included: in "host:4901" that starts at index 4.
      server->replace(server->size() - 5, 5, ":4903");
      LOG_EVERY_N_SEC(ERROR, 60) << "Deprecated server port 4901 replaced by port 4903";
    }
  }
  const absl::string_view tail = rest.substr(s);
  if (path != nullptr) {
    if (tail.empty()) {
      path->clear();
    } else {
      // Holds because a non-empty tail begins at the slash found above.
      CHECK(tail[0] == '/') << tail;
      *path = std::string(tail);
    }
  }
  return tail;
}

// Returns an absolute name as it is, without checking that it exists. Otherwise the directories in
// the variable are tried in order and the first readable file wins: with "/a:/b" and "x" that
// means "/a/x", then "/b/x". An empty result means the variable is unset or nothing was readable.
std::string FindFullPath(const char* name, const char* env_var) {
  if (name[0] == '/') return name;
  const char* value = std::getenv(env_var);
  if (value == nullptr) return "";
  for (absl::string_view dir : absl::StrSplit(value, ':')) {
    std::string candidate = absl::StrCat(dir, "/", name);
    if (file::Readable(candidate, file::Defaults()).ok()) return candidate;
  }
  return "";
}
