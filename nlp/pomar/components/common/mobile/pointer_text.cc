/*
 * Turns pointers into hexadecimal text and back, and keeps one registry in which handles stand for
 * byte blocks and shared models. The constructors draw a number from a common counter, store their
 * entry under it and cast the number to a pointer, so it travels through SimplePtoa and SimpleAtop
 * like an address but must not be dereferenced. The find functions look that number up and the
 * destructors erase it. One mutex guards the counter and both maps.
 */
#include "nlp/pomar/components/common/mobile/pointer_text.h"

#include <cstdint>

#include "absl/container/flat_hash_map.h"
#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"
#include "base/sync/singleton.h"
#include "strings/encoding/log_excerpt.h"

namespace nlp_pomar {
namespace mobile {
namespace {

bool IsAsciiSpaceForPointerText(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHexUint64(absl::string_view text, uint64_t* value) {
  while (!text.empty() && IsAsciiSpaceForPointerText(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpaceForPointerText(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  uint64_t result = 0;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    // Above this limit the shift would push set bits out of the top. Sixteen "f" digits pass,
    // since the first fifteen give exactly the limit; a seventeenth fails. Leading zeros do not
    // count towards it.
    if (result > (UINT64_MAX >> 4)) return false;
    result = result << 4 | static_cast<uint64_t>(digit);
  }
  *value = result;
  return true;
}

struct SharedModel {
  // The pointer has lost its static type, so `type` is what makes the cast back in the
  // FindLiveSharedModel template valid.
  std::shared_ptr<const void> model;
  std::type_index type;
};

// The live blocks and shared models by handle.
struct LiveModelBlocks {
  absl::Mutex mu;
  // Starts at 1 so that a null handle, read from the text "0", matches no entry.
  uint64_t next_handle ABSL_GUARDED_BY(mu) = 1;
  absl::flat_hash_map<uint64_t, absl::string_view> blocks ABSL_GUARDED_BY(mu);
  absl::flat_hash_map<uint64_t, SharedModel> models ABSL_GUARDED_BY(mu);
};

LiveModelBlocks* Blocks() { return Singleton<LiveModelBlocks>::get(); }

}  // namespace

std::string SimplePtoa(const void* p) {
  uint64_t value = reinterpret_cast<uintptr_t>(p);
  if (value == 0) return "0";
  std::string digits;
  // Takes the lowest four bits first and puts each digit in front: 0x2a gives "a", then "2a". Zero
  // would leave the text empty, hence the return above.
  while (value != 0) {
    digits.insert(digits.begin(), "0123456789abcdef"[value & 0xF]);
    value >>= 4;
  }
  return digits;
}

bool SimpleAtop(absl::string_view text, void** p) {
  if (p == nullptr) return false;
  uint64_t value = 0;
  if (!ParseHexUint64(text, &value)) {
    LOG(ERROR) << "Unable to parse " << TOLVAx_strings::LogExcerpt(text) << " as a radix 16 uint64";
    return false;
  }
  *p = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
  return true;
}

LiveModelBlock::LiveModelBlock(const void* data, size_t size) {
  LiveModelBlocks* live = Blocks();
  absl::MutexLock lock(&live->mu);
  const uint64_t handle = live->next_handle++;
  // Only a view is stored, so the caller's bytes must outlive this object and the views handed out
  // by FindLiveModelBlock. Null data registers an empty block whatever `size` says.
  live->blocks[handle] = data == nullptr ? absl::string_view()
                                         : absl::string_view(static_cast<const char*>(data), size);
  handle_ = reinterpret_cast<const void*>(static_cast<uintptr_t>(handle));
}

LiveModelBlock::~LiveModelBlock() {
  LiveModelBlocks* live = Blocks();
  absl::MutexLock lock(&live->mu);
  live->blocks.erase(reinterpret_cast<uintptr_t>(handle_));
}

bool FindLiveModelBlock(const void* handle, absl::string_view* bytes) {
  LiveModelBlocks* live = Blocks();
  absl::MutexLock lock(&live->mu);
  auto it = live->blocks.find(reinterpret_cast<uintptr_t>(handle));
  if (it == live->blocks.end()) {
    LOG(ERROR) << "No live model block has the handle " << SimplePtoa(handle);
    return false;
  }
  *bytes = it->second;
  return true;
}

LiveSharedModel::LiveSharedModel(std::shared_ptr<const void> model, std::type_index type) {
  LiveModelBlocks* live = Blocks();
  absl::MutexLock lock(&live->mu);
  const uint64_t handle = live->next_handle++;
  live->models.emplace(handle, SharedModel{std::move(model), type});
  handle_ = reinterpret_cast<const void*>(static_cast<uintptr_t>(handle));
}

LiveSharedModel::~LiveSharedModel() {
  LiveModelBlocks* live = Blocks();
  // Declared before the lock because locals are destroyed in reverse order: the mutex is released
  // first, so a model's destructor may itself use this registry without deadlocking.
  std::shared_ptr<const void> released;
  absl::MutexLock lock(&live->mu);
  auto it = live->models.find(reinterpret_cast<uintptr_t>(handle_));
  if (it == live->models.end()) return;
  // Its last share, if it is one, goes after the lock.
  released = std::move(it->second.model);
  live->models.erase(it);
}

std::shared_ptr<const void> FindLiveSharedModel(const void* handle, std::type_index type) {
  LiveModelBlocks* live = Blocks();
  absl::MutexLock lock(&live->mu);
  auto it = live->models.find(reinterpret_cast<uintptr_t>(handle));
  if (it == live->models.end() || it->second.type != type) {
    LOG(ERROR) << "No live shared model of this type has the handle " << SimplePtoa(handle);
    return nullptr;
  }
  // The copy is made under the lock, so the caller's share keeps the model alive even if its
  // LiveSharedModel is destroyed right afterwards.
  return it->second.model;
}

}  // namespace mobile
}  // namespace nlp_pomar
