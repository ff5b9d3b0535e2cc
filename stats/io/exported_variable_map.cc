/*
 * Keeps a sorted map from key to owned printer callback and writes it out as one line of text.
 * Setters, erasers and prints meet on one mutex and on active_callbacks_, the number of prints now
 * running a callback with the mutex released. Code that deletes such a callback first waits for
 * that count to reach zero. A callback run unlocked must therefore not erase, clear or replace a
 * callback entry of its own map, as it would wait for itself.
 */
#include "stats/io/exported_variable_map.h"

#include <algorithm>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "stats/io/exported_map.h"

ExportedVariableMap::ExportedVariableMap(absl::string_view name, absl::string_view key_name)
    : ExportedVariableMap(name, key_name, nullptr) {}

ExportedVariableMap::ExportedVariableMap(absl::string_view name, absl::string_view key_name,
                                         const char* docstring)
    : ExportedVariableMap(name, std::make_unique<absl::Mutex>(), docstring) {
  // Set before Initialize(), because a sweep on another thread may print the variable once it is
  // registered.
  key_name_ = key_name.empty() ? "class" : std::string(key_name);
  Initialize();
}

ExportedVariableMap::ExportedVariableMap(absl::string_view name,
                                         absl::Span<const std::string> key_names,
                                         const char* docstring)
    : ExportedVariableMap(name, std::make_unique<absl::Mutex>(), docstring) {
  key_size_ = static_cast<int>(key_names.size());
  if (ExportedMap::JoinAndEscape(key_names, "_", &key_name_)) {
    LOG(FATAL) << "Found illegal characters ('.' or whitespace) in key vector "
               << "for ExportedVariableMap '" << this->name() << "'.";
  }
  CHECK(!key_name_.empty()) << "Empty key vector provided to ExportedVariableMap '"
                            << this->name() << "'.";
  Initialize();
}

// The base is initialised before the members, so it takes the raw pointer while the parameter
// still owns the mutex; the move then keeps the same mutex object alive.
ExportedVariableMap::ExportedVariableMap(absl::string_view name,
                                         std::unique_ptr<absl::Mutex> mutex,
                                         const char* docstring)
    : ExportedVariableList(name, mutex.get(), docstring), owned_mutex_(std::move(mutex)) {}

ExportedVariableMap::~ExportedVariableMap() {
  Destroy();  // also forgets the base's mutex pointer
  // The base pointer is gone, so the wait is spelled out on owned_mutex_ instead of calling
  // WaitForCallbacks(), which uses mutex_.
  absl::MutexLock lock(owned_mutex_.get());
  while (active_callbacks_ > 0) callbacks_done_.Wait(owned_mutex_.get());
  ClearLocked();
  if (query_callbacks_ != nullptr) {
    for (auto* callback : *query_callbacks_) delete callback;
  }
}

template <>
void ExportedVariableMap::ValueHandler<int>::WriteSimpleValueToIOBuffer(int value,
                                                                       IOBuffer* out) {
  WriteExportedValue<int>(out, value);
}

template <>
void ExportedVariableMap::ValueHandler<std::string>::WriteSimpleValueToIOBuffer(
    std::string value, IOBuffer* out) {
  // The C-string form: an inner NUL ends the value.
  ExportedVariableList::PrintQuotedString(value.c_str(), out);
}

std::string ExportedVariableMap::Key(const std::vector<std::string>& key) const {
  return ExportedMap::ConstructKey(key, key_size_);
}

// Needs the mutex held. Wait releases it while blocked, so callers must look up map iterators
// after this call, not before.
void ExportedVariableMap::WaitForCallbacks() {
  while (active_callbacks_ > 0) callbacks_done_.Wait(mutex_);
}

// Needs the mutex held. With two overlapping prints the count goes 2, 1, 0, and the last one wakes
// all waiters.
void ExportedVariableMap::CallbackFinished() {
  if (--active_callbacks_ == 0) callbacks_done_.SignalAll();
}

void ExportedVariableMap::IOBufferCallback(absl::string_view key,
                                           Callback1<IOBuffer*>* callback) {
  callback->CheckIsRepeatable();
  InternalSet(key, ValueNode{true, callback});
}

void ExportedVariableMap::InternalSet(absl::string_view key, ValueNode node) {
  Callback1<IOBuffer*>* old_callback;
  {
    absl::MutexLock lock(mutex_);
    auto it = map_.find(key);
    if (it == map_.end()) {
      map_.emplace(std::string(key), node);
      return;
    }
    // Copied, because the wait below lets other threads change the map. The new node goes in
    // before the wait, so later prints no longer pick up the old callback. A fixed-value printer
    // runs under the mutex and needs no wait.
    const ValueNode old = it->second;
    it->second = node;
    // A print may be running the old callback unlocked.
    if (old.run_unlocked) WaitForCallbacks();
    old_callback = old.callback;
  }
  // Deleted after the lock is released, so the callback's destructor does not run under the mutex.
  delete old_callback;
}

size_t ExportedVariableMap::Size() const {
  absl::MutexLock lock(mutex_);
  return map_.size();
}

bool ExportedVariableMap::HasKey(absl::string_view key) const {
  absl::MutexLock lock(mutex_);
  return map_.find(key) != map_.end();
}

bool ExportedVariableMap::HasKey(const std::vector<std::string>& key) const {
  return HasKey(Key(key));
}

void ExportedVariableMap::GetKeys(std::set<std::string>* keys) const {
  absl::MutexLock lock(mutex_);
  keys->clear();
  for (const auto& entry : map_) keys->insert(entry.first);
}

void ExportedVariableMap::Erase(absl::string_view key) {
  absl::MutexLock lock(mutex_);
  WaitForCallbacks();
  auto it = map_.find(key);
  if (it == map_.end()) return;
  delete it->second.callback;
  map_.erase(it);
}

void ExportedVariableMap::Erase(const std::vector<std::string>& key) { Erase(Key(key)); }

void ExportedVariableMap::EraseMatchingKeys(const std::vector<const char*>& pattern) {
  absl::MutexLock lock(mutex_);
  WaitForCallbacks();
  // Keys are gathered first because erasing inside the range loop would invalidate its iterator.
  // The mutex stays held from here on, so each key is still present below.
  std::vector<std::string> matching;
  for (const auto& entry : map_) {
    if (ExportedMap::KeyMatches(entry.first, pattern)) matching.push_back(entry.first);
  }
  for (const std::string& key : matching) {
    auto j = map_.find(key);
    CHECK(j != map_.end());
    delete j->second.callback;
    map_.erase(j);
  }
}

void ExportedVariableMap::Clear() {
  absl::MutexLock lock(mutex_);
  WaitForCallbacks();
  ClearLocked();
}

// The caller holds the mutex and has waited for running callbacks. Query callbacks stay
// registered.
void ExportedVariableMap::ClearLocked() {
  for (auto& entry : map_) delete entry.second.callback;
  map_.clear();
}

void ExportedVariableMap::RegisterQueryCallback(
    Callback1<ExportedVariableMapExportInterface*>* callback) {
  callback->CheckIsRepeatable();
  absl::MutexLock lock(mutex_);
  if (query_callbacks_ == nullptr) query_callbacks_ = std::make_unique<CallbackList>();
  if (std::find(query_callbacks_->begin(), query_callbacks_->end(), callback) !=
      query_callbacks_->end()) {
    // A pointer listed twice would be deleted twice by the destructor.
    return;
  }
  query_callbacks_->push_back(callback);
}

void ExportedVariableMap::RemoveQueryCallback(
    Callback1<ExportedVariableMapExportInterface*>* callback) {
  absl::MutexLock lock(mutex_);
  WaitForCallbacks();
  if (query_callbacks_ == nullptr) return;
  auto it = std::find(query_callbacks_->begin(), query_callbacks_->end(), callback);
  // An unknown pointer is not deleted; it stays with the caller.
  if (it == query_callbacks_->end()) return;
  query_callbacks_->erase(it);
  delete callback;
}

// With key name "method" and fixed entries GET=3 and PUT=5 this appends "map:method GET:3 PUT:5 ";
// an empty map gives just "map:method ".
void ExportedVariableMap::PrintMe(IOBuffer* out) {
  absl::MutexLock lock(mutex_);
  const std::string head = absl::StrCat("map:", ExportedMap::Escape(key_name_), " ");
  out->Append(head.data(), head.size());
  if (query_callbacks_ != nullptr && !query_callbacks_->empty()) {
    // Walking a copy lets another thread register a callback meanwhile. The raised count keeps the
    // copied pointers alive, since RemoveQueryCallback waits for it.
    const CallbackList callbacks = *query_callbacks_;
    ++active_callbacks_;
    mutex_->Unlock();
    ExportedVariableMapExportInterface query{this, out};
    for (auto* callback : callbacks) callback->Run(&query);
    mutex_->Lock();
    CallbackFinished();
  }
  // Taken after the query callbacks, so entries they set appear in this same print.
  auto it = map_.begin();
  while (it != map_.end()) {
    const std::string key = it->first;
    const std::string label = absl::StrCat(ExportedMap::Escape(key), ":");
    out->Append(label.data(), label.size());
    if (it->second.run_unlocked) {
      Callback1<IOBuffer*>* callback = it->second.callback;
      // Raised before unlocking, so no other thread can delete the callback between the unlock and
      // the run.
      ++active_callbacks_;
      mutex_->Unlock();
      callback->Run(out);
      mutex_->Lock();
      // Entries may have changed meanwhile: resume after this key.
      it = map_.upper_bound(key);
      CallbackFinished();
    } else {
      it->second.callback->Run(out);
      ++it;
    }
    out->Append(" ", 1);
  }
}
