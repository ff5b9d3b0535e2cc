// User defaults: small values under string keys, kept in a JSON file.
//
// Every change rewrites the file atomically (a temporary file in the same
// directory, flushed, then renamed over the old one), so a crash leaves
// either the old or the new file, never a torn one. All operations are
// thread-safe, and reads never wait for a write of the file. Values of kinds
// this interface does not read (objects, mixed arrays) are kept as they are
// when the file is rewritten. A file that cannot be parsed is moved aside to
// "<path>.corrupt" and the defaults start empty.
//
//   UserDefaults& defaults = UserDefaults::Standard();
//   if (absl::Status s = defaults.SetString("com.example.hash", hash); !s.ok())
//     LOG(ERROR) << s;
//   std::optional<std::string> hash = defaults.StringForKey("com.example.hash");
#ifndef TOLVA_PLATFORM_FOUNDATION_USER_DEFAULTS_H_
#define TOLVA_PLATFORM_FOUNDATION_USER_DEFAULTS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "nlohmann/json_fwd.hpp"

namespace platform::foundation {

class UserDefaults {
 public:
  using Value = std::variant<bool, int64_t, double, std::string, std::vector<std::string>>;

  // The application's defaults: "<preferences directory>/<main bundle
  // identifier>.json" of FileManager::Default() and Bundle::Main().
  static UserDefaults& Standard();

  // Defaults kept in `path`; reads it when it exists.
  explicit UserDefaults(std::string path);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& path() const { return path_; }

  // The value under `key`; none when absent or of a kind not listed in Value.
  std::optional<Value> ObjectForKey(absl::string_view key) const;
  // None when absent or not a string.
  std::optional<std::string> StringForKey(absl::string_view key) const;
  // None when absent or not an array of strings.
  std::optional<std::vector<std::string>> StringArrayForKey(absl::string_view key) const;
  // Numbers and bools convert; anything else gives false / 0.
  // None when absent or not an object whose members are all strings.
  std::optional<std::map<std::string, std::string>> StringDictionaryForKey(
      absl::string_view key) const;
  bool BoolForKey(absl::string_view key) const;
  int64_t IntegerForKey(absl::string_view key) const;
  double DoubleForKey(absl::string_view key) const;
  // Every readable value.
  std::map<std::string, Value> DictionaryRepresentation() const;

  // Store (or remove) a value and rewrite the file; returns once a write that
  // holds the change is done. On a write failure the value stays changed in
  // memory and the error is returned (and logged).
  // Strings must be valid UTF-8 (InvalidArgument otherwise, nothing changed).
  absl::Status SetObject(absl::string_view key, Value value);
  absl::Status SetString(absl::string_view key, std::string value) {
    return SetObject(key, Value(std::move(value)));
  }
  absl::Status SetBool(absl::string_view key, bool value) { return SetObject(key, Value(value)); }
  absl::Status SetInteger(absl::string_view key, int64_t value) {
    return SetObject(key, Value(value));
  }
  absl::Status SetDouble(absl::string_view key, double value) {
    return SetObject(key, Value(value));
  }
  // Stores an object of string members.
  absl::Status SetStringDictionary(absl::string_view key,
                                   const std::map<std::string, std::string>& value);
  absl::Status RemoveObjectForKey(absl::string_view key);

  // Reads the file again, dropping what is in memory; a missing file gives
  // empty defaults.
  absl::Status Reload();

  // Runs `hook` before each write of the file, from the writing thread.
  void SetBeforeWriteForTesting(std::function<void()> hook);

 private:
  absl::Status SetJson(absl::string_view key, nlohmann::json item);
  absl::Status LoadLocked() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  // Writes the values as they are now, unless a write of values at least as
  // new as `change` (a value of change_count_) has already succeeded.
  absl::Status Save(uint64_t change) ABSL_LOCKS_EXCLUDED(write_mu_, mu_);

  const std::string path_;
  // Serialises the file writes, so that the file ends with the newest values.
  // Held across the disk flush; readers never take it, so they never wait
  // for the disk.
  absl::Mutex write_mu_ ABSL_ACQUIRED_BEFORE(mu_);
  uint64_t saved_change_ ABSL_GUARDED_BY(write_mu_) = 0;
  std::function<void()> before_write_ ABSL_GUARDED_BY(write_mu_);
  mutable absl::Mutex mu_;
  std::unique_ptr<nlohmann::json> values_ ABSL_GUARDED_BY(mu_);  // a JSON object
  uint64_t change_count_ ABSL_GUARDED_BY(mu_) = 0;
};

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_USER_DEFAULTS_H_
