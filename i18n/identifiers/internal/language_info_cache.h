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

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "i18n/identifiers/language_code.h"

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
  // Frees every array, node and entry; no reader may be inside.
  ~LanguageCodeCacheManager();

  // The field of the entry for the code's text. On a miss `compute` runs,
  // one miss at a time, and its entry is kept while fewer than max_entries
  // are held.
  std::optional<LanguageCode> Get(const LanguageCode& code, Field field,
                                  absl::FunctionRef<LanguageInfoEntry()> compute);

  // Lock-free; null when the text has no entry.
  const LanguageInfoEntry* Find(absl::string_view text) const;

  size_t size() const { return size_.load(std::memory_order_acquire); }
  size_t bucket_count() const;
  size_t max_entries() const { return max_entries_; }

 private:
  struct Record {
    std::string key;
    LanguageInfoEntry entry;
  };
  // One link of a chain. Growing gives each record a new node in the new
  // array, so the chains of an older array stay as readers saw them.
  struct Node {
    const Record* record;
    std::atomic<const Node*> next{nullptr};
  };
  struct Table {
    explicit Table(size_t n);
    ~Table();
    size_t mask;
    std::atomic<const Node*>* heads;
  };

  static size_t HashOf(absl::string_view text);
  const Record* FindRecord(absl::string_view text) const;
  // Keeps `record` unless the text is there already; returns the kept one.
  const Record* Insert(Record* record) ABSL_LOCKS_EXCLUDED(table_mu_);
  void Grow() ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_mu_);

  const size_t max_entries_;
  std::atomic<Table*> table_;
  std::atomic<size_t> size_{0};
  std::vector<Table*> retired_ ABSL_GUARDED_BY(table_mu_);
  absl::Mutex table_mu_;
  absl::Mutex compute_mu_;
};

}  // namespace internal
}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_INFO_CACHE_H_
