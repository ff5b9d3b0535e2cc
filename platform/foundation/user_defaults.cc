/*
 * Holds one JSON object in memory and rewrites its whole file after each change. Setters go
 * through SetJson(), which changes the object under mu_ and then calls Save(); getters copy values
 * out under mu_. write_mu_ keeps file writes one at a time and is taken before mu_ wherever both
 * are held. A change counter lets a waiting save see that an earlier write already covered it.
 * Values of kinds that the interface cannot return stay in the object and are written back.
 */
#include "platform/foundation/user_defaults.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "nlohmann/json.hpp"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"

namespace platform::foundation {
namespace {

using json = nlohmann::json;

// Gives nothing for null, objects and mixed arrays. Callers then treat the key as having no value,
// while the JSON itself is left as it is.
std::optional<UserDefaults::Value> FromJson(const json& value) {
  switch (value.type()) {
    case json::value_t::boolean:
      return UserDefaults::Value(value.get<bool>());
    case json::value_t::number_integer:
      return UserDefaults::Value(value.get<int64_t>());
    // The parser stores non-negative integers as unsigned, so a 42 set as int64_t arrives here
    // once it is read back from the file.
    case json::value_t::number_unsigned:
      return UserDefaults::Value(static_cast<int64_t>(value.get<uint64_t>()));
    case json::value_t::number_float:
      return UserDefaults::Value(value.get<double>());
    case json::value_t::string:
      return UserDefaults::Value(value.get<std::string>());
    case json::value_t::array: {
      std::vector<std::string> strings;
      for (const json& item : value) {
        // One item that is not a string rejects the whole array; an empty array gives an empty
        // list.
        if (!item.is_string()) return std::nullopt;
        strings.push_back(item.get<std::string>());
      }
      return UserDefaults::Value(std::move(strings));
    }
    default:
      return std::nullopt;
  }
}

json ToJson(const UserDefaults::Value& value) {
  // The visitor is generic, so each alternative of Value picks its own json constructor.
  return std::visit([](const auto& v) { return json(v); }, value);
}

// Reads errno, so call it straight after the failure, before another call can change it.
absl::Status ErrnoStatus(absl::string_view what, const std::string& path) {
  return absl::InternalError(absl::StrCat(what, " ", path, ": ", std::strerror(errno)));
}

// Creates the directory of `path` when missing, then replaces the file.
absl::Status WriteAtomically(const std::string& path, const std::string& contents) {
  std::filesystem::path target(path);
  std::error_code ec;
  // A directory that already exists is not an error here.
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) {
    return absl::InternalError(absl::StrCat("cannot create ", target.parent_path().string(), ": ",
                                            ec.message()));
  }
  return FileManager::WriteFileAtomically(path, contents);
}

}  // namespace

UserDefaults& UserDefaults::Standard() {
  // Never deleted, so it remains usable while other static objects are destroyed at exit.
  static auto* defaults = new UserDefaults(absl::StrCat(
      FileManager::Default().PreferencesDirectory(), "/", kMainBundleIdentifier, ".json"));
  return *defaults;
}

UserDefaults::UserDefaults(std::string path)
    : path_(std::move(path)), values_(std::make_unique<json>(json::object())) {
  absl::MutexLock lock(&mu_);
  // A failed load is only logged; the object is still usable and starts empty.
  if (absl::Status status = LoadLocked(); !status.ok()) LOG(WARNING) << status;
}

// Defined where json is a complete type, which the unique_ptr needs to delete it.
UserDefaults::~UserDefaults() = default;

// The caller holds mu_. The values are emptied first, so a load that fails leaves no old ones
// behind.
absl::Status UserDefaults::LoadLocked() {
  *values_ = json::object();
  std::error_code ec;
  // A missing file is the normal first start, not an error.
  if (!std::filesystem::exists(path_, ec)) return absl::OkStatus();
  std::ifstream in(path_, std::ios::binary);
  if (!in) return ErrnoStatus("cannot read user defaults", path_);
  std::stringstream buffer;
  buffer << in.rdbuf();
  // With exceptions off, malformed text gives a discarded value. That is no object either, so it
  // shares the path of valid JSON such as "[1, 2]".
  json parsed = json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) {
    *values_ = std::move(parsed);
    return absl::OkStatus();
  }
  // Keep the unreadable file for inspection rather than overwrite it later.
  std::string aside = absl::StrCat(path_, ".corrupt");
  std::rename(path_.c_str(), aside.c_str());
  return absl::DataLossError(
      absl::StrCat("user defaults ", path_, " are not a JSON object; moved to ", aside));
}

// Makes sure the file holds the change numbered `change`. Say two threads make changes 5 and 6: if
// the save for 5 copies the values after both, it records 6, and the save for 6 returns without
// writing.
absl::Status UserDefaults::Save(uint64_t change) {
  absl::MutexLock write_lock(&write_mu_);
  // A write that finished while this one waited already holds the change.
  if (saved_change_ >= change) return absl::OkStatus();
  std::string text;
  uint64_t taken = 0;
  {
    // Held only for the copy, so readers do not wait for the disk. Text and counter are taken
    // together, so the number describes exactly what is written.
    absl::MutexLock lock(&mu_);
    text = values_->dump(2);
    taken = change_count_;
  }
  // Runs with write_mu_ held and mu_ free: a hook may read values, but a setter that reaches
  // Save() on this thread would wait for itself.
  if (before_write_) before_write_();
  absl::Status status = WriteAtomically(path_, text + "\n");
  // saved_change_ stays as it was, so a later save writes again. The change itself remains in
  // memory.
  if (!status.ok()) {
    LOG(ERROR) << "user defaults not saved: " << status;
    return status;
  }
  // Records `taken` and not `change`, because the text may already hold later changes.
  saved_change_ = taken;
  return absl::OkStatus();
}

std::optional<UserDefaults::Value> UserDefaults::ObjectForKey(absl::string_view key) const {
  absl::MutexLock lock(&mu_);
  // The result is a copy, so callers can use it after the lock is released.
  auto it = values_->find(std::string(key));
  if (it == values_->end()) return std::nullopt;
  return FromJson(*it);
}

std::optional<std::string> UserDefaults::StringForKey(absl::string_view key) const {
  std::optional<Value> value = ObjectForKey(key);
  // No conversion between kinds: a stored number gives nothing here, not its text.
  if (!value.has_value() || !std::holds_alternative<std::string>(*value)) return std::nullopt;
  return std::get<std::string>(std::move(*value));
}

std::optional<std::vector<std::string>> UserDefaults::StringArrayForKey(
    absl::string_view key) const {
  std::optional<Value> value = ObjectForKey(key);
  if (!value.has_value() || !std::holds_alternative<std::vector<std::string>>(*value)) {
    return std::nullopt;
  }
  return std::get<std::vector<std::string>>(std::move(*value));
}

std::optional<std::map<std::string, std::string>> UserDefaults::StringDictionaryForKey(
    absl::string_view key) const {
  // Reads the JSON directly, because ObjectForKey() gives nothing for objects.
  absl::MutexLock lock(&mu_);
  auto it = values_->find(std::string(key));
  if (it == values_->end() || !it->is_object()) return std::nullopt;
  std::map<std::string, std::string> result;
  for (auto member = it->begin(); member != it->end(); ++member) {
    // One member that is not a string makes the whole dictionary count as absent.
    if (!member->is_string()) return std::nullopt;
    result.emplace(member.key(), member->get<std::string>());
  }
  return result;
}

// Any number but 0 is true. Text gives 0 in DoubleForKey(), so a stored "true" reads as false.
bool UserDefaults::BoolForKey(absl::string_view key) const { return DoubleForKey(key) != 0; }

int64_t UserDefaults::IntegerForKey(absl::string_view key) const {
  std::optional<Value> value = ObjectForKey(key);
  if (!value.has_value()) return 0;
  if (auto* b = std::get_if<bool>(&*value)) return *b ? 1 : 0;
  if (auto* i = std::get_if<int64_t>(&*value)) return *i;
  if (auto* d = std::get_if<double>(&*value)) {
    // A stored number beyond the integers saturates; casting it would be
    // undefined.
    if (std::isnan(*d)) return 0;
    // 2^63 is one more than the largest int64_t and is exact as a double, which that largest value
    // is not.
    if (*d >= 0x1p63) return std::numeric_limits<int64_t>::max();
    // -2^63 itself is the smallest int64_t, so it passes on to the cast.
    if (*d < -0x1p63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*d);
  }
  return 0;
}

double UserDefaults::DoubleForKey(absl::string_view key) const {
  std::optional<Value> value = ObjectForKey(key);
  if (!value.has_value()) return 0;
  if (auto* b = std::get_if<bool>(&*value)) return *b ? 1 : 0;
  // Integers beyond 2^53 may be rounded.
  if (auto* i = std::get_if<int64_t>(&*value)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&*value)) return *d;
  return 0;
}

std::map<std::string, UserDefaults::Value> UserDefaults::DictionaryRepresentation() const {
  absl::MutexLock lock(&mu_);
  std::map<std::string, Value> result;
  for (auto it = values_->begin(); it != values_->end(); ++it) {
    // Keys whose value has no Value form are left out, so the map can be smaller than the file.
    if (std::optional<Value> value = FromJson(it.value())) result.emplace(it.key(), *value);
  }
  return result;
}

absl::Status UserDefaults::SetObject(absl::string_view key, Value value) {
  return SetJson(key, ToJson(value));
}

absl::Status UserDefaults::SetStringDictionary(absl::string_view key,
                                               const std::map<std::string, std::string>& value) {
  return SetJson(key, json(value));
}

// The trial dump works on a copy of the item. Without it, bad text would enter values_ and make
// the dump in Save() throw.
absl::Status UserDefaults::SetJson(absl::string_view key, json item) {
  try {
    // Rejects text that is not UTF-8 before anything changes.
    (void)json::object({{std::string(key), item}}).dump();
  } catch (const json::exception& e) {
    return absl::InvalidArgumentError(
        absl::StrCat("user defaults take UTF-8 keys and text: ", e.what()));
  }
  uint64_t change = 0;
  {
    absl::MutexLock lock(&mu_);
    (*values_)[std::string(key)] = std::move(item);
    // Counted under the same lock as the change, so a higher number always means a later state.
    change = ++change_count_;
  }
  // Called after mu_ is released, since Save() takes that lock itself.
  return Save(change);
}

absl::Status UserDefaults::RemoveObjectForKey(absl::string_view key) {
  uint64_t change = 0;
  {
    absl::MutexLock lock(&mu_);
    auto it = values_->find(std::string(key));
    // Nothing changed, so the file is not rewritten.
    if (it == values_->end()) return absl::OkStatus();
    values_->erase(it);
    change = ++change_count_;
  }
  return Save(change);
}

void UserDefaults::SetBeforeWriteForTesting(std::function<void()> hook) {
  // Save() reads the hook under this mutex, so setting it waits for a write under way.
  absl::MutexLock lock(&write_mu_);
  before_write_ = std::move(hook);
}

absl::Status UserDefaults::Reload() {
  // After the writes under way, so that they cannot replace what it reads.
  absl::MutexLock write_lock(&write_mu_);
  // Taken second, as in Save(); the opposite order could deadlock the two.
  absl::MutexLock lock(&mu_);
  return LoadLocked();
}

}  // namespace platform::foundation
