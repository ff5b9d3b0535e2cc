// RangeTable: short editable lists of 31-bit values kept in one array of
// 32-bit elements. Each list is a contiguous run (a range); unused runs form
// a free list threaded through the array (a value element has bit 31 set, a
// free run's first element links to the next run). Stored as "P-TABLE":
// magic, a degree-64 CRC of the header and elements, the header, the
// elements.
//
//   RangeTable table;
//   table.Initialize();
//   RangeTable::Range list;
//   table.Insert(7, &list);      // a new list {7}
//   table.Insert(9, 1, &list);   // {7, 9}; the list may move
//   std::vector<int> values;
//   table.GetValuesInRange(list, &values);
//
// A range is valid when it lies inside the table at or after index 2 (the
// head of the free list). An operation on an invalid range, or on a range
// holding free elements, changes nothing and returns false.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_RANGE_TABLE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_RANGE_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class RangeTable {
 public:
  struct Range {
    Range() = default;
    Range(int32_t s, int32_t l) : start(s), length(l) {}
    bool operator==(const Range& o) const { return start == o.start && length == o.length; }
    int32_t start = 0;
    int32_t length = 0;
  };
  struct RangeTableHeader {
    uint32_t reserved = 0;
    uint32_t element_count = 0;
  };
  static constexpr char kMagic[8] = "P-TABLE";
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  RangeTable() = default;
  RangeTable(const RangeTable&) = delete;
  RangeTable& operator=(const RangeTable&) = delete;
  RangeTable(RangeTable&& other) noexcept { *this = std::move(other); }
  RangeTable& operator=(RangeTable&& other) noexcept {
    header_ = std::move(other.header_);
    elements_ = std::move(other.elements_);
    elems_ = other.elems_;
    other.elems_ = nullptr;
    return *this;
  }

  // The head run and an empty free list: elements [2, 0].
  bool Initialize();
  // Bytes consumed (24 + 4N), or 0 for a short chunk, a wrong magic, a
  // checksum mismatch or a table IsValid rejects.
  size_t Load(const MemoryChunk& chunk);
  bool Persist(StoragePersisterInterface* persister) const;
  size_t GetSerializedSizeInBytes() const;
  static size_t GetSerializedSizeInBytes(const RangeTableHeader& header) {
    return 24 + 4 * size_t{header.element_count};
  }
  // The file form into memory; its size (0 without a table).
  size_t Write(void* out) const;
  size_t Write(MemoryChunk* chunk) const;
  size_t Append(MemoryChunk* chunk) const;
  uint64_t GetChecksum() const;
  static uint64_t CalculateChecksum(const MemoryChunk& header, const MemoryChunk& elements);

  uint32_t GetValue(int index) const;
  bool GetElementAt(int index, int* value) const;
  bool SetValue(int index, int value);
  // The next index after `index` that holds a value, or kNone.
  uint32_t NextValuePosition(int index) const;
  bool IsValidRange(const Range& range) const;
  bool GetValuesInRange(const Range& range, std::vector<int>* values) const;

  // A new list holding `value`.
  bool Insert(int value, Range* out);
  // `value` at `position` (0 to the length) of the list `range`, which may
  // move; a failed insert keeps the list.
  bool Insert(int value, int position, Range* range);
  bool Remove(size_t position, Range* range);
  bool Remove(const Range& range);
  // Releases the range; `range` becomes the merged free run.
  bool Free(Range* range);
  // A new range of `length` elements of value 0, first fit or at the end.
  bool AllocateRange(int length, Range* out);

  // The head run, then each free run in list order.
  bool GetFreeRanges(std::vector<Range>* ranges) const;
  bool SeekLastFreeRange(Range* range) const;
  // The first free run of at least `length` ((0, 0) when none).
  bool SeekFreeRangeWithLength(int length, Range* range) const;
  // Whether `range` is exactly one free run of the list.
  bool CheckFreeRange(const Range& range) const;
  // The free runs directly before and after `range` ((0, 0) where none).
  bool FindFreeRangeNeighbors(const Range& range, Range* before, Range* after) const;
  bool IsValid() const;

  void GetMemoryConsumption(int* allocated_bytes, int* used_bytes) const;
  size_t GetMemoryConsumptionInBytes() const { return elements_.GetSize() + 8; }
  RangeTableHeader* GetRangeTableHeader();
  const RangeTableHeader* GetConstRangeTableHeader() const;

 private:
  uint32_t count() const;
  uint32_t E(uint32_t i) const { return elems_[i]; }
  static bool IsValue(uint32_t e) { return (e & 0x80000000u) != 0; }
  // The free run starting at `start`; false when it is not a sound one.
  bool ParseRun(uint32_t start, Range* run) const;
  // Every free run in list order, the head first; false for a damaged list.
  bool Runs(std::vector<Range>* runs) const;
  // Writes the links of the list a → b.
  void Link(const Range& a, const Range& b);
  void ClearRunHead(const Range& run);
  // Takes the first `n` elements of the free run `runs[i]` as values 0.
  void TakeFromRun(const std::vector<Range>& runs, size_t i, int n, Range* out);
  bool AllValues(const Range& range) const;
  bool Grow(uint32_t elements);

  MemoryChunk header_;
  MemoryChunk elements_;
  uint32_t* elems_ = nullptr;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_RANGE_TABLE_H_
