/*
 * Stores a name as two per-thread slots, the text pointer in one and the length, cast to a
 * pointer, in the other. Setting allocates keys and block as needed; reading only peeks, so a
 * thread that never set a name gets an empty view without allocating.
 */
#include "base/sync/fiber_name.h"

#include <atomic>
#include <cstddef>

#include "base/sync/per_thread.h"

namespace base {
namespace {

// The current fiber's name, as a view.
std::atomic<int> fiber_name_data{0};
std::atomic<int> fiber_name_size{0};

}  // namespace

void InternalSetCurrentFiberName(absl::string_view name) {
  *PerThread::Slot(&fiber_name_data, nullptr) = const_cast<char*>(name.data());
  *PerThread::Slot(&fiber_name_size, nullptr) = reinterpret_cast<void*>(name.size());
}

absl::string_view InternalGetCurrentFiberName() {
  void** data = PerThread::PeekSlot(&fiber_name_data);
  void** size = PerThread::PeekSlot(&fiber_name_size);
  if (data == nullptr || size == nullptr || *data == nullptr) return absl::string_view();
  return absl::string_view(static_cast<const char*>(*data), reinterpret_cast<size_t>(*size));
}

}  // namespace base
