/*
 * Keeps a file system in memory as one sorted map from full path to entry, and registers it in
 * place of real files for the length of a scope. The factory's file operations take its mutex and
 * go through Begin, which counts the call, remembers its options and returns any failure a test
 * planted, before they look at the map. The setup and inspection helpers take the same mutex but
 * skip Begin, so they neither count nor fail. Open files keep a path and a pointer to the factory,
 * so reads and writes go straight to the shared entry.
 */
#include "testing/fake_file_factory.h"

#include <fnmatch.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "util/path.h"

// An open file of the fake: reads and writes the factory's entry in place.
class FakeFile : public File {
 public:
  // The file keeps the entry's key, not a pointer, and looks it up on each call. It therefore sees
  // what other open files or AddFile have written since.
  FakeFile(FakeFileFactory* factory, absl::string_view name, std::string key, bool writable,
           int64_t position)
      : File(name), factory_(factory), key_(std::move(key)), writable_(writable),
        position_(position) {}

  absl::Status Close(const file::Options&) override {
    // The file owns itself; the caller's pointer is dead once Close returns.
    delete this;
    return absl::OkStatus();
  }
  absl::Status Read(absl::Cord* out, int64_t n, const file::Options& options) override {
    int64_t got = 0;
    absl::Status status = ReadAt(position_, out, n, options, &got);
    // Moves by what was delivered, even when the status is not OK, so a short read at the end
    // still advances.
    position_ += got;
    return status;
  }
  absl::Status PRead(int64_t position, absl::Cord* out, int64_t n,
                     const file::Options& options) override {
    int64_t got = 0;
    return ReadAt(position, out, n, options, &got);
  }
  using File::PRead;
  absl::Status Write(const absl::Cord& data, int64_t* written,
                     const file::Options& options) override {
    absl::Status status = PWrite(position_, data, written, options);
    if (status.ok()) position_ += static_cast<int64_t>(data.size());
    return status;
  }
  absl::Status PWrite(int64_t position, const absl::Cord& data, int64_t* written,
                      const file::Options& options) override {
    if (!writable_) return absl::FailedPreconditionError("not open for writing");
    absl::MutexLock lock(&factory_->mu_);
    std::string& contents = factory_->entries_[key_].contents;
    const int64_t size = static_cast<int64_t>(contents.size());
    int64_t ignored;
    if (written == nullptr) written = &ignored;
    // Checked before the contents are touched, so a refused write leaves them as they were.
    if (absl::Status s = ValidatePWriteBounds(position, size, data, written, options); !s.ok()) {
      return s;
    }
    const std::string bytes(data);
    // Extends the string only when the write passes its end: 4 bytes at 2 in a 3-byte file give 6
    // bytes, while 1 byte at 0 leaves the length at 3.
    contents.resize(std::max<size_t>(contents.size(), position + bytes.size()));
    contents.replace(position, bytes.size(), bytes);
    *written = static_cast<int64_t>(bytes.size());
    return absl::OkStatus();
  }
  absl::Status Flush(const file::Options&) override { return absl::OkStatus(); }
  absl::Status Seek(int64_t position, const file::Options&) override {
    if (position < 0) return absl::InvalidArgumentError("negative position");
    position_ = position;
    return absl::OkStatus();
  }
  absl::Status Tell(int64_t* position, const file::Options&) override {
    *position = position_;
    return absl::OkStatus();
  }
  bool eof() override {
    absl::MutexLock lock(&factory_->mu_);
    return position_ >= static_cast<int64_t>(factory_->entries_[key_].contents.size());
  }
  absl::Status Truncate(int64_t length, const file::Options&) override {
    if (!writable_) return absl::FailedPreconditionError("not open for writing");
    absl::MutexLock lock(&factory_->mu_);
    // Shortens, or pads with zero bytes up to a greater length; open positions do not move.
    factory_->entries_[key_].contents.resize(length);
    return absl::OkStatus();
  }

 private:
  // Takes the factory's lock itself, so callers must not hold it. The Cord copies the bytes before
  // the lock is released, and later writes cannot change what was read.
  absl::Status ReadAt(int64_t position, absl::Cord* out, int64_t n, const file::Options& options,
                      int64_t* got) {
    absl::MutexLock lock(&factory_->mu_);
    const std::string& contents = factory_->entries_[key_].contents;
    absl::Status status = ValidatePReadBounds(position, n, static_cast<int64_t>(contents.size()),
                                              got, options);
    if (*got > 0) out->Append(absl::string_view(contents).substr(position, *got));
    return status;
  }

  // Not owned. The factory has to outlive its open files, since almost each call goes through its
  // mutex and map.
  FakeFileFactory* factory_;
  const std::string key_;
  const bool writable_;
  int64_t position_;
};

// Gives a directory one key with or without its closing slash: "/a/b/" becomes "/a/b". A lone "/"
// stays, and only one slash is removed. Entries and planted failures are both stored under such
// keys.
std::string FakeFileFactory::Key(absl::string_view name) {
  if (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  return std::string(name);
}

// Needs no parent entry, unlike Open. An existing entry gets new contents but keeps the attributes
// that SetStat gave it.
void FakeFileFactory::AddFile(absl::string_view name, absl::string_view contents) {
  absl::MutexLock lock(&mu_);
  Entry& entry = entries_[Key(name)];
  entry.directory = false;
  entry.contents = std::string(contents);
}

void FakeFileFactory::AddDir(absl::string_view name) {
  absl::MutexLock lock(&mu_);
  entries_[Key(name)].directory = true;
}

bool FakeFileFactory::Exists(absl::string_view name) const {
  absl::MutexLock lock(&mu_);
  return entries_.count(Key(name)) > 0;
}

// A missing name and an empty file both give "", so use Exists to tell them apart.
std::string FakeFileFactory::Contents(absl::string_view name) const {
  absl::MutexLock lock(&mu_);
  auto it = entries_.find(Key(name));
  return it == entries_.end() ? "" : it->second.contents;
}

std::vector<std::string> FakeFileFactory::Listing() const {
  absl::MutexLock lock(&mu_);
  std::vector<std::string> out;
  // The map's order makes the listing sorted by key; the slash added to directories is not part of
  // the key.
  for (const auto& [key, entry] : entries_) out.push_back(entry.directory ? key + "/" : key);
  return out;
}

// A planted failure lasts until an OK status is given for the same operation and name. It hits
// only that exact pair, so failing "Delete" on a path leaves "Stat" on it working.
void FakeFileFactory::FailOn(absl::string_view op, absl::string_view name, absl::Status status) {
  absl::MutexLock lock(&mu_);
  auto key = std::make_pair(std::string(op), Key(name));
  if (status.ok()) {
    failures_.erase(key);
  } else {
    failures_[key] = std::move(status);
  }
}

int FakeFileFactory::Calls(absl::string_view op) const {
  absl::MutexLock lock(&mu_);
  auto it = calls_.find(std::string(op));
  return it == calls_.end() ? 0 : it->second;
}

file::Options FakeFileFactory::LastOptions(absl::string_view op) const {
  absl::MutexLock lock(&mu_);
  auto it = last_options_.find(std::string(op));
  return it == last_options_.end() ? file::Options() : it->second;
}

void FakeFileFactory::SetFSStat(uint64_t total, uint64_t used, uint64_t free) {
  absl::MutexLock lock(&mu_);
  // The counters are 128 bits wide in the proto; only the low halves are set.
  fs_stat_.mutable_total_bytes()->set_low64(total);
  fs_stat_.mutable_used_bytes()->set_low64(used);
  fs_stat_.mutable_free_bytes()->set_low64(free);
}

// The caller must hold mu_. The count and the options are recorded before the failure is looked
// up, so Calls and LastOptions also cover calls that fail.
absl::Status FakeFileFactory::Begin(absl::string_view op, absl::string_view name,
                                    const file::Options& options) {
  ++calls_[std::string(op)];
  last_options_[std::string(op)] = options;
  auto it = failures_.find({std::string(op), Key(name)});
  return it == failures_.end() ? absl::OkStatus() : it->second;
}

bool FakeFileFactory::ParentExists(const std::string& key) const {
  const std::string parent(file::Dirname(key));
  // These parents have no entry of their own: a bare name, the top directory and the factory's
  // root. With root "/fake", "/fake/a" may be made at once, but "/fake/a/b" needs a directory
  // entry "/fake/a".
  if (parent.empty() || parent == "/" || parent == key || parent == root_) return true;
  auto it = entries_.find(parent);
  return it != entries_.end() && it->second.directory;
}

bool FakeFileFactory::HasChildren(const std::string& key) const {
  // Sorted keys put whatever lies below a directory in one run after "key/", so looking at the
  // first key past it is enough. The slash matters: with "/a", "/a-b" and "/a/x", the search for
  // "/a" lands on "/a/x" and does not take its neighbour "/a-b" for a child.
  auto it = entries_.upper_bound(key + "/");
  return it != entries_.end() && absl::StartsWith(it->first, key + "/");
}

std::vector<std::string> FakeFileFactory::Matching(const char* pattern) const {
  std::vector<std::string> out;
  for (const auto& [key, entry] : entries_) {
    if (fnmatch(pattern, key.c_str(), FNM_PATHNAME) == 0) out.push_back(key);
  }
  return out;
}

void FakeFileFactory::FillStat(const Entry& entry, tech::file::StatProto* out) const {
  // Lets a caller of Stat pass null when it only wants to know whether the name exists.
  if (out == nullptr) return;
  out->Clear();
  out->set_length(static_cast<int64_t>(entry.contents.size()));
  out->set_file_type(entry.directory ? tech::file::DIRECTORY : tech::file::FILE);
  // POSIX mode bits in octal: the leading part marks a directory or a regular file, the rest is
  // rwxr-xr-x or rw-r--r--.
  out->set_mode(entry.directory ? 040755 : 0100644);
  // Merged last, so a field given through SetStat wins over the value computed above.
  out->MergeFrom(entry.extra);
}

absl::Status FakeFileFactory::Open(absl::string_view name, absl::string_view mode, File** out,
                                   const file::Options& options) {
  absl::MutexLock lock(&mu_);
  *out = nullptr;
  // A planted failure comes before any change, so a failed "w" neither creates nor empties the
  // file.
  if (absl::Status s = Begin("Open", name, options); !s.ok()) return s;
  const std::string key = Key(name);
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.directory) {
    return absl::FailedPreconditionError(absl::StrCat(name, ": is a directory"));
  }
  // "w" and "a" may create the file, provided its parent exists; another mode needs it to be there
  // already.
  const bool creates = mode == "w" || mode == "a";
  if (it == entries_.end()) {
    if (!creates) return absl::NotFoundError(absl::StrCat(name, ": not found"));
    if (!ParentExists(key)) return absl::NotFoundError(absl::StrCat(name, ": no parent"));
    it = entries_.emplace(key, Entry()).first;
  }
  if (mode == "w") it->second.contents.clear();
  // Appending only means starting at the end: a 10-byte file opened with "a" starts at 10, and a
  // later Seek moves where the next write lands.
  const int64_t position = mode == "a" ? static_cast<int64_t>(it->second.contents.size()) : 0;
  *out = new FakeFile(this, name, key, mode != "r", position);
  return absl::OkStatus();
}

absl::Status FakeFileFactory::Rename(absl::string_view from, absl::string_view to,
                                     const file::Options& options) {
  absl::MutexLock lock(&mu_);
  // The failure is looked up under the old name; one planted on the target has no effect here.
  if (absl::Status s = Begin("Rename", from, options); !s.ok()) return s;
  auto it = entries_.find(Key(from));
  if (it == entries_.end()) return absl::NotFoundError(absl::StrCat(from, ": not found"));
  if (entries_.count(Key(to)) > 0 && !options.rename_options().overwrite()) {
    return absl::AlreadyExistsError(absl::StrCat(to, ": exists"));
  }
  // The entry is taken out before it is stored under the new name, so renaming a file onto itself
  // with overwrite keeps its contents and attributes.
  Entry moved = std::move(it->second);
  entries_.erase(it);
  entries_[Key(to)] = std::move(moved);
  return absl::OkStatus();
}

absl::Status FakeFileFactory::CreateDir(absl::string_view name, const file::Options& options) {
  absl::MutexLock lock(&mu_);
  if (absl::Status s = Begin("CreateDir", name, options); !s.ok()) return s;
  const std::string key = Key(name);
  // A plain file of that name is refused too. Only one level is made, so parents have to be
  // created first.
  if (entries_.count(key) > 0) return absl::AlreadyExistsError(absl::StrCat(name, ": exists"));
  if (!ParentExists(key)) return absl::NotFoundError(absl::StrCat(name, ": no parent"));
  entries_[key].directory = true;
  return absl::OkStatus();
}

bool FakeFileFactory::Match(const char* pattern, std::vector<std::string>* out,
                            file::MatchType type) {
  absl::MutexLock lock(&mu_);
  // Both overloads count as "Match", and the pattern takes the place of the name for planted
  // failures. This one has no options to record, so it resets LastOptions to defaults.
  if (!Begin("Match", pattern, file::Options()).ok()) return false;
  // `out` may already hold names from the caller; this marks where the new ones begin, for the
  // filter.
  const size_t first = out->size();
  for (std::string& name : Matching(pattern)) out->push_back(std::move(name));
  FilterMatches(pattern, out, type, static_cast<int>(first));
  return true;
}

absl::Status FakeFileFactory::Match(absl::string_view pattern, const StatProtoCallback& callback,
                                    const file::Options& options) {
  // Results are collected under the lock and reported after it is released, because a callback may
  // call the factory again and the mutex is not reentrant. The callback sees a snapshot: a file it
  // deletes is still reported if its turn comes later.
  std::vector<std::pair<std::string, absl::StatusOr<tech::file::StatProto>>> found;
  {
    absl::MutexLock lock(&mu_);
    if (absl::Status s = Begin("Match", pattern, options); !s.ok()) return s;
    for (const std::string& name : Matching(std::string(pattern).c_str())) {
      // A failure planted for "Stat" reaches the callback as that name's status while the other
      // names go on. The map is read directly, so Calls("Stat") does not rise.
      auto failure = failures_.find({"Stat", name});
      if (failure != failures_.end()) {
        found.emplace_back(name, failure->second);
      } else {
        tech::file::StatProto stat;
        FillStat(entries_.at(name), &stat);
        found.emplace_back(name, std::move(stat));
      }
    }
  }
  for (const auto& [name, stat] : found) {
    bool stop = false;
    callback(name, stat, &stop);
    if (stop) break;
  }
  return absl::OkStatus();
}

absl::Status FakeFileFactory::Stat(absl::string_view name, tech::file::StatProto* out,
                                   const file::Options& options) {
  absl::MutexLock lock(&mu_);
  if (absl::Status s = Begin("Stat", name, options); !s.ok()) return s;
  const std::string key = Key(name);
  // The root has no map entry, so a directory is made up for it. The first test keeps an empty
  // root_, which stands for no root, from matching an empty name.
  if (!root_.empty() && key == root_) {
    Entry root;
    root.directory = true;
    FillStat(root, out);
    return absl::OkStatus();
  }
  auto it = entries_.find(key);
  if (it == entries_.end()) return absl::NotFoundError(absl::StrCat(name, ": not found"));
  FillStat(it->second, out);
  return absl::OkStatus();
}

absl::Status FakeFileFactory::FSStat(absl::string_view name, tech::file::FSStat* out,
                                     const file::Options& options) {
  absl::MutexLock lock(&mu_);
  // The name matters only for planted failures; the totals are the same for any path.
  if (absl::Status s = Begin("FSStat", name, options); !s.ok()) return s;
  *out = fs_stat_;
  return absl::OkStatus();
}

absl::Status FakeFileFactory::Delete(absl::string_view name, const file::Options& options) {
  absl::MutexLock lock(&mu_);
  if (absl::Status s = Begin("Delete", name, options); !s.ok()) return s;
  const std::string key = Key(name);
  auto it = entries_.find(key);
  if (it == entries_.end()) return absl::NotFoundError(absl::StrCat(name, ": not found"));
  // Refusing here keeps entries from being left without their parent directory.
  if (it->second.directory && HasChildren(key)) {
    return absl::FailedPreconditionError(absl::StrCat(name, ": directory not empty"));
  }
  entries_.erase(it);
  return absl::OkStatus();
}

absl::Status FakeFileFactory::SetStat(absl::string_view name, tech::file::StatMask,
                                      const tech::file::StatProto& stat,
                                      const file::Options& options) {
  absl::MutexLock lock(&mu_);
  if (absl::Status s = Begin("SetStat", name, options); !s.ok()) return s;
  auto it = entries_.find(Key(name));
  if (it == entries_.end()) return absl::NotFoundError(absl::StrCat(name, ": not found"));
  // Successive calls add up, field by field, and the result shows in later Stat and Match answers.
  // The mask is not consulted, and the stored bytes stay as they are even if a length is given.
  it->second.extra.MergeFrom(stat);
  return absl::OkStatus();
}

// The prefix must end in a slash, because its last character is dropped to form the root: "/fake/"
// gives "/fake". An empty prefix gives no root and takes the place of the local file factory.
ScopedFakeFileFactory::ScopedFakeFileFactory(absl::string_view prefix)
    : prefix_(prefix),
      fake_(new FakeFileFactory(std::string(
          prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1)))) {
  if (prefix_.empty()) {
    FileFactory::RegisterFactory(fake_, FileFactory::local_file);
  } else {
    // A refused registration ends the process here, so that a test does not run on against another
    // factory.
    CHECK(FileFactory::RegisterFactoryPrefixWithoutDeleteOnFail(fake_, prefix_)) << prefix_;
  }
}

ScopedFakeFileFactory::~ScopedFakeFileFactory() {
  // Unregistering comes before the delete, so that no lookup can reach a freed factory. The check
  // fails if something else was registered in its place and not removed, as when scopes end in the
  // wrong order. Files opened through the fake must be closed by now, since they point to it.
  FileFactory* taken = prefix_.empty() ? FileFactory::UnRegisterFactory(FileFactory::local_file)
                                       : FileFactory::UnRegisterFactoryPrefix(prefix_);
  CHECK(taken == fake_);
  delete fake_;
}
