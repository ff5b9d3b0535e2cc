/*
 * Keeps one filter per type in a hash table that is not changed once installed behind an atomic
 * pointer. Lookups load the pointer and read without a lock, while registering and erasing swap in
 * a changed copy. Replaced tables are not deleted, since a reader may still be using one.
 */
#include "base/log_filter.h"

#include <atomic>

#include "absl/container/flat_hash_map.h"
#include "absl/log/log.h"

namespace rpc {
namespace {

using FilterMap = absl::flat_hash_map<std::type_index, FilterCallbackCallerInternal*>;

std::atomic<const FilterMap*> filters{nullptr};

const FilterMap* CurrentFilters() {
  const FilterMap* map = filters.load(std::memory_order_acquire);
  if (map != nullptr) return map;
  const FilterMap* empty = new FilterMap;
  // When two threads race here, the loser's failed exchange loads the winner's table into map, so
  // its own empty one can go.
  if (filters.compare_exchange_strong(map, empty, std::memory_order_acq_rel)) return empty;
  delete empty;
  return map;
}

// Copy, change, install; when another change won, start again from its table.
template <typename Change>
void ChangeFilters(Change change) {
  const FilterMap* current = CurrentFilters();
  for (;;) {
    auto* next = new FilterMap(*current);
    // Runs again on a fresh copy after each lost race, so a change must touch nothing but the
    // table it is given.
    change(next);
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

bool HasLogFilterInternal(std::type_index type) { return CurrentFilters()->contains(type); }

int ApplyLogFilterInternal(std::type_index type, const proto2::Message* message) {
  const FilterMap* map = CurrentFilters();
  auto it = map->find(type);
  if (it == map->end()) return 0;
  return it->second->function(it->second->argument, message);
}

}  // namespace rpc
