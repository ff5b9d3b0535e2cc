/*
 * Stores the name-to-creator and alias-to-name tables behind the class registries, and links the
 * registries into one process-wide list. Both inserts work alike: clean the source path, try to
 * insert, and on an existing key compare files, so that a harmless repeat keeps the first entry
 * and a clash ends the process. Lookup ends the process on a missing key, while Find returns null.
 * The mutex guards only the list of registries, not the tables.
 */
#include "util/registration/registerer.h"

#include <algorithm>

#include "absl/base/const_init.h"
#include "absl/base/thread_annotations.h"
#include "absl/log/check.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "util/path.h"

namespace util_registration {
namespace internal {
namespace {

// Constant-initialised, so it is ready before any static initialiser runs; registrations at
// program load may construct a Registry in any order across source files.
ABSL_CONST_INIT absl::Mutex registries_mu(absl::kConstInit);
Registry* registries_head ABSL_GUARDED_BY(registries_mu) = nullptr;

constexpr size_t kInitialBuckets = 4;

}  // namespace

Registry::Registry() : objects_(kInitialBuckets) {
  absl::MutexLock lock(&registries_mu);
  // Pushing at the head gives GetAllRegistries its newest-first order. There is no unlinking, so a
  // registry must live as long as the process.
  next_ = registries_head;
  registries_head = this;
}

bool Registry::Insert(absl::string_view name, void* object,
                      absl::string_view filename) {
  // Two spellings that clean to the same path count as one file in the check below.
  std::string canonical_filename = file::CleanPath(filename);
  auto [iter, inserted] = objects_.insert(
      {std::string(name), ObjectAndMetadata{object, canonical_filename}});
  if (inserted) return true;
  CHECK_EQ(iter->second.filename, canonical_filename)
      << ": Object " << name
      << " is defined in different files. Please fix the name conflict.";
  // Tells RegisterStatically to delete its new creator, as the table kept the first one.
  return false;
}

const Registry::ObjectAndMetadata& Registry::Lookup(
    absl::string_view name) const {
  auto item = objects_.find(name);
  CHECK(item != objects_.end())
      << ": Object \"" << name << "\" hasn't been "
      << "defined; maybe you forgot to link the library containing this class, "
      << "or BUILD rule of the library is missing \"alwayslink = 1\"? "
      << "This could also occur as the result of the job being killed "
      << "by Molvar (especially if the error was sporadic).";
  return item->second;
}

const Registry::ObjectAndMetadata* Registry::Find(
    absl::string_view name) const {
  auto item = objects_.find(name);
  if (item == objects_.end()) return nullptr;
  return &item->second;
}

bool Registry::Contains(absl::string_view name) const {
  return objects_.find(name) != objects_.end();
}

void* Registry::Erase(absl::string_view name) {
  auto item = objects_.find(name);
  if (item == objects_.end()) return nullptr;
  // Copied out before the erase, because the iterator's entry is gone afterwards. The object
  // itself is not freed.
  void* object = item->second.object;
  objects_.erase(item);
  return object;
}

std::vector<std::string> Registry::GetNames() const {
  std::vector<std::string> names;
  objects_.ForEach([&](const auto& entry) { names.push_back(entry.first); });
  // Sorting makes the result independent of the table's iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Registry*> Registry::GetAllRegistries() {
  std::vector<Registry*> registries;
  // Held for the whole walk, since another thread may be constructing a registry.
  absl::MutexLock lock(&registries_mu);
  for (Registry* r = registries_head; r != nullptr; r = r->next_) {
    registries.push_back(r);
  }
  return registries;
}

AliasRegistry::AliasRegistry() : aliases_(kInitialBuckets) {}

// Whether `name` is registered is not checked here, so an alias may be registered before its
// class; Registerer::ResolveName checks it on look-up.
void AliasRegistry::Insert(absl::string_view alias, absl::string_view name,
                           absl::string_view filename) {
  std::string canonical_filename = file::CleanPath(filename);
  auto [iter, inserted] = aliases_.insert(
      {std::string(alias), {std::string(name), canonical_filename}});
  if (inserted) return;
  CHECK_EQ(iter->second.second, canonical_filename)
      << alias << " is defined in two different files. "
      << "Please fix the alias conflict.";
  // Reached only for a repeat from the same file. If "round" stands for "Circle" and that file
  // then registers it for "Square", the file check passes and this one ends the process.
  CHECK_EQ(iter->second.first, name)
      << alias << " was defined for two different names. "
      << "Please fix the alias conflict.";
}

const std::string& AliasRegistry::Lookup(absl::string_view alias) const {
  auto item = aliases_.find(alias);
  CHECK(item != aliases_.end())
      << ": Alias " << alias
      << " hasn't been defined; maybe you forgot to link the library containing"
      << " this class, or BUILD rule of the library is missing"
      << " \"alwayslink = 1\"?";
  return item->second.first;
}

const std::string* AliasRegistry::Find(absl::string_view alias) const {
  auto item = aliases_.find(alias);
  if (item == aliases_.end()) return nullptr;
  return &item->second.first;
}

bool AliasRegistry::Contains(absl::string_view alias) const {
  return aliases_.find(alias) != aliases_.end();
}

void AliasRegistry::GetAliases(std::vector<std::string>* aliases) const {
  CHECK(aliases);
  aliases->clear();
  aliases_.ForEach(
      [&](const auto& entry) { aliases->push_back(entry.first); });
  std::sort(aliases->begin(), aliases->end());
}

absl::Status NotRegisteredError(absl::string_view name,
                                absl::string_view alias) {
  // An empty alias means the name was looked up directly. Otherwise both are named, as in: Object
  // "Circle" (alias "round") hasn't been defined.
  if (alias.empty()) {
    return absl::NotFoundError(
        absl::StrCat("Object \"", name, "\" hasn't been defined"));
  }
  return absl::NotFoundError(absl::StrCat("Object \"", name, "\" (alias \"",
                                          alias, "\") hasn't been defined"));
}

}  // namespace internal
}  // namespace util_registration
