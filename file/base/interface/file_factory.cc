/*
 * Maps a path to the factory that serves it, and supplies default bodies for factory operations.
 * Look-up tries an optional override hook, then a fixed table of first path components, then a
 * trie of registered prefixes; Find adds the default local factory as the last resort and applies
 * the caller's allowlist. Named and prefix registrations live in two global registries, each
 * behind its own mutex, and must be filled before paths can resolve to them. The default
 * operations bridge status-based and older bool-based calls, and the bulk forms run the
 * single-name operation per index.
 */
#include "file/base/interface/file_factory.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/substitute.h"
#include "absl/synchronization/mutex.h"
#include "base/init/init_ostrand.h"
#include "file/base/interface/bulk.h"
#include "file/base/interface/canonical_name.h"
#include "file/base/interface/compatibility.h"
#include "util/path.h"
#include "util/qtl/compacttrie.h"
#include "util/status/status.h"

// The code below compares these by address, as in name != local_file, so a look-up result must be
// one of these constants and not a copy with equal text. The registry itself is keyed by
// std::string, so registration goes by the text.
const char* const FileFactory::local_file = "local-file";
const char* const FileFactory::mem_file = "mem-file";
const char* const FileFactory::mutable_mem_file = "mutable-mem-file";
const char* const FileFactory::zip_file = "zip-file";
const char* const FileFactory::remote_file = "remote-file";

namespace {

using FactoryMap = absl::flat_hash_map<std::string, FileFactory*>;
using PrefixTrie = qtl::CompactTrie<FileFactory*>;

// The two registries never have both locks held at once.
ABSL_CONST_INIT absl::Mutex s_factory_mutex(absl::kConstInit);
ABSL_CONST_INIT absl::Mutex s_prefix_factory_mutex(absl::kConstInit);
// Allocated by the first registration and not freed here. Null means that nothing was registered
// yet, so each user of the map or the trie has to test for it under the lock.
FactoryMap* g_factories ABSL_GUARDED_BY(s_factory_mutex) = nullptr;
PrefixTrie* g_prefix_factories ABSL_GUARDED_BY(s_prefix_factory_mutex) = nullptr;
// Atomic because look-ups read it without taking either registry lock.
std::atomic<FileFactory::LookupOverride> override_fn_ptr{nullptr};

// First path component -> registration name, in report order.
struct NameRow {
  absl::string_view component;
  const char* const* name;
  absl::string_view library;
};
// The local factory has no row: a path that matches no row yields local_file. Adding a row also
// reserves that component, since RegisterFactoryPrefixWithoutDeleteOnFail refuses prefixes that
// begin with it.
const NameRow kFactoryNames[] = {
    {"memfile", &FileFactory::mem_file, "file/memfile"},
    {"mmemfile", &FileFactory::mutable_mem_file, "file/memfile:mutable_memfile"},
    {"zip", &FileFactory::zip_file, "file/zipfile"},
    {"remote", &FileFactory::remote_file, "file/localfile"},
};

const char* NameOfComponent(absl::string_view component) {
  for (const NameRow& row : kFactoryNames) {
    if (row.component == component) return *row.name;
  }
  return nullptr;
}

// Compares pointers, so name must come from the table. It only feeds the error text in
// FindFactory.
absl::string_view LibraryOf(const char* name) {
  for (const NameRow& row : kFactoryNames) {
    if (*row.name == name) return row.library;
  }
  return "file/localfile";
}

// Both outputs are optional; a null pointer means that the caller does not want that value.
void Store(FileFactory** factory, size_t* prefix_length, FileFactory* f, size_t n) {
  if (factory != nullptr) *factory = f;
  if (prefix_length != nullptr) *prefix_length = n;
}

// Entries take the form "/memfile": one leading slash and no other.
absl::Status MatchAllowedPrefixes(absl::string_view prefix, const file::Options& options) {
  const auto& allowed = options.security().allowed_factory_prefixes();
  if (allowed.empty()) return absl::OkStatus();
  // The whole list is validated before anything is matched, so one malformed entry fails the call
  // even if another entry would match. With {"/memfile", "zip"}, a look-up of "/memfile/a" gets
  // InvalidArgument.
  for (const std::string& entry : allowed) {
    if (entry.empty()) return absl::InvalidArgumentError("Prefix is empty");
    if (entry[0] != '/') {
      return absl::InvalidArgumentError(
          absl::Substitute("Prefix '$0' does not start with a slash", entry));
    }
    if (entry.find('/', 1) != std::string::npos) {
      return absl::InvalidArgumentError(
          absl::Substitute("Prefix '$0' contains a non-starting slash", entry));
    }
  }
  for (const std::string& entry : allowed) {
    if (entry == prefix) return absl::OkStatus();
  }
  return absl::PermissionDeniedError(
      absl::Substitute("Prefix '$0' is not in the allowlist", prefix));
}

// A registration prefix with its final "/".
std::string Terminated(absl::string_view prefix, absl::string_view caller) {
  if (!prefix.empty() && prefix.back() != '/') {
    LOG(WARNING) << caller << "() invoked with unterminated path = '" << prefix << "'";
    return file::AddSlash(prefix);
  }
  return std::string(prefix);
}

}  // namespace

FileFactory::~FileFactory() = default;

// ---- Registration ----

void FileFactory::RegisterFactory(FileFactory* factory, const std::string& name) {
  absl::WriterMutexLock lock(&s_factory_mutex);
  if (g_factories == nullptr) g_factories = new FactoryMap;
  // A duplicate name ends the process, whereas a duplicate prefix is only reported as false to its
  // caller.
  if (g_factories->contains(name)) {
    LOG(FATAL) << "There already exists a FileFactory registered with " << "the name: " << name;
  }
  (*g_factories)[name] = factory;
}

// Hands the factory back without deleting it, or nullptr if the name is not registered.
FileFactory* FileFactory::UnRegisterFactory(const std::string& name) {
  absl::WriterMutexLock lock(&s_factory_mutex);
  if (g_factories == nullptr) return nullptr;
  auto it = g_factories->find(name);
  if (it == g_factories->end()) return nullptr;
  FileFactory* factory = it->second;
  g_factories->erase(it);
  return factory;
}

// On false the caller still owns factory; RegisterFactoryPrefix is the variant that deletes it.
bool FileFactory::RegisterFactoryPrefixWithoutDeleteOnFail(FileFactory* factory,
                                                           absl::string_view prefix) {
  VLOG(1) << "RegisterFactoryPrefix('" << prefix << "')";
  const std::string key = Terminated(prefix, "RegisterFactoryPrefix");
  absl::WriterMutexLock lock(&s_prefix_factory_mutex);
  if (g_prefix_factories == nullptr) g_prefix_factories = new PrefixTrie(nullptr);
  // Refuses a prefix whose first component belongs to the fixed table, because FindFactory
  // consults that table first and the entry could not be reached through it. For example
  // "/zip/sub/" maps to zip_file and is turned down. FindFileFactoryName takes no lock, so calling
  // it with the prefix lock held is fine.
  if (FindFileFactoryName(key, true, nullptr) != local_file ||
      g_prefix_factories->GetValue(key) != nullptr) {
    LOG(ERROR) << "There already exists a FileFactory registered with " << "the name: " << key;
    return false;
  }
  g_prefix_factories->AddKeyValue(key, factory);
  return true;
}

// Takes ownership in either case: after a false return the factory has been deleted and the
// pointer must not be used.
bool FileFactory::RegisterFactoryPrefix(FileFactory* factory, absl::string_view prefix) {
  if (RegisterFactoryPrefixWithoutDeleteOnFail(factory, prefix)) return true;
  delete factory;
  return false;
}

// Replaces any earlier hook; storing nullptr turns the override off, as FindFactory tests for it.
void FileFactory::RegisterLookupShortCircuit(LookupOverride fn) { override_fn_ptr.store(fn); }

FileFactory* FileFactory::UnRegisterFactoryPrefix(absl::string_view prefix) {
  const std::string key = Terminated(prefix, "UnRegisterFactoryPrefix");
  absl::WriterMutexLock lock(&s_prefix_factory_mutex);
  if (g_prefix_factories == nullptr) return nullptr;
  FileFactory* const* found = g_prefix_factories->GetValue(key);
  if (found == nullptr) return nullptr;
  // The pointer is copied out before Remove, since found points into the trie's own storage.
  FileFactory* factory = *found;
  g_prefix_factories->Remove(key);
  return factory;
}

// ---- Look-up ----

const char* FileFactory::FindFileFactoryName(absl::string_view path, bool allow_whole_path,
                                             size_t* prefix_length) {
  if (!path.empty() && path[0] == '/') {
    const absl::string_view rest = path.substr(1);
    const size_t p = rest.find('/');
    if (p != absl::string_view::npos || allow_whole_path) {
      const char* name = NameOfComponent(rest.substr(0, p));
      if (name != nullptr) {
        if (prefix_length != nullptr) *prefix_length = rest.substr(0, p).size() + 1;
        return name;
      }
    }
  }
  if (prefix_length != nullptr) *prefix_length = 0;
  return local_file;
}

// Finds the longest registered prefix of path and marks its factory as used. Registered keys end
// in "/", so a path without a final slash gets one appended for the search; that way "/foo" still
// finds "/foo/".
FileFactory* FileFactory::FindPrefixFactory(absl::string_view path, size_t* prefix_length) {
  absl::ReaderMutexLock lock(&s_prefix_factory_mutex);
  if (g_prefix_factories == nullptr || path.empty()) return nullptr;
  // Both buffers are declared outside the branch because key may point into either of them until
  // the search and the length calculation are done.
  std::string heap;
  char stack[256];
  absl::string_view key = path;
  if (path.back() != '/') {
    // Strictly less leaves room for the added slash: a path of 255 characters fills the buffer
    // exactly with 256, and one of 256 goes to the heap.
    if (path.size() < sizeof(stack)) {
      std::copy(path.begin(), path.end(), stack);
      stack[path.size()] = '/';
      key = absl::string_view(stack, path.size() + 1);
    } else {
      heap = absl::StrCat(path, "/");
      key = heap;
    }
  }
  size_t length = 0;
  FileFactory* const* found = g_prefix_factories->LongestMatch(key, &length);
  if (found == nullptr) return nullptr;
  (*found)->MarkUsed();
  // The final slash is left out of the length, in line with FindFileFactoryName and the form of
  // allowlist entries. For "/foo" searched as "/foo/", a match of length 5 is reported as 4, which
  // also stays within the original path.
  if (prefix_length != nullptr) {
    *prefix_length = length > 0 && key[length - 1] == '/' ? length - 1 : length;
  }
  return *found;
}

// Resolves path without falling back to the local factory, and answers NotFound when neither the
// hook, the table nor the trie has a match. Find depends on that code to decide when to use the
// default factory.
absl::Status FileFactory::FindFactory(absl::string_view path, FileFactory** factory,
                                      size_t* prefix_length, const file::Options& options) {
  // The report's text is only built while start-up has not finished.
  if (!base::InitOstrandState::IsDone()) {
    CheckInitOstrandIsDone(absl::StrCat("Path: ", path).c_str());
  }
  Store(factory, prefix_length, nullptr, 0);
  if (path.empty()) {
    return absl::InvalidArgumentError("Illegal empty path in call to FileFactory::FindFactory()");
  }
  FileFactory* found = nullptr;
  size_t n = 0;
  // Every failure leaves the outputs cleared.
  auto finish = [&]() -> absl::Status {
    // The length may come from the hook, so it is clamped to the path; substr then cuts out the
    // prefix that the allowlist is checked against.
    absl::Status allowed = MatchAllowedPrefixes(path.substr(0, std::min(n, path.size())), options);
    if (allowed.ok()) Store(factory, prefix_length, found, n);
    return allowed;
  };

  // A hook that returns true has the last word on the look-up: a null factory means NotFound, and
  // a non-null one must still pass the allowlist.
  if (LookupOverride hook = override_fn_ptr.load(); hook != nullptr && hook(path, &found, &n)) {
    if (found == nullptr) return absl::NotFoundError("FileFactory global lookup overridden");
    return finish();
  }
  // A hook that declined may have written to both variables, so they are cleared before the normal
  // look-up.
  found = nullptr;
  n = 0;
  const char* name = FindFileFactoryName(path, true, &n);
  if (name != local_file) {
    {
      absl::ReaderMutexLock lock(&s_factory_mutex);
      if (g_factories != nullptr) {
        auto it = g_factories->find(name);
        if (it != g_factories->end()) found = it->second;
      }
    }
    // The path names a known kind of factory that is not registered. This is FailedPrecondition
    // and not NotFound, so Find passes the error on instead of quietly treating "/memfile/a" as a
    // local file.
    if (found == nullptr) {
      return absl::FailedPreconditionError(absl::Substitute(
          "FileFactory '$0' not found while resolving path '$1'. The application has not been "
          "linked against the '$2' library or InitOstrand() has not been called yet.",
          name, path, LibraryOf(name)));
    }
    found->MarkUsed();
    return finish();
  }
  found = FindPrefixFactory(path, &n);
  if (found != nullptr) return finish();
  return absl::NotFoundError(absl::Substitute("No file factory found for path '$0'", path));
}

// Relative and empty paths go straight to the default factory, without the hook or either prefix
// search. An absolute path gets there only on NotFound; a refusal by the allowlist or a missing
// linked factory is returned as it is.
absl::Status FileFactory::Find(absl::string_view path, FileFactory** factory,
                               const file::Options& options) {
  const auto& allowed = options.security().allowed_factory_prefixes();
  if (path.empty() || path[0] != '/') return GetDefaultFactoryIfAllowed(factory, allowed);
  absl::Status status = FindFactory(path, factory, nullptr, options);
  if (absl::IsNotFound(status)) return GetDefaultFactoryIfAllowed(factory, allowed);
  return status;
}

// Never fails outright: an error is logged and gives an empty pointer, so callers must test the
// result.
std::shared_ptr<FileFactory> FileFactory::Find(absl::string_view name) {
  FileFactory* factory = nullptr;
  const absl::Status status =
      Find(file::CanonicalFileName(name), &factory, file::Defaults());
  if (!status.ok()) {
    LOG(ERROR) << "FileFactory::Find failed for file '" << name
               << "': " << util::StatusToString(status);
    factory = nullptr;
  }
  // The deleter does nothing because the registry's pointer is only borrowed. Holding the
  // shared_ptr therefore does not keep the factory alive.
  return std::shared_ptr<FileFactory>(factory, [](FileFactory*) {});
}

FileFactory* FileFactory::GetDefaultFactory() {
  absl::WriterMutexLock lock(&s_factory_mutex);
  if (g_factories == nullptr) return nullptr;
  auto it = g_factories->find(local_file);
  if (it == g_factories->end()) return nullptr;
  it->second->MarkUsed();
  return it->second;
}

// When the default factory is missing, *out is set to nullptr as well as the error being returned.
absl::Status FileFactory::GetDefaultFactory(FileFactory** out) {
  FileFactory* factory = GetDefaultFactory();
  if (out != nullptr) *out = factory;
  if (factory == nullptr) {
    return absl::FailedPreconditionError(
        "FileFactory 'local_file' not found. The application has not been linked against the "
        "'//file/localfile' library or InitOstrand() has not been called yet.");
  }
  return absl::OkStatus();
}

// The default factory has no path prefix of its own, so a non-empty allowlist must contain exactly
// "/local" to admit it. On a refusal out is not written.
absl::Status FileFactory::GetDefaultFactoryIfAllowed(
    FileFactory** out, const google::protobuf::RepeatedPtrField<std::string>& allowed_prefixes) {
  if (!allowed_prefixes.empty() &&
      std::find(allowed_prefixes.begin(), allowed_prefixes.end(), "/local") ==
          allowed_prefixes.end()) {
    return absl::PermissionDeniedError("Prefix '/local' is not in the allowlist");
  }
  return GetDefaultFactory(out);
}

// Drops the reason for a failure; callers that need the status use Find.
FileFactory* FileFactory::FindFactoryOrNull(absl::string_view path) {
  FileFactory* factory = nullptr;
  if (!Find(path, &factory, file::Defaults()).ok()) return nullptr;
  return factory;
}

absl::Status FileFactory::UnknownFileFactoryError(absl::string_view name) {
  return absl::UnknownError(absl::StrCat(name, " does not map to a valid FileFactory"));
}

// Canonicalizes the name for the caller and finds its factory. A null filename is an ordinary
// failure with a log entry, but a null canonical_name is a programming error and ends the process.
FileFactory* FileFactory::StatPrepare(const char* filename, std::string* canonical_name) {
  if (filename == nullptr) {
    LOG(ERROR) << "Null filename passed to File::StatAsync or Stat";
    return nullptr;
  }
  CHECK(canonical_name != nullptr);
  *canonical_name = file::CanonicalFileName(filename);
  FileFactory* factory = FindFactoryOrNull(*canonical_name);
  if (factory == nullptr) file::LogUnsupportedFile(*canonical_name);
  return factory;
}

FileFactory* FileFactory::ExtendedMatchPrepare(const char* pattern,
                                               std::string* canonical_pattern) {
  if (pattern == nullptr) {
    LOG(ERROR) << "Null pattern passed to ExtendedMatch, " << "ExtendedMatchAsync, or MatchStat";
    return nullptr;
  }
  CHECK(canonical_pattern != nullptr);
  *canonical_pattern = file::CanonicalFileName(pattern);
  // Unlike StatPrepare, this does not log a pattern that has no factory.
  return FindFactoryOrNull(*canonical_pattern);
}

// ---- Reports ----

std::vector<std::string> FileFactory::AllRegisteredPrefixes() {
  std::vector<std::string> out;
  {
    absl::ReaderMutexLock lock(&s_factory_mutex);
    if (g_factories != nullptr) {
      for (const NameRow& row : kFactoryNames) {
        if (g_factories->contains(*row.name)) out.push_back(absl::StrCat("/", row.component, "/"));
      }
    }
  }
  absl::ReaderMutexLock lock(&s_prefix_factory_mutex);
  if (g_prefix_factories != nullptr) {
    for (PrefixTrie::TraverseIterator it(*g_prefix_factories); !it.Done(); it.Next()) {
      if (!it.Key().empty()) out.push_back(it.Key());
    }
  }
  return out;
}

std::vector<FileFactory::FactoryUsed> FileFactory::FactoryUsage() {
  std::vector<FactoryUsed> out;
  {
    absl::ReaderMutexLock lock(&s_factory_mutex);
    if (g_factories != nullptr) {
      // This walks the map itself, so unlike AllRegisteredPrefixes it includes the local factory
      // and has no fixed order.
      for (const auto& [name, factory] : *g_factories) out.push_back({name, factory->used()});
    }
  }
  absl::ReaderMutexLock lock(&s_prefix_factory_mutex);
  if (g_prefix_factories != nullptr) {
    for (PrefixTrie::TraverseIterator it(*g_prefix_factories); !it.Done(); it.Next()) {
      if (!it.Key().empty()) out.push_back({it.Key(), (*it.Value())->used()});
    }
  }
  return out;
}

// A factory counts as used once a look-up has called MarkUsed on it; registration alone does not
// do so.
std::vector<std::string> FileFactory::UnusedFactories() {
  std::vector<std::string> out;
  absl::ReaderMutexLock lock(&s_factory_mutex);
  if (g_factories == nullptr) return out;
  for (const auto& [name, factory] : *g_factories) {
    if (!factory->used()) out.push_back(name);
  }
  return out;
}

std::vector<std::string> FileFactory::UnusedPrefixFactories() {
  std::vector<std::string> out;
  absl::ReaderMutexLock lock(&s_prefix_factory_mutex);
  if (g_prefix_factories == nullptr) return out;
  for (PrefixTrie::TraverseIterator it(*g_prefix_factories); !it.Done(); it.Next()) {
    if (!it.Key().empty() && !(*it.Value())->used()) out.push_back(it.Key());
  }
  return out;
}

// ---- Match filtering ----

bool FileFactory::MatchDotFiles(const char* pattern, file::MatchType type) {
  if ((type & file::kMatchDotFiles) != 0) return true;
  const absl::string_view last = file::Basename(pattern);
  return last.empty() || (last[0] != '*' && last[0] != '?');
}

bool FileFactory::MatchRecoveryFiles(const char* pattern, file::MatchType type) {
  if ((type & file::kMatchRecoveryFiles) != 0) return true;
  const absl::string_view p(pattern);
  return p.empty() || (p.back() != '*' && p.back() != '?');
}

void FileFactory::FilterMatches(const char* pattern, std::vector<std::string>* names,
                                file::MatchType type, int first) {
  // A negative first becomes a huge size_t and so fails this check too.
  CHECK_LE(static_cast<size_t>(first), names->size());
  const bool dot_files = MatchDotFiles(pattern, type);
  const bool recovery_files = MatchRecoveryFiles(pattern, type);
  size_t kept = first;
  for (size_t i = first; i < names->size(); ++i) {
    const std::string& name = (*names)[i];
    const absl::string_view last = file::Basename(name);
    // These two are dropped whatever the pattern or the flags say.
    if (last == "." || last == "..") continue;
    if (!dot_files && absl::StartsWith(last, ".")) continue;
    if (!recovery_files && !name.empty() && name.back() == '~') continue;
    // The test avoids moving a string onto itself while nothing has been dropped yet.
    if (kept != i) (*names)[kept] = std::move((*names)[i]);
    ++kept;
  }
  names->resize(kept);
}

// ---- Default bodies of the newer operations ----

absl::Status FileFactory::Rename(absl::string_view, absl::string_view, const file::Options&) {
  return absl::UnimplementedError("New Rename API unimplemented");
}

absl::Status FileFactory::CreateDir(absl::string_view name, const file::Options&) {
  return absl::UnimplementedError(absl::StrCat("New CreateDir API unimplemented for: ", name));
}

absl::Status FileFactory::Stat(absl::string_view name, FileStat* out,
                               const file::Options& options) {
  tech::file::StatProto proto;
  // The conditional has type StatProto*, which selects the StatProto overload even when the value
  // is null. That overload does the real work; out is filled only on success.
  const absl::Status status = Stat(name, out == nullptr ? nullptr : &proto, options);
  if (status.ok() && out != nullptr) file::ConvertStatProtoToFileStat(proto, out);
  return status;
}

// Serves the callback form through MatchStatWithOp, with a private operation that carries the
// error back. All matches are collected before the first callback, so stopping early saves
// callbacks but not the matching.
absl::Status FileFactory::Match(absl::string_view pattern, StatCallback callback,
                                const file::Options& options) {
  std::unique_ptr<file::Operation> op(file::NewOperationFromContextAndOptions(options));
  const auto& match = options.match();
  const file::MatchType type = (match.match_dot_files() ? file::kMatchDotFiles : 0) |
                               (match.recovery_files() ? file::kMatchRecoveryFiles : 0) |
                               (match.strict() ? file::kMatchStrict : 0);
  const auto mask = static_cast<tech::file::StatMask>(options.stat().mask());
  std::vector<std::string> names;
  std::vector<FileStat> stats;
  if (!MatchStatWithOp(std::string(pattern).c_str(), &names, &stats, type, mask, op.get())) {
    return op->status();
  }
  FileStat blank;
  for (size_t i = 0; i < names.size(); ++i) {
    bool stop = false;
    // With a zero mask no stats were gathered and stats[i] would be out of range, so the callback
    // gets a blank one. Otherwise names and stats run in parallel.
    callback(names[i], mask != 0 ? &stats[i] : &blank, &stop);
    if (stop) break;
  }
  return absl::OkStatus();
}

absl::Status FileFactory::Match(absl::string_view pattern, const StatProtoCallback&,
                                const file::Options&) {
  return absl::UnimplementedError(absl::StrCat("StatProto Match() unimplemented for: ", pattern));
}

absl::Status FileFactory::Snapshot(absl::string_view from, absl::string_view,
                                   const file::Options&) {
  return absl::UnimplementedError(absl::StrCat("New-style Snapshot() not implemented for ", from));
}

absl::Status FileFactory::SetStat(absl::string_view, tech::file::StatMask,
                                  const tech::file::StatProto&, const file::Options&) {
  return absl::UnimplementedError("SetStat not supported by file type");
}

// ---- Bulk operations: the single-name operation per index ----

absl::Status FileFactory::BulkStat(const std::vector<std::string>& names,
                                   std::vector<absl::Status>* statuses,
                                   std::vector<FileStat>* stats, const file::Options& options) {
  // BulkRunN is given no separate count, so statuses must have one slot per name before the call.
  // The same holds for the other bulk operations below.
  statuses->assign(names.size(), absl::OkStatus());
  stats->assign(names.size(), FileStat());
  return file::bulk::BulkRunN(
      statuses, [&](int i) { return Stat(names[i], &(*stats)[i], options); });
}

absl::Status FileFactory::BulkDelete(const std::vector<std::string>& names,
                                     std::vector<absl::Status>* statuses,
                                     const file::Options& options) {
  statuses->assign(names.size(), absl::OkStatus());
  return file::bulk::BulkRunN(statuses, [&](int i) { return Delete(names[i], options); });
}

absl::Status FileFactory::BulkOpen(const std::vector<std::string>& names, absl::string_view mode,
                                   std::vector<absl::Status>* statuses, std::vector<File*>* files,
                                   const file::Options& options) {
  statuses->assign(names.size(), absl::OkStatus());
  // Sized up front so that each index has its own slot to write to; a slot that Open does not
  // touch stays nullptr.
  files->assign(names.size(), nullptr);
  return file::bulk::BulkRunN(
      statuses, [&](int i) { return Open(names[i], mode, &(*files)[i], options); });
}

absl::Status FileFactory::BulkRename(const std::vector<std::string>& srcs,
                                     const std::vector<std::string>& dests,
                                     std::vector<absl::Status>* statuses,
                                     const file::Options& options) {
  statuses->assign(srcs.size(), absl::OkStatus());
  // Unequal lengths rename nothing and put the same error in every slot. With 3 sources and 2
  // destinations, index 2 would otherwise read past the end of dests.
  if (const absl::Status unequal = file::bulk::RenameLengthCheck(srcs.size(), dests.size());
      !unequal.ok()) {
    statuses->assign(srcs.size(), unequal);
    return unequal;
  }
  return file::bulk::BulkRunN(statuses,
                              [&](int i) { return Rename(srcs[i], dests[i], options); });
}

absl::Status FileFactory::BulkSetStat(const std::vector<std::string>& names,
                                      tech::file::StatMask mask, const tech::file::StatProto& stat,
                                      std::vector<absl::Status>* statuses,
                                      const file::Options& options) {
  statuses->assign(names.size(), absl::OkStatus());
  return file::bulk::BulkRunN(
      statuses, [&](int i) { return SetStat(names[i], mask, stat, options); });
}

// ---- Legacy operations ----

File* FileFactory::Create(const char*, const char*) { LOG(FATAL) << "Unimplemented"; }

File* FileFactory::CreateWithOptions(const char* name, const char* mode,
                                     const FileOpenOptions& options) {
  return CreateFullySpecified(name, mode, options.attributes, options.permissions,
                              options.group.c_str());
}

File* FileFactory::CreateFullySpecified(const char* name, const char* mode, Attr_t attributes,
                                        uint16_t permissions, const char* group) {
  // Only a request that asks for nothing beyond name and mode can be passed on to Create; anything
  // else is refused rather than silently ignored. The default Create ends the process, so a
  // factory relying on this path has to override it.
  if (attributes.bits == kAttrUnset.bits && permissions == FileOpenOptions::kPermissionsUnset &&
      (group == nullptr || *group == '\0')) {
    return Create(name, mode);
  }
  LOG(ERROR) << "Cannot set group or attributes/permissions for file \"" << name
             << "\"; this is probably due to a restriction of the " << "file system";
  return nullptr;
}

File* FileFactory::LegacyCreateFullySpecified(const char* name, const char* mode,
                                              Attr_t attributes, uint16_t permissions,
                                              const char* group) {
  FileOpenOptions options;
  options.set_attributes(attributes).set_permissions(permissions);
  // A null group is skipped, which leaves the option at its default.
  if (group != nullptr) options.set_group(group);
  return LegacyCreateWithOptions(name, mode, options);
}

// Errors found before a factory is chosen go to options.operation, and the result is nullptr. The
// chosen factory receives the canonical name, not the caller's spelling.
File* FileFactory::LegacyCreateWithOptions(const char* name, const char* mode,
                                           const FileOpenOptions& options) {
  if (name == nullptr) {
    file::SetOpStatus(absl::InvalidArgumentError("CreateWithOptions called with nullptr filename"),
                      options.operation);
    return nullptr;
  }
  const std::string canonical = file::CanonicalFileName(name);
  VLOG(3) << "LegacyCreateWithOptions(" << canonical << ", " << mode << ")";
  FileFactory* factory = nullptr;
  if (const absl::Status found = Find(canonical, &factory, file::Defaults()); !found.ok()) {
    file::SetOpStatus(found, options.operation);
    return nullptr;
  }
  return factory->CreateWithOptions(canonical.c_str(), mode, options);
}

bool FileFactory::SetAttributesWithOp(const char* name, Attr_t attributes, file::Operation* op) {
  const absl::Status status = file::SetAttributesInternal(this, name, attributes, file::Defaults());
  if (!status.ok()) file::SetOpStatus(status, op);
  return status.ok();
}

bool FileFactory::SetStatWithOp(const std::string& name, const file::SetStatOptions& options,
                                file::Operation* op) {
  return file::compatibility::SetStatWithOp(this, name, options, op);
}

bool FileFactory::Statfs(const char* name, int64_t* total, int64_t* used, int64_t* free) {
  return file::compatibility::Statfs(this, name, total, used, free);
}

// Adapts the status-based Stat to the bool form. The error is set between start and finish, so the
// operation already carries it when it is finished; op may be null for the start and finish calls.
bool FileFactory::StatWithOp(const char* name, FileStat* out, file::Operation* op) {
  if (op != nullptr) op->InternalStart("Stat", name);
  const absl::Status status = Stat(name, out, file::Defaults());
  if (!status.ok()) file::SetOpStatus(status, op);
  if (op != nullptr) op->InternalFinish();
  return status.ok();
}

bool FileFactory::MatchWithOp(const char* pattern, std::vector<std::string>* names,
                              file::MatchType type, file::Operation* op) {
  if (Match(pattern, names, type)) return true;
  // The older Match reports only a bool, so there is no reason to pass on and the message is
  // empty.
  file::SetOpStatus(absl::UnknownError(""), op);
  return false;
}

// Appends to both outputs. A zero mask asks for names only and leaves stats untouched; any other
// mask is merely tested for zero here and is not passed on to the stat calls.
bool FileFactory::MatchStatWithOp(const char* pattern, std::vector<std::string>* names,
                                  std::vector<FileStat>* stats, file::MatchType type,
                                  tech::file::StatMask mask, file::Operation* op) {
  CHECK(names != nullptr) << "append_matches != nullptr";
  CHECK(stats != nullptr) << "stats != nullptr";
  if (mask == 0) return MatchWithOp(pattern, names, type, op);
  // Results are gathered in local vectors, so a failed match or stat leaves the caller's lists as
  // they were, and on success both grow by the same number of entries.
  std::vector<std::string> found;
  if (!MatchWithOp(pattern, &found, type, op)) return false;
  std::vector<bool> ok;
  std::vector<FileStat> found_stats;
  if (!BulkStatWithOp(found, &ok, &found_stats, op)) return false;
  names->insert(names->end(), found.begin(), found.end());
  stats->insert(stats->end(), found_stats.begin(), found_stats.end());
  return true;
}

bool FileFactory::BulkStatWithOp(const std::vector<std::string>& names, std::vector<bool>* ok,
                                 std::vector<FileStat>* stats, file::Operation* op) {
  ok->clear();
  // One slot per name exists before the calls begin, so the address handed to each StatWithOp
  // stays valid.
  stats->assign(names.size(), FileStat());
  std::vector<bool> results;
  const bool all = file::RunEachWithPrivateOperation(
      names.size(), &results, op, [&](size_t i, file::Operation* mine) {
    return StatWithOp(names[i].c_str(), &(*stats)[i], mine);
  });
  *ok = std::move(results);
  return all;
}

bool FileFactory::BulkSetAttributesWithOp(const std::vector<std::string>& names,
                                          Attr_t attributes, std::vector<bool>* results,
                                          file::Operation* op) {
  // Here results may be null, whereas BulkStatWithOp requires its ok vector.
  if (results != nullptr) results->clear();
  return file::RunEachWithPrivateOperation(
      names.size(), results, op, [&](size_t i, file::Operation* mine) {
    // Goes through the File class by name instead of calling this factory's own
    // SetAttributesWithOp.
    return File::SetAttributesWithOp(names[i], attributes, mine);
  });
}

bool FileFactory::BulkSetStatWithOp(const std::vector<std::string>& names,
                                    const file::SetStatOptions& options,
                                    std::vector<bool>* results, file::Operation* op) {
  if (results != nullptr) results->clear();
  return file::RunEachWithPrivateOperation(
      names.size(), results, op, [&](size_t i, file::Operation* mine) {
    return File::SetStatWithOp(names[i], options, mine);
  });
}

bool FileFactory::BulkSetAttributes(const std::vector<std::string>& names, Attr_t attributes,
                                    std::vector<bool>* results) {
  // A local operation stands in for the caller's, so the error details end with this call and only
  // the bools remain.
  file::Operation op;
  return BulkSetAttributesWithOp(names, attributes, results, &op);
}
