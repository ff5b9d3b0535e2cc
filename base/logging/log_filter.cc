#include "base/logging/log_filter.h"

#include <atomic>

#include "absl/container/flat_hash_map.h"
#include "absl/log/log.h"

namespace rpc {
namespace {

using FilterMap = absl::flat_hash_map<std::type_index, FilterCallbackCallerInternal*>;

// A replaced table is never freed, as a reader may still be holding it. Each
// table points to the one it replaced, so that they all stay reachable.
struct FilterTable {
  FilterMap map;
  const FilterTable* replaced = nullptr;
};

std::atomic<const FilterTable*> filters{nullptr};

const FilterTable* CurrentFilters() {
  const FilterTable* table = filters.load(std::memory_order_acquire);
  if (table != nullptr) return table;
  const FilterTable* empty = new FilterTable;
  if (filters.compare_exchange_strong(table, empty, std::memory_order_acq_rel)) return empty;
  delete empty;
  return table;
}

// Copy, change, install; when another change won, start again from its table.
template <typename Change>
void ChangeFilters(Change change) {
  const FilterTable* current = CurrentFilters();
  for (;;) {
    auto* next = new FilterTable{current->map, current};
    change(&next->map);
    if (filters.compare_exchange_strong(current, next, std::memory_order_acq_rel)) return;
    delete next;
  }
}

}  // namespace

void SetLogFilterInternal(std::type_index type, FilterCallbackCallerInternal* filter) {
  ChangeFilters([&](FilterMap* map) {
    if (!map->emplace(type, filter).second) {
      LOG(FATAL) << "Filter for " << type.name() << " is already registered.";
    }
  });
}

void EraseFilterOrDieInternal(std::type_index type) {
  ChangeFilters([&](FilterMap* map) {
    if (map->erase(type) == 0) {
      LOG(FATAL) << "Filter for " << type.name() << " is not currently registered.";
    }
  });
}

bool HasLogFilterInternal(std::type_index type) { return CurrentFilters()->map.contains(type); }

int ApplyLogFilterInternal(std::type_index type, const proto2::Message* message) {
  const FilterMap* map = &CurrentFilters()->map;
  auto it = map->find(type);
  if (it == map->end()) return 0;
  return it->second->function(it->second->argument, message);
}

}  // namespace rpc
