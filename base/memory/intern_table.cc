/*
 * Stores strings in one hash set per length, reached through a map keyed by length. The sets hold
 * bare pointers into the arena, and their hash and equality functors carry the length, so no
 * terminator or per-string size is stored. Interning takes the writer lock and lookups the reader
 * lock, both only in a thread-safe table. The empty string bypasses the sets and is tracked by a
 * flag.
 */
#include "base/memory/intern_table.h"

#include <cstring>

#include "absl/hash/hash.h"
#include "absl/log/log.h"

namespace TOLVAx_strings {
namespace {
// The view of the interned empty string points here.
constexpr char kEmpty[] = "";
}  // namespace

size_t InternTable::SameLengthHash::operator()(const char* s) const {
  return absl::Hash<absl::string_view>()(absl::string_view(s, length));
}

// Both pointers must have `length` readable bytes, which holds because a set is only probed with
// strings of its own length.
bool InternTable::SameLengthEq::operator()(const char* a, const char* b) const {
  return std::memcmp(a, b, length) == 0;
}

InternTable::InternTable(size_t arena_block_size, bool thread_safe)
    : arena_(arena_block_size), thread_safe_(thread_safe) {}

InternTable::~InternTable() = default;

// A null `mutex_` records that no lock was taken, so the destructor knows to release nothing.
InternTable::ReaderMutexLockMaybe::ReaderMutexLockMaybe(const InternTable* table)
    : mutex_(table->thread_safe_ ? &table->mutex_ : nullptr) {
  if (mutex_ != nullptr) mutex_->ReaderLock();
}

InternTable::ReaderMutexLockMaybe::~ReaderMutexLockMaybe() {
  if (mutex_ != nullptr) mutex_->ReaderUnlock();
}

absl::string_view InternTable::InternStringPiece(absl::string_view s) {
  if (thread_safe_) mutex_.Lock();
  if (frozen_) LOG(ERROR) << "Cannot 'intern' in a frozen InternTable";
  ++intern_calls_;
  absl::string_view out(kEmpty, 0);
  if (s.empty()) {
    if (!empty_interned_) ++distinct_strings_;
    empty_interned_ = true;
  } else {
    std::unique_ptr<Set>& set = by_length_[s.size()];
    if (set == nullptr) {
      set = std::make_unique<Set>(0, SameLengthHash{s.size()}, SameLengthEq{s.size()});
    }
    auto it = set->find(s.data());
    if (it == set->end()) {
      char* copy = static_cast<char*>(arena_.GetMemory(s.size(), 1));
      std::memcpy(copy, s.data(), s.size());
      // The arena copy goes into the set, never the caller's pointer, whose bytes may not outlive
      // the call.
      it = set->insert(copy).first;
      ++distinct_strings_;
    }
    out = absl::string_view(*it, s.size());
  }
  if (thread_safe_) mutex_.Unlock();
  return out;
}

absl::string_view InternTable::FindStringPiece(absl::string_view s) const {
  ReaderMutexLockMaybe lock(this);
  if (frozen_) LOG(ERROR) << "Cannot 'find' in a frozen InternTable";
  // A null data pointer means "not interned", so an interned empty string must return the non-null
  // `kEmpty`.
  if (s.empty()) return empty_interned_ ? absl::string_view(kEmpty, 0) : absl::string_view();
  auto found = by_length_.find(s.size());
  if (found == by_length_.end()) return absl::string_view();
  // The set compares that many bytes from the probe pointer.
  auto it = found->second->find(s.data());
  if (it == found->second->end()) return absl::string_view();
  return absl::string_view(*it, s.size());
}

}  // namespace TOLVAx_strings
