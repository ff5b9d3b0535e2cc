// InternTable: keeps one copy of each distinct string, so that equal texts
// share one pointer and can be compared by address.
//
//   TOLVAx_strings::InternTable table;
//   absl::string_view a = table.InternStringPiece(std::string("com"));
//   absl::string_view b = table.InternStringPiece("com");   // a.data() == b.data()
//   table.FindStringPiece("org").data();                    // nullptr: never interned
//
// The copies live in the table's arena until the table is destroyed. A table
// is for one thread unless made thread-safe.
#ifndef BASE_INTERN_TABLE_H_
#define BASE_INTERN_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "base/memory/arena.h"

namespace TOLVAx_strings {

class InternTable {
 public:
  explicit InternTable(size_t arena_block_size = 4096, bool thread_safe = false);
  InternTable(const InternTable&) = delete;
  InternTable& operator=(const InternTable&) = delete;
  ~InternTable();

  // The interned copy of `s` (the empty string gives an empty view).
  absl::string_view InternStringPiece(absl::string_view s);
  // The interned copy, or a view with a null pointer when `s` was never
  // interned (the empty string is found only once interned).
  absl::string_view FindStringPiece(absl::string_view s) const;

  // After Freeze() interning and finding still work but are logged as
  // errors: a frozen table is expected to be left alone.
  void Freeze() { frozen_ = true; }
  bool frozen() const { return frozen_; }

  int64_t intern_calls() const { return intern_calls_; }
  int64_t distinct_strings() const { return distinct_strings_; }

  // Holds the reader lock for a scope when the table is thread-safe.
  class ReaderMutexLockMaybe {
   public:
    explicit ReaderMutexLockMaybe(const InternTable* table);
    ~ReaderMutexLockMaybe();
    ReaderMutexLockMaybe(const ReaderMutexLockMaybe&) = delete;
    ReaderMutexLockMaybe& operator=(const ReaderMutexLockMaybe&) = delete;

   private:
    absl::Mutex* mutex_;
  };

 private:
  // Hash and equality over a fixed number of bytes.
  struct SameLengthHash {
    size_t length;
    size_t operator()(const char* s) const;
  };
  struct SameLengthEq {
    size_t length;
    bool operator()(const char* a, const char* b) const;
  };
  using Set = absl::flat_hash_set<const char*, SameLengthHash, SameLengthEq>;

  UnsafeArena arena_;
  absl::flat_hash_map<size_t, std::unique_ptr<Set>> by_length_;
  const bool thread_safe_;
  mutable absl::Mutex mutex_;
  bool frozen_ = false;
  bool empty_interned_ = false;
  int64_t intern_calls_ = 0;
  int64_t distinct_strings_ = 0;
};

}  // namespace TOLVAx_strings

#endif  // BASE_INTERN_TABLE_H_
