/*
 * Serves registered in-memory contents as read-only files under /memfile. Registration wraps a
 * buffer or a Cord in a FileContents and maps it by clean name; Open looks it up and hands out a
 * file that counts as one reference, so contents last until they are out of the map and their
 * files are gone. One mutex guards the map, the stat records and the counts, and methods named
 * Locked expect it to be held. Stat prefers a record stored by SetStat and otherwise derives one
 * from the size. The global factory must exist before contents are registered.
 */
#include "file/memfile/memfile.h"

#include <fnmatch.h>

#include <atomic>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "base/init/ostrand_initializer.h"
#include "file/base/interface/compatibility.h"
#include "file/base/interface/path_operations.h"
#include "util/path.h"

// Null until RegisterNewMemFileFactory runs. Open files reach the factory through this pointer in
// their destructor, so it must stay valid for as long as they exist.
MemFileFactory* mem_file_factory = nullptr;

namespace {

constexpr absl::string_view kMemfile = "/memfile";

// ---- Contents and the factory's own files

absl::Status MaybeFinalizeOnClose(const std::string& name, const file::Options& options);

// A file of the factory: a file of the kind `Kind` that holds a counted
// reference to its contents, stats by name (so stored records apply) and
// applies the close-time mutability of its options.
template <typename Kind>
class FactoryFile : public Kind {
 public:
  // Takes no reference itself: the factory calls AddRef right after AllocateFile, under the lock
  // it already holds.
  template <typename... Args>
  explicit FactoryFile(MemFileFactory::FileContents* contents, Args&&... args)
      : Kind(std::forward<Args>(args)...), contents_(contents) {}
  // Unref locks the factory's mutex, so deleting a file while holding that mutex would deadlock.
  ~FactoryFile() override { mem_file_factory->Unref(contents_); }

  absl::Status Close(const file::Options& options) override {
    // Done before the delete because it needs the filename. The file is gone afterwards even when
    // this fails, so the caller must not use it or close it again.
    absl::Status status = MaybeFinalizeOnClose(this->filename(), options);
    delete this;
    return status;
  }
  absl::Status Stat(tech::file::StatProto* out, const file::Options& options) override {
    return file::Stat(this->filename(), out, options);
  }
  absl::Status Stat(FileStat* out, const file::Options& options) override {
    return file::Stat(this->filename(), out, options);
  }
  // The contents are attached at construction, so nothing is left to open.
  bool Open() override { return true; }

 private:
  MemFileFactory::FileContents* const contents_;
};

// Holds only a view of the bytes: whoever registers them must keep them alive and unchanged while
// the name is registered or a file on it is open.
class BufferedFileContents : public MemFileFactory::FileContents {
 public:
  BufferedFileContents(std::string name, absl::string_view data, AllowMMap allow_mmap)
      : FileContents(std::move(name)), data_(data), allow_mmap_(allow_mmap) {}
  File* AllocateFile() override {
    return new FactoryFile<MemFile>(this, name(), data_.data(), static_cast<int64_t>(data_.size()),
                                    nullptr, allow_mmap_);
  }
  int64_t size() const override { return static_cast<int64_t>(data_.size()); }

 private:
  const absl::string_view data_;
  const AllowMMap allow_mmap_;
};

// Keeps its own Cord, which shares the underlying data by reference count, so the caller's Cord
// may go away after registration.
class CordFileContents : public MemFileFactory::FileContents {
 public:
  CordFileContents(std::string name, const absl::Cord& cord)
      : FileContents(std::move(name)), cord_(cord) {}
  File* AllocateFile() override { return new FactoryFile<CordMemFile>(this, name(), cord_); }
  int64_t size() const override { return static_cast<int64_t>(cord_.size()); }

 private:
  const absl::Cord cord_;
};

// The close-time change of mutability that the options ask for.
absl::Status MaybeFinalizeOnClose(const std::string& name, const file::Options& options) {
  const int mutability = options.close().mutability();
  // No change was asked for, so no stat record is created or touched.
  if (mutability == tech::file::CloseOptions::UNKNOWN) return absl::OkStatus();
  if (mutability != tech::file::CloseOptions::MUTABLE &&
      mutability != tech::file::CloseOptions::IMMUTABLE) {
    return absl::InvalidArgumentError(
        absl::StrCat("Unrecognized Close() mutability value: ", mutability, ", for ", name));
  }
  tech::file::StatProto record;
  // MUTABLE stores false, which lifts an immutable mark set earlier.
  record.set_immutable(mutability == tech::file::CloseOptions::IMMUTABLE);
  return file::SetStat(name, tech::file::STAT_IMMUTABLE, record, options);
}

// The part of a pattern before its first wildcard or escape.
absl::string_view LiteralPrefix(absl::string_view pattern) {
  // "/memfile/a*.txt" gives "/memfile/a". The backslash ends the prefix as well, since it is part
  // of the pattern's syntax and not of the names.
  const size_t end = pattern.find_first_of("*?[\\");
  return end == absl::string_view::npos ? pattern : pattern.substr(0, end);
}

bool Matches(const std::string& pattern, const std::string& name, bool dot_files) {
  return fnmatch(pattern.c_str(), name.c_str(), FNM_PATHNAME | (dot_files ? 0 : FNM_PERIOD)) == 0;
}

MemFileFactory* FactoryOrDie() {
  CHECK(mem_file_factory != nullptr) << " Did you call InitOstrand()?";
  return mem_file_factory;
}

}  // namespace

// ---- ReadOnlyFileFactory

absl::Status ReadOnlyFileFactory::Rename(absl::string_view from, absl::string_view,
                                         const file::Options&) {
  return absl::UnimplementedError(
      absl::StrCat("Rename is not implemented for read-only filesystems: ", from));
}

absl::Status ReadOnlyFileFactory::CreateDir(absl::string_view name, const file::Options&) {
  return absl::UnimplementedError(
      absl::StrCat("CreateDir is not implemented for read-only filesystems: ", name));
}

absl::Status ReadOnlyFileFactory::Delete(absl::string_view name, const file::Options&) {
  return absl::UnimplementedError(
      absl::StrCat("Delete is not implemented for read-only filesystems: ", name));
}

absl::Status ReadOnlyFileFactory::BulkDelete(const std::vector<std::string>& names,
                                             std::vector<absl::Status>* statuses,
                                             const file::Options&) {
  absl::Status status =
      absl::UnimplementedError("BulkDelete is not implemented for read-only filesystems");
  // The caller gets one status per name, replacing whatever the vector held; the overall status is
  // an error even for an empty list.
  if (statuses != nullptr) statuses->assign(names.size(), status);
  return status;
}

absl::Status ReadOnlyFileFactory::BulkRename(const std::vector<std::string>& srcs,
                                             const std::vector<std::string>&,
                                             std::vector<absl::Status>* statuses,
                                             const file::Options&) {
  absl::Status status =
      absl::UnimplementedError("BulkRename is not implemented for read-only filesystems");
  if (statuses != nullptr) statuses->assign(srcs.size(), status);
  return status;
}

// ---- MemFileFactory

void MemFileFactory::AddRef(FileContents* contents) {
  // Called with the mutex held. A count of 0 means the contents are already being deleted and
  // cannot be revived.
  CHECK(contents->refcount_ >= 1) << "contents->refcount >= 1";
  ++contents->refcount_;
}

void MemFileFactory::UnrefLocked(FileContents* contents) {
  CHECK(contents->refcount_ > 0) << "contents->refcount > 0";
  // The map's own entry counts as one reference, so this reaches zero only after the name is
  // removed or replaced and the files on it are gone.
  if (--contents->refcount_ == 0) delete contents;
}

void MemFileFactory::Unref(FileContents* contents) {
  absl::MutexLock lock(&mutex_);
  UnrefLocked(contents);
}

// Takes over the caller's reference. Registering a name again replaces its contents for later
// opens, while files already open keep reading the old ones.
void MemFileFactory::RegisterFile(FileContents* contents) {
  CHECK(contents != nullptr) << "file_contents != nullptr";
  const std::string& filename = contents->name();
  CHECK(absl::StartsWith(filename, kMemfile))
      << "absl::StartsWith(filename, \"/memfile\") " << filename;
  absl::MutexLock lock(&mutex_);
  // emplace leaves an existing entry as it is, so the replacement is made by hand below.
  auto [it, inserted] = files_.emplace(filename, contents);
  if (inserted) return;
  FileContents* old = it->second;
  it->second = contents;
  // The locked variant is needed here, since Unref would take the mutex a second time.
  UnrefLocked(old);
}

bool MemFileFactory::Unregister(absl::string_view name) {
  const std::string stored = MemfileCleanPath(name);
  absl::MutexLock lock(&mutex_);
  auto it = files_.find(stored);
  if (it == files_.end()) return false;
  // 1 is the map's own reference, so anything else means a file is still open. The name is removed
  // all the same, and those files keep the contents object alive.
  if (it->second->refcount_ != 1) {
    static std::atomic<int> logged{0};
    // The counter is shared by all names, so the process logs this at most three times.
    if (logged.fetch_add(1, std::memory_order_relaxed) < 3) {
      LOG(ERROR) << "MemFile still in use: " << name
                 << ". You should close your memfile before unregistering it.";
    }
  }
  UnrefLocked(it->second);
  files_.erase(it);
  // The record goes with the file, so a later registration of the same name starts from default
  // stats.
  stats_.erase(stored);
  return true;
}

// Names come out in the map's sorted order, as a copy that stays valid after the lock is released.
std::vector<std::string> MemFileFactory::List() {
  absl::MutexLock lock(&mutex_);
  std::vector<std::string> names;
  names.reserve(files_.size());
  for (const auto& [name, contents] : files_) names.push_back(name);
  return names;
}

absl::Status MemFileFactory::Open(absl::string_view name, absl::string_view mode, File** out,
                                  const file::Options& options) {
  if (mode != "r" && mode != "rb" && mode != "rt") {
    return absl::InvalidArgumentError(
        absl::StrCat("Invalid mode string: ", mode, ", only read-only modes are supported."));
  }
  absl::MutexLock lock(&mutex_);
  auto it = files_.find(MemfileCleanPath(name));
  if (it == files_.end()) return absl::NotFoundError(absl::StrCat("File not found: ", name));
  File* file = it->second->AllocateFile();
  // This is the reference that the file's destructor gives back. Lookup and count happen under one
  // lock, so Unregister cannot delete the contents in between.
  AddRef(it->second);
  absl::Status status = file->Seek(0, options);
  // `out` is written only on success and keeps its old value otherwise.
  if (status.ok()) *out = file;
  return status;
}

// Reports failure as null instead of a status and accepts only the exact mode "r", where Open also
// takes "rb" and "rt".
File* MemFileFactory::Create(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr || absl::string_view(mode) != "r") return nullptr;
  absl::MutexLock lock(&mutex_);
  auto it = files_.find(MemfileCleanPath(name));
  if (it == files_.end()) return nullptr;
  File* file = it->second->AllocateFile();
  AddRef(it->second);
  if (!file->Seek(0, file::Defaults()).ok()) return nullptr;
  return file;
}

// Looks the name up as given, so it must already be in its stored form. A null `out` turns the
// call into a test for existence.
absl::Status MemFileFactory::StatLocked(absl::string_view name, tech::file::StatProto* out) {
  // Checked first, so that values set through SetStat win over the defaults.
  if (auto it = stats_.find(name); it != stats_.end()) {
    if (out != nullptr) *out = it->second;
    return absl::OkStatus();
  }
  if (auto it = files_.find(name); it != files_.end()) {
    if (out != nullptr) *out = file::memfile::DefaultStatProto(it->second->size());
    return absl::OkStatus();
  }
  return absl::NotFoundError(absl::StrCat(name, " not found"));
}

absl::Status MemFileFactory::Stat(absl::string_view name, tech::file::StatProto* out,
                                  const file::Options&) {
  absl::MutexLock lock(&mutex_);
  return StatLocked(name, out);
}

absl::Status MemFileFactory::SetStat(absl::string_view name, tech::file::StatMask mask,
                                     const tech::file::StatProto& values, const file::Options&) {
  const uint32_t bits = static_cast<uint32_t>(mask);
  // A single bit from this group refuses the whole request before anything is stored, so no record
  // is left changed in part.
  if ((bits & 0xFF100006u) != 0) {
    return absl::UnimplementedError(absl::StrCat("Unsupported property requested in SetStat mask: ",
                                                 static_cast<int32_t>(bits)));
  }
  absl::MutexLock lock(&mutex_);
  auto it = stats_.find(name);
  // The first SetStat on a file starts its record from the defaults, so properties outside the
  // mask keep the values Stat gave before. Later Stat calls answer from this record.
  if (it == stats_.end()) {
    auto file = files_.find(name);
    if (file == files_.end()) return absl::NotFoundError("Path not found");
    it = stats_.emplace(std::string(name), file::memfile::DefaultStatProto(file->second->size()))
             .first;
  }
  tech::file::StatProto& stored = it->second;
  auto has = [bits](tech::file::StatMask bit) { return (bits & static_cast<uint32_t>(bit)) != 0; };
  // The mask alone decides what is copied: a property that is selected but unset in `values` is
  // stored with its default value.
  if (has(tech::file::STAT_VERSION)) stored.set_version(values.version());
  if (has(tech::file::STAT_IMMUTABLE)) stored.set_immutable(values.immutable());
  if (has(tech::file::STAT_PROTECTED)) stored.set_protected_(values.protected_());
  if (has(tech::file::STAT_STICKY)) stored.set_sticky(values.sticky());
  if (has(tech::file::STAT_OWNER)) stored.set_owner(values.owner());
  if (has(tech::file::STAT_GROUP)) stored.set_group(values.group());
  if (has(tech::file::STAT_MODE)) stored.set_mode(values.mode());
  if (has(tech::file::STAT_CRC32C)) stored.set_crc32c(values.crc32c());
  if (has(tech::file::STAT_PARTITION)) stored.set_partition(values.partition());
  if (has(tech::file::STAT_ENCODING)) stored.set_encoding(values.encoding());
  if (has(tech::file::STAT_TARGET_ENCODING)) stored.set_target_encoding(values.target_encoding());
  if (has(tech::file::STAT_WRITE_QUANTUM)) stored.set_write_quantum(values.write_quantum());
  if (has(tech::file::STAT_MTIME_NSECS)) stored.set_mtime_nsecs(values.mtime_nsecs());
  if (has(tech::file::STAT_FUZZY_ATIME_NSECS)) {
    stored.set_fuzzy_atime_nsecs(values.fuzzy_atime_nsecs());
  }
  if (has(tech::file::STAT_TTL_SECS)) stored.set_ttl_secs(values.ttl_secs());
  if (has(tech::file::STAT_GC_DELAY_SECS)) stored.set_gc_delay_secs(values.gc_delay_secs());
  if (has(tech::file::STAT_ENCRYPTION_PROPERTIES)) {
    stored.mutable_encryption_properties()->CopyFrom(values.encryption_properties());
  }
  if (has(tech::file::STAT_CONTENT_PROPERTIES)) {
    stored.mutable_content_properties()->CopyFrom(values.content_properties());
  }
  if (has(tech::file::STAT_SPACE_USAGE)) {
    stored.mutable_space_usage()->CopyFrom(values.space_usage());
  }
  if (has(tech::file::STAT_LOCALITY)) stored.set_locality(values.locality());
  if (has(tech::file::STAT_FIFO)) stored.set_fifo(values.fifo());
  return absl::OkStatus();
}

bool MemFileFactory::SetStatWithOp(const std::string& name, const file::SetStatOptions& options,
                                   file::Operation* op) {
  tech::file::StatProto record;
  tech::file::StatMask mask = tech::file::STAT_NONE;
  file::SetStatOptionsToStatProtoAndStatMask(options, &record, &mask);
  absl::Status status = SetStat(name, mask, record, file::Defaults());
  // The same outcome is reported twice, in full through `op` when there is one and as a bool to
  // the caller.
  if (op != nullptr) op->set_status(status);
  return status.ok();
}

// Visits matching names in sorted order until `visit` returns false. The visitor may release the
// mutex as long as it holds it again on return, so no iterator is kept across a visit and the walk
// finds its place again by name.
template <typename Visit>
void MemFileFactory::MatchLocked(absl::string_view pattern, bool dot_files, Visit visit) {
  const std::string pattern_text(pattern);
  const absl::string_view prefix = LiteralPrefix(pattern);
  std::string after;  // the last name reported; the walk resumes above it
  bool first = true;
  while (true) {
    // lower_bound includes a name equal to the prefix itself; upper_bound then steps past the last
    // one reported, even if that entry has been erased since. A name added during a visit is still
    // found if it sorts above `after`.
    auto it = first ? files_.lower_bound(prefix) : files_.upper_bound(after);
    first = false;
    while (it != files_.end() && absl::StartsWith(it->first, prefix) &&
           !Matches(pattern_text, it->first, dot_files)) {
      ++it;
    }
    // Names that share a prefix are neighbours in the sorted map, so the first one without it ends
    // the search.
    if (it == files_.end() || !absl::StartsWith(it->first, prefix)) return;
    // Copied before the visit, because `it` may be invalid once the visitor has released the lock.
    after = it->first;
    if (!visit(it)) return;
  }
}

bool MemFileFactory::Match(const char* pattern, std::vector<std::string>* out,
                           file::MatchType type) {
  if (pattern == nullptr || out == nullptr) return false;
  absl::MutexLock lock(&mutex_);
  MatchLocked(pattern, (type & file::kMatchDotFiles) != 0, [out](auto it) {
    // Appends, so names already in the vector stay.
    out->push_back(it->first);
    return true;
  });
  return true;
}

absl::Status MemFileFactory::Match(absl::string_view pattern, const StatProtoCallback& callback,
                                   const file::Options& options) {
  const bool want_stats = options.stat().mask() != 0;
  absl::MutexLock lock(&mutex_);
  MatchLocked(pattern, options.match().match_dot_files(), [&](auto it) {
    // The name is copied and the stat filled in while the lock is held; after the unlock the entry
    // may be erased by another thread.
    const std::string name = it->first;
    tech::file::StatProto stat;
    if (want_stats) StatLocked(name, &stat).IgnoreError();
    bool stop = false;
    // Released around the callback, so it can call the factory, for example to open or unregister
    // the file, without deadlock.
    mutex_.Unlock();
    callback(name, absl::StatusOr<tech::file::StatProto>(std::move(stat)), &stop);
    // Taken again because MatchLocked goes on reading the map and the MutexLock above unlocks at
    // the end.
    mutex_.Lock();
    return !stop;
  });
  // Reached also when nothing matched or the callback stopped the walk; neither is an error.
  return absl::OkStatus();
}

absl::Status MemFileFactory::FSStat(absl::string_view, tech::file::FSStat* out,
                                    const file::Options&) {
  uint64_t sum = 0;
  {
    absl::MutexLock lock(&mutex_);
    for (const auto& [name, contents] : files_) sum += static_cast<uint64_t>(contents->size());
  }
  // Total equals used and nothing is free, so the file system looks exactly full.
  out->mutable_total_bytes()->set_low64(sum);
  out->mutable_used_bytes()->set_low64(sum);
  out->mutable_free_bytes()->set_low64(0);
  return absl::OkStatus();
}

bool MemFileFactory::Statfs(const char*, int64_t* total, int64_t* used, int64_t* available) {
  int64_t sum = 0;
  {
    absl::MutexLock lock(&mutex_);
    for (const auto& [name, contents] : files_) sum += contents->size();
  }
  // Rounds up to whole KiB: 0 bytes give 0, 1 byte and 1024 bytes give 1, and 1025 bytes give 2.
  const int64_t kib = (sum + 1023) / 1024;
  if (total != nullptr) *total = kib;
  if (used != nullptr) *used = kib;
  if (available != nullptr) *available = 0;
  return true;
}

// ---- Registration

void RegisterNewMemFileFactory() {
  // A second factory would replace the pointer that open files use to give back their references.
  CHECK(mem_file_factory == nullptr)
      << "mem_file_factory == nullptr mem_file_factory already registered. Did you call "
         "InitOstrand already?";
  mem_file_factory = new MemFileFactory;
  FileFactory::RegisterFactory(mem_file_factory, FileFactory::mem_file);
}

// Gives the form under which names are stored and looked up: "/memfile/a//./b" becomes
// "/memfile/a/b".
std::string MemfileCleanPath(absl::string_view name) {
  if (!absl::StartsWith(name, kMemfile)) {
    LOG(ERROR) << "Registering/unregistering memfile without /memfile/ prefix. " << name;
    // Returned unchanged, so a lookup of such a name finds nothing, while RegisterFile fails its
    // prefix check and ends the process.
    return std::string(name);
  }
  return file::JoinPath(kMemfile, file::CleanPath(name.substr(kMemfile.size())));
}

void MemFileRegister(absl::string_view name, absl::string_view contents, AllowMMap allow_mmap) {
  MemFileFactory* factory = FactoryOrDie();
  // The new contents start with the one reference that the map takes over.
  factory->RegisterFile(new BufferedFileContents(MemfileCleanPath(name), contents, allow_mmap));
}

void CordMemFileRegister(absl::string_view name, const absl::Cord& contents) {
  MemFileFactory* factory = FactoryOrDie();
  factory->RegisterFile(new CordFileContents(MemfileCleanPath(name), contents));
}

bool MemFileUnregister(absl::string_view name) {
  // Without a factory nothing can be registered, so this is a plain false, whereas registering
  // without one is fatal.
  if (mem_file_factory == nullptr) return false;
  return mem_file_factory->Unregister(name);
}

std::vector<std::string> ListMemFiles() {
  if (mem_file_factory == nullptr) return {};
  return mem_file_factory->List();
}

RegisteredMemFile::RegisteredMemFile(absl::string_view name, absl::string_view contents,
                                     AllowMMap allow_mmap)
    : registered_(true), name_(name) {
  // The bytes are not copied, so the caller's buffer must outlive this object.
  MemFileRegister(name, contents, allow_mmap);
}

RegisteredMemFile::RegisteredMemFile(absl::string_view name, std::string&& contents,
                                     AllowMMap allow_mmap)
    : registered_(true),
      name_(name),
      owned_contents_(std::make_unique<std::string>(std::move(contents))) {
  // The view points into the string on the heap, not into the argument, which has been moved from.
  MemFileRegister(name, *owned_contents_, allow_mmap);
}

RegisteredMemFile::~RegisteredMemFile() {
  // Runs before the members are destroyed, so the name is out of the map by the time
  // owned_contents_ frees its bytes. Removal goes by name and affects whatever is registered under
  // it at that moment.
  if (registered_) MemFileUnregister(name_);
}

// Each table entry becomes a RegisteredMemFile held in files_, so the names stay registered as
// long as those objects exist. The table's bytes are used in place and must outlive them.
bool EmbeddedMemfiles::Import(const FileToc* toc, const std::string& directory,
                              AllowMMap allow_mmap) {
  // Checked before the loop, so a wrong directory registers nothing.
  if (directory.size() < kMemfile.size() || !absl::StartsWith(directory, kMemfile)) {
    LOG(ERROR) << "Embedded memfile path not anchored at /memfile:" << directory;
    return false;
  }
  for (const FileToc* entry = toc; entry->name != nullptr; ++entry) {
    const std::string name = file::JoinPath(directory, entry->name);
    VLOG(1) << "Registering memfile " << name;
    files_.push_back(std::make_unique<RegisteredMemFile>(
        name, absl::string_view(entry->data, entry->size), allow_mmap));
  }
  return true;
}

namespace file {
namespace memfile {

// Mounts a whole table under /memfile/ and the prefix. Unlike EmbeddedMemfiles::Import it keeps no
// owner, so the names stay until they are unregistered or replaced by name.
void RegisterBuiltInFile(const char* prefix, const FileToc* toc) {
  CHECK(toc != nullptr) << "toc != nullptr";
  // A null prefix counts as an empty one, and the names then sit directly under /memfile/.
  const absl::string_view pre = prefix == nullptr ? "" : prefix;
  VLOG(1) << "Registering prefix: /memfile/" << pre;
  // The table carries no count; the entry with a null name ends it, and without that entry the
  // loop would run past the array.
  for (const FileToc* entry = toc; entry->name != nullptr; ++entry) {
    const std::string name = file::internal::JoinPathImpl(false, {"/memfile/", pre, entry->name});
    MemFileRegister(name, absl::string_view(entry->data, entry->size), ALLOW_MMAP);
    VLOG(1) << name;
  }
}

}  // namespace memfile
}  // namespace file

// The factory exists from this module on; tables mount after it.
REGISTER_MODULE_INITIALIZER(mem, { RegisterNewMemFileFactory(); });
