#include "i18n/identifiers/internal/language_info_cache.h"

#include <utility>

#include "absl/hash/hash.h"
#include "util/coding/bits.h"

namespace i18n_identifiers {
namespace internal {

LanguageCodeCacheManager::Table::Table(size_t n)
    : mask(n - 1), heads(new std::atomic<const Node*>[n]) {
  for (size_t i = 0; i < n; ++i) heads[i].store(nullptr, std::memory_order_relaxed);
}

LanguageCodeCacheManager::Table::~Table() {
  for (size_t i = 0; i <= mask; ++i) {
    const Node* n = heads[i].load(std::memory_order_relaxed);
    while (n != nullptr) {
      const Node* next = n->next.load(std::memory_order_relaxed);
      delete n;
      n = next;
    }
  }
  delete[] heads;
}

LanguageCodeCacheManager* LanguageCodeCacheManager::GetSingleton() {
  static LanguageCodeCacheManager* const manager = new LanguageCodeCacheManager();
  return manager;
}

LanguageCodeCacheManager::LanguageCodeCacheManager(size_t max_entries)
    : max_entries_(max_entries), table_(new Table(size_t{1} << Bits::Log2Ceiling64(4))) {}

LanguageCodeCacheManager::~LanguageCodeCacheManager() {
  Table* table = table_.load(std::memory_order_acquire);
  for (size_t i = 0; i <= table->mask; ++i) {
    for (const Node* n = table->heads[i].load(std::memory_order_relaxed); n != nullptr;
         n = n->next.load(std::memory_order_relaxed)) {
      delete n->record;
    }
  }
  delete table;
  absl::MutexLock lock(&table_mu_);
  for (Table* t : retired_) delete t;
}

size_t LanguageCodeCacheManager::bucket_count() const {
  return table_.load(std::memory_order_acquire)->mask + 1;
}

size_t LanguageCodeCacheManager::HashOf(absl::string_view text) {
  return absl::Hash<absl::string_view>()(text);
}

const LanguageCodeCacheManager::Record* LanguageCodeCacheManager::FindRecord(
    absl::string_view text) const {
  const Table* table = table_.load(std::memory_order_acquire);
  for (const Node* n = table->heads[HashOf(text) & table->mask].load(std::memory_order_acquire);
       n != nullptr; n = n->next.load(std::memory_order_acquire)) {
    if (n->record->key == text) return n->record;
  }
  return nullptr;
}

const LanguageInfoEntry* LanguageCodeCacheManager::Find(absl::string_view text) const {
  const Record* record = FindRecord(text);
  return record == nullptr ? nullptr : &record->entry;
}

std::optional<LanguageCode> LanguageCodeCacheManager::Get(
    const LanguageCode& code, Field field, absl::FunctionRef<LanguageInfoEntry()> compute) {
  auto pick = [field](const LanguageInfoEntry& e) {
    return field == kAdded ? e.added : e.minimized;
  };
  const absl::string_view text = code.ToString();
  if (const Record* record = FindRecord(text)) return pick(record->entry);
  if (size() >= max_entries_) return pick(compute());

  absl::MutexLock lock(&compute_mu_);
  if (const Record* record = FindRecord(text)) return pick(record->entry);
  if (size() >= max_entries_) return pick(compute());
  return pick(Insert(new Record{std::string(text), compute()})->entry);
}

const LanguageCodeCacheManager::Record* LanguageCodeCacheManager::Insert(Record* record) {
  absl::MutexLock lock(&table_mu_);
  if (const Record* existing = FindRecord(record->key)) {
    delete record;
    return existing;
  }
  Table* table = table_.load(std::memory_order_relaxed);
  // Grow at a load of 0.7: size >= 0.7 * buckets.
  if (size_.load(std::memory_order_relaxed) * 10 >= (table->mask + 1) * 7) {
    Grow();
    table = table_.load(std::memory_order_relaxed);
  }
  auto* node = new Node{record};
  std::atomic<const Node*>& head = table->heads[HashOf(record->key) & table->mask];
  node->next.store(head.load(std::memory_order_relaxed), std::memory_order_relaxed);
  head.store(node, std::memory_order_release);
  size_.fetch_add(1, std::memory_order_release);
  return record;
}

void LanguageCodeCacheManager::Grow() {
  Table* old_table = table_.load(std::memory_order_relaxed);
  auto* new_table = new Table((old_table->mask + 1) * 2);
  for (size_t i = 0; i <= old_table->mask; ++i) {
    for (const Node* n = old_table->heads[i].load(std::memory_order_relaxed); n != nullptr;
         n = n->next.load(std::memory_order_relaxed)) {
      auto* copy = new Node{n->record};
      std::atomic<const Node*>& head =
          new_table->heads[HashOf(n->record->key) & new_table->mask];
      copy->next.store(head.load(std::memory_order_relaxed), std::memory_order_relaxed);
      head.store(copy, std::memory_order_relaxed);
    }
  }
  table_.store(new_table, std::memory_order_release);
  retired_.push_back(old_table);
}

}  // namespace internal
}  // namespace i18n_identifiers
