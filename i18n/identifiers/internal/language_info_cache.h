// The per-code cache of LanguageInfo: the maximal and minimal forms of each
// code text asked about, in a hash map that readers search without a lock.
//
//   LanguageCodeCacheManager* cache = LanguageCodeCacheManager::GetSingleton();
//   std::optional<LanguageCode> added = cache->Get(code, LanguageCodeCacheManager::kAdded,
//                                                  [&] { return Compute(code); });
//
// Entries are never freed while the manager lives, so a reader walking an
// old bucket array stays safe. The manager holds at most `max_entries`
// entries: codes reach it from callers' text, and past that number answers
// are computed on every call instead of being kept.
#ifndef TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_INFO_CACHE_H_
#define TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_INFO_CACHE_H_

#include <cstddef>
#include <optional>
#include <string>

#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "i18n/identifiers/language_code.h"
#include "util/qtl/lockfree_hashtable.h"

namespace i18n_identifiers {
namespace internal {

// The two forms of one code; empty when the code has no likely subtags.
struct LanguageInfoEntry {
  std::optional<LanguageCode> added;
  std::optional<LanguageCode> minimized;
};

class alignas(64) LanguageCodeCacheManager {
 public:
  enum Field { kAdded, kMinimized };

  static constexpr size_t kDefaultMaxEntries = 4096;

  // The process-wide manager, made on first use and never destroyed.
  static LanguageCodeCacheManager* GetSingleton();

  explicit LanguageCodeCacheManager(size_t max_entries = kDefaultMaxEntries);
  LanguageCodeCacheManager(const LanguageCodeCacheManager&) = delete;
  LanguageCodeCacheManager& operator=(const LanguageCodeCacheManager&) = delete;
  // Frees every entry; no reader may be inside.
  ~LanguageCodeCacheManager();

  // The field of the entry for the code's text. On a miss `compute` runs,
  // one miss at a time, and its entry is kept while fewer than max_entries
  // are held.
  std::optional<LanguageCode> Get(const LanguageCode& code, Field field,
                                  absl::FunctionRef<LanguageInfoEntry()> compute);

  // Lock-free; null when the text has no entry.
  const LanguageInfoEntry* Find(absl::string_view text) const;

  size_t size() const { return map_.size(); }
  size_t bucket_count() const { return map_.bucket_count(); }
  size_t max_entries() const { return max_entries_; }

 private:
  using Map = qtl::internal_lockfree_hashtable::LockFreeHashTable<
      qtl::internal_lockfree_hashmap::LockFreeHashMapPolicy<std::string,
                                                            const LanguageInfoEntry*>>;

  const size_t max_entries_;
  Map map_;
  // Serialises the computation of new entries, so each text is computed
  // once while the cache has room.
  absl::Mutex compute_mu_;
};

}  // namespace internal
}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_INFO_CACHE_H_
