/*
 * Decides where log and temporary files go, and answers user and group look-ups through a
 * short-lived cache. The logging directories are worked out on first use, from log_dir or else the
 * temporary directories, and then stay fixed. The Lookup functions each build a short-lived
 * NSSInfo object, whose static cache is shared by all objects of the same instantiation. The name
 * of the effective user has a second, one-entry cache on top of that.
 */
#include "base/init/log_directories.h"

#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "absl/debugging/leak_check.h"
#include "absl/flags/flag.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"

namespace {

// The first variable that is set and not empty wins. An empty result makes LoggingDirectories use
// the temporary directories instead.
std::string DefaultLogDir() {
  for (const char* variable : {"OSTRAND_LOG_DIR", "TEST_TMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

}  // namespace

ABSL_FLAG(std::string, log_dir, DefaultLogDir(), "Directory for log files.");
ABSL_FLAG(std::string, log_link, "", "");
ABSL_FLAG(int32_t, logbuflevel, 0, "");
ABSL_FLAG(bool, threaded_logging, true, "");
ABSL_FLAG(int32_t, nsscache_timeout, 2, "Seconds a user or group look-up stays cached.");

namespace {

bool log_to_files = true;

// One cache per database call: the entry, the key and the reentrant call.
template <typename Entry, typename Key, typename KeyArg,
          int (*Call)(KeyArg, Entry*, char*, size_t, Entry**)>
class NSSInfo {
 public:
  // One cached answer, including "no such entry". The strings in `entry` point into `buffer`, so
  // the two must live together and the buffer must not be resized after a successful call.
  struct CacheRec {
    bool found = false;
    Entry entry{};
    std::string buffer = std::string(1024, '\0');
    absl::Time expiry;
  };

  // The timeout is read once per object, so a changed flag affects records stored later and not
  // the expiry of those already cached.
  NSSInfo() : ttl_(absl::Seconds(absl::GetFlag(FLAGS_nsscache_timeout))) {}

  // Looks in the cache first and asks the database only on a missing or expired record. The cache
  // lock is not held during the database call, so a slow call does not hold up hits on other keys.
  bool Lookup(const Key& key) {
    {
      absl::MutexLock lock(&cache_lock_);
      if (cache_ == nullptr) cache_ = new std::map<Key, std::shared_ptr<CacheRec>>;
      // Clears the result of an earlier call, so entry() is null after a failed look-up.
      record_.reset();
      auto it = cache_->find(key);
      if (it != cache_->end()) {
        if (it->second->expiry >= absl::Now()) {
          // An unexpired "not found" record also ends the search, so repeated look-ups of an
          // unknown key do not reach the database each time.
          if (it->second->found) record_ = it->second;
          return it->second->found;
        }
        // Erasing drops only the cache's share; entries already handed out stay valid.
        cache_->erase(it);
      }
    }
    auto record = std::make_shared<CacheRec>();
    while (true) {
      // Lets one database call run at a time for this kind of look-up. The lock is released and
      // taken again between retries.
      absl::MutexLock lock(&getXY_lock_);
      absl::LeakCheckDisabler disabler;
      Entry* result = nullptr;
      const int error =
          Call(Arg(key), &record->entry, record->buffer.data(), record->buffer.size(), &result);
      if (result != nullptr) {
        record->found = true;
        break;
      }
      // ERANGE means the buffer was too small and is the one case worth a retry. Anything else
      // counts as not found.
      if (error != ERANGE) break;
      // The size grows by 8 up to 524288 bytes and doubles after that: 1024, 8192, 65536, 524288,
      // 1048576.
      record->buffer.resize(record->buffer.size() < 524288 ? record->buffer.size() * 8
                                                           : record->buffer.size() * 2);
    }
    // Counted from the end of the call, so a slow database does not use up the record's lifetime.
    record->expiry = absl::Now() + ttl_;
    {
      absl::MutexLock lock(&cache_lock_);
      // If another thread has stored this key meanwhile, emplace keeps that record. This object
      // still uses the one it fetched itself.
      cache_->emplace(key, record);
    }
    if (record->found) record_ = record;
    return record->found;
  }

  // Shares ownership of the record, so the entry outlives the cache's copy.
  std::shared_ptr<Entry> entry() const {
    if (record_ == nullptr) return nullptr;
    return std::shared_ptr<Entry>(record_, &record_->entry);
  }

 private:
  // Adapts the key to the call: names are passed as C strings, which stay valid because the key
  // outlives the call, and numeric ids go through the template below unchanged.
  static const char* Arg(const std::string& key) { return key.c_str(); }
  template <typename K>
  static K Arg(K key) {
    return key;
  }

  static absl::Mutex cache_lock_;
  static absl::Mutex getXY_lock_;
  // Created on first use under cache_lock_ and never deleted, so look-ups still work while static
  // objects are being destroyed.
  static std::map<Key, std::shared_ptr<CacheRec>>* cache_;

  std::shared_ptr<CacheRec> record_;
  absl::Duration ttl_;
};

template <typename E, typename K, typename A, int (*C)(A, E*, char*, size_t, E**)>
absl::Mutex NSSInfo<E, K, A, C>::cache_lock_(absl::kConstInit);
template <typename E, typename K, typename A, int (*C)(A, E*, char*, size_t, E**)>
absl::Mutex NSSInfo<E, K, A, C>::getXY_lock_(absl::kConstInit);
template <typename E, typename K, typename A, int (*C)(A, E*, char*, size_t, E**)>
std::map<K, std::shared_ptr<typename NSSInfo<E, K, A, C>::CacheRec>>* NSSInfo<E, K, A, C>::cache_ =
    nullptr;

using UsersById = NSSInfo<passwd, uid_t, uid_t, getpwuid_r>;
using GroupsById = NSSInfo<group, gid_t, gid_t, getgrgid_r>;
using UsersByName = NSSInfo<passwd, std::string, const char*, getpwnam_r>;
using GroupsByName = NSSInfo<group, std::string, const char*, getgrnam_r>;

absl::Mutex directories_mutex(absl::kConstInit);
std::vector<std::string>* directories ABSL_GUARDED_BY(directories_mutex) = nullptr;

absl::Mutex effective_user_name_lock(absl::kConstInit);
struct EffectiveUserName {
  uid_t uid;
  std::string name;
};
EffectiveUserName* effective_user_name ABSL_GUARDED_BY(effective_user_name_lock) = nullptr;

// Remembers the name for one uid, without an expiry, and looks it up again only when a different
// uid is asked for. The look-up takes the NSSInfo locks while this lock is held, so code holding
// those must not call in here.
std::string CachedUserName(uid_t uid) {
  absl::MutexLock lock(&effective_user_name_lock);
  if (effective_user_name == nullptr || effective_user_name->uid != uid) {
    std::string name;
    LookupNameByUID(uid, &name);
    delete effective_user_name;
    effective_user_name = new EffectiveUserName{uid, name};
  }
  return effective_user_name->name;
}

}  // namespace

namespace base_logging {

bool LogToFiles() { return log_to_files; }
void EnableLogToFiles(bool enable) { log_to_files = enable; }

namespace logging_internal {

// The first call fixes the list, and later changes to log_dir have no effect. Callers get a copy
// made under the lock.
std::vector<std::string> LoggingDirectories() {
  absl::MutexLock lock(&directories_mutex);
  if (directories == nullptr) {
    const std::string log_dir = absl::GetFlag(FLAGS_log_dir);
    directories = log_dir.empty() ? new std::vector<std::string>(base::internal::TempDirectories())
                                  : new std::vector<std::string>{log_dir};
  }
  return *directories;
}

}  // namespace logging_internal
}  // namespace base_logging

namespace base {
namespace internal {

// Lists candidates in order of preference, each ending in '/', without checking that they exist or
// removing duplicates. With only TMPDIR set, to "/var/tmp", the result is "/var/tmp/",
// "/export/hda3/tmp/", "/tmp/".
std::vector<std::string> TempDirectories() {
  std::vector<std::string> out;
  auto add = [&out](const char* dir) {
    if (dir == nullptr || *dir == '\0') return;
    std::string entry = dir;
    if (entry.back() != '/') entry += '/';
    out.push_back(std::move(entry));
  };
  for (const char* variable : {"TEST_TMPDIR", "TMPDIR", "TMP"}) add(std::getenv(variable));
  add("/export/hda3/tmp");
  add("/tmp");
  return out;
}

std::vector<std::string> ExistingTempDirectories() {
  std::vector<std::string> out;
  for (std::string& dir : TempDirectories()) {
    // Tests existence only, not whether the directory can be written to. Moving the string out is
    // fine because the list is a temporary that lives until the loop ends.
    if (access(dir.c_str(), F_OK) == 0) out.push_back(std::move(dir));
  }
  return out;
}

}  // namespace internal
}  // namespace base

// Root is answered without a database call, and the effective user from the one-entry cache. An
// unknown uid gives an empty string.
std::string UserName(uid_t uid) {
  if (uid == 0) return "root";
  if (uid == geteuid()) return CachedUserName(uid);
  std::string name;
  LookupNameByUID(uid, &name);
  return name;
}

std::string MyUserName() { return CachedUserName(geteuid()); }

// When nothing is found *name is left as it was, so a caller that ignores the result sees its own
// earlier value. The other look-ups with an output argument do the same.
bool LookupNameByUID(uid_t uid, std::string* name) {
  UsersById info;
  if (!info.Lookup(uid)) return false;
  *name = info.entry()->pw_name;
  return true;
}

bool LookupGroupNameByGID(gid_t gid, std::string* name) {
  GroupsById info;
  if (!info.Lookup(gid)) return false;
  *name = info.entry()->gr_name;
  return true;
}

bool LookupUIDByName(const std::string& name, uid_t* uid) {
  UsersByName info;
  if (!info.Lookup(name)) return false;
  *uid = info.entry()->pw_uid;
  return true;
}

bool LookupGIDByGroupName(const std::string& name, gid_t* gid) {
  GroupsByName info;
  if (!info.Lookup(name)) return false;
  *gid = info.entry()->gr_gid;
  return true;
}

// The returned pointer keeps the whole record alive, strings included, after `info` is gone and
// the cache has dropped it. Callers within the timeout can share one record, so treat it as
// read-only.
std::shared_ptr<passwd> LookupUserByUID(uid_t uid) {
  UsersById info;
  return info.Lookup(uid) ? info.entry() : nullptr;
}

std::shared_ptr<passwd> LookupUserByName(const std::string& name) {
  UsersByName info;
  return info.Lookup(name) ? info.entry() : nullptr;
}

std::shared_ptr<group> LookupGroupByGID(gid_t gid) {
  GroupsById info;
  return info.Lookup(gid) ? info.entry() : nullptr;
}

std::shared_ptr<group> LookupGroupByGroupName(const std::string& name) {
  GroupsByName info;
  return info.Lookup(name) ? info.entry() : nullptr;
}
