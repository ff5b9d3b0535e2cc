/*
 * Keeps computed subtag results by code text. A lookup first searches the map without a lock; a
 * miss takes the mutex, searches again, then computes and inserts. Once the map is full, a miss
 * computes without storing.
 */
#include "i18n/identifiers/internal/language_info_cache.h"

#include <vector>

#include "util/coding/bits.h"

namespace i18n_identifiers {
namespace internal {

LanguageCodeCacheManager* LanguageCodeCacheManager::GetSingleton() {
  static LanguageCodeCacheManager* const manager = new LanguageCodeCacheManager();
  return manager;
}

LanguageCodeCacheManager::LanguageCodeCacheManager(size_t max_entries)
    : max_entries_(max_entries), map_(size_t{1} << Bits::Log2Ceiling64(4)) {}

LanguageCodeCacheManager::~LanguageCodeCacheManager() {
  std::vector<const LanguageInfoEntry*> entries;
  map_.ForEach([&](const Map::value_type& v) { entries.push_back(v.second); });
  // Deletion waits until the walk is over, so no entry is freed while ForEach() is running.
  for (const LanguageInfoEntry* e : entries) delete e;
}

const LanguageInfoEntry* LanguageCodeCacheManager::Find(absl::string_view text) const {
  auto it = map_.find(text);
  return it == map_.end() ? nullptr : it->second;
}

std::optional<LanguageCode> LanguageCodeCacheManager::Get(
    const LanguageCode& code, Field field, absl::FunctionRef<LanguageInfoEntry()> compute) {
  auto pick = [field](const LanguageInfoEntry& e) {
    return field == kAdded ? e.added : e.minimized;
  };
  const absl::string_view text = code.ToString();
  if (const LanguageInfoEntry* entry = Find(text)) return pick(*entry);
  // Testing for a full cache before locking lets these uncached computations run in parallel.
  if (size() >= max_entries_) return pick(compute());

  absl::MutexLock lock(&compute_mu_);
  // Another thread may have added this text or taken the last slot during the wait for the mutex,
  // so both checks are repeated.
  if (const LanguageInfoEntry* entry = Find(text)) return pick(*entry);
  if (size() >= max_entries_) return pick(compute());
  // The mutex is held while compute runs, so compute must not call Get() on this manager: a nested
  // miss could deadlock.
  auto* entry = new LanguageInfoEntry(compute());
  auto [position, inserted] = map_.insert({std::string(text), entry});
  if (!inserted) delete entry;
  return pick(*position->second);
}

}  // namespace internal
}  // namespace i18n_identifiers
