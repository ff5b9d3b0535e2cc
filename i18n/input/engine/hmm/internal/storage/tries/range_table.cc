/*
 * Packs many small lists into one growing array and recycles the gaps that edits leave. Free runs
 * form a circle: ascending links lead from the fixed run at index 0 through the gaps and back to
 * it. Methods that take or give back space first collect the runs with Runs, then change elements
 * and repair the neighbours through Link, so a vector of runs is stale after such an edit. count()
 * is the logical size, while elements_ may hold spare capacity behind it. elems_ caches the base
 * pointer of elements_ and must be fetched again after a resize.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/range_table.h"

#include <algorithm>
#include <cstring>

#include "i18n/input/engine/lib/checksummer.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint32_t kValueBit = 0x80000000u;
// Free-run links keep an index in bits 2-30.
constexpr uint32_t kMaxElements = 1u << 29;
constexpr size_t kFileHeader = 24;

// 3 becomes 4 and 4 stays 4; the 64-bit argument keeps the addition from wrapping.
uint32_t RoundUpEven(uint64_t n) { return static_cast<uint32_t>((n + 1) & ~uint64_t{1}); }

}  // namespace

// Without a header the count is 0, so index checks such as the one in GetValue fail before elems_
// is read.
uint32_t RangeTable::count() const {
  if (header_.GetSize() < sizeof(RangeTableHeader)) return 0;
  RangeTableHeader header;
  std::memcpy(&header, header_.GetConstBasePointer(), sizeof(header));
  return header.element_count;
}

RangeTable::RangeTableHeader* RangeTable::GetRangeTableHeader() {
  if (header_.GetSize() < sizeof(RangeTableHeader)) return nullptr;
  return reinterpret_cast<RangeTableHeader*>(header_.GetBasePointer());
}

const RangeTable::RangeTableHeader* RangeTable::GetConstRangeTableHeader() const {
  if (header_.GetSize() < sizeof(RangeTableHeader)) return nullptr;
  return reinterpret_cast<const RangeTableHeader*>(header_.GetConstBasePointer());
}

// Both chunks are built in locals, so a failed resize leaves the present table as it was.
bool RangeTable::Initialize() {
  MemoryChunk header;
  MemoryChunk elements;
  if (!header.Resize(sizeof(RangeTableHeader)) || !elements.Resize(2 * 4)) return false;
  const RangeTableHeader h{0, 2};
  std::memcpy(header.GetBasePointer(), &h, sizeof(h));
  // With nothing free the head links to itself: 2 is next index 0 shifted left by 2, plus length
  // code 2, and the second element is the back link 0.
  const uint32_t head[2] = {2, 0};
  std::memcpy(elements.GetBasePointer(), head, sizeof(head));
  header_ = std::move(header);
  elements_ = std::move(elements);
  elems_ = reinterpret_cast<uint32_t*>(elements_.GetBasePointer());
  return true;
}

// Raises the capacity and leaves element_count alone. Pointers into the old buffer must not be
// used afterwards.
bool RangeTable::Grow(uint32_t elements) {
  if (!elements_.Resize(size_t{elements} * 4)) return false;
  elems_ = reinterpret_cast<uint32_t*>(elements_.GetBasePointer());
  return elems_ != nullptr;
}

uint64_t RangeTable::CalculateChecksum(const MemoryChunk& header, const MemoryChunk& elements) {
  Checksummer sum(64);
  sum.Extend(header.GetConstBasePointer(), static_cast<int64_t>(header.GetSize()));
  sum.Extend(elements.GetConstBasePointer(), static_cast<int64_t>(elements.GetSize()));
  return sum.Value();
}

// Spare capacity stays out of the sum, since a file holds just count() elements.
uint64_t RangeTable::GetChecksum() const {
  return CalculateChecksum(header_, elements_.GetSubChunk(0, size_t{count()} * 4));
}

// Everything is checked on a local table that replaces this one at the end, so a refused chunk
// leaves the present lists as they were.
size_t RangeTable::Load(const MemoryChunk& chunk) {
  const uint8_t* base = chunk.GetConstBasePointer();
  // The size test comes first because the subtraction of kFileHeader below would wrap for a
  // shorter chunk.
  if (chunk.GetSize() < kFileHeader || std::memcmp(base, kMagic, sizeof(kMagic)) != 0) return 0;
  RangeTable loaded;
  loaded.header_ = chunk.GetSubChunk(16, sizeof(RangeTableHeader));
  const uint32_t n = loaded.count();
  // Fewer than 2 elements cannot hold the head run. Bytes after the last element are accepted and
  // not counted in the result.
  if (n < 2 || chunk.GetSize() - kFileHeader < size_t{n} * 4) return 0;
  loaded.elements_ = chunk.GetSubChunk(kFileHeader, size_t{n} * 4);
  uint64_t stored;
  std::memcpy(&stored, base + 8, sizeof(stored));
  if (CalculateChecksum(loaded.header_, loaded.elements_) != stored) return 0;
  // Elements are edited in place, so they leave the mapped file at once.
  loaded.elems_ = reinterpret_cast<uint32_t*>(loaded.elements_.GetBasePointer());
  // A matching checksum says nothing about the links, so they are walked too before an edit relies
  // on them.
  if (loaded.elems_ == nullptr || !loaded.IsValid()) return 0;
  *this = std::move(loaded);
  return kFileHeader + size_t{n} * 4;
}

size_t RangeTable::GetSerializedSizeInBytes() const {
  const RangeTableHeader* header = GetConstRangeTableHeader();
  return header == nullptr ? 0 : GetSerializedSizeInBytes(*header);
}

// The caller provides GetSerializedSizeInBytes() bytes at out. Magic is at 0, checksum at 8,
// header at 16 and elements from 24, the offsets Load reads.
size_t RangeTable::Write(void* out) const {
  if (header_.GetSize() == 0 || elems_ == nullptr) return 0;
  auto* p = static_cast<uint8_t*>(out);
  const uint64_t checksum = GetChecksum();
  std::memcpy(p, kMagic, sizeof(kMagic));
  std::memcpy(p + 8, &checksum, sizeof(checksum));
  std::memcpy(p + 16, header_.GetConstBasePointer(), sizeof(RangeTableHeader));
  std::memcpy(p + kFileHeader, elems_, size_t{count()} * 4);
  return GetSerializedSizeInBytes();
}

size_t RangeTable::Write(MemoryChunk* chunk) const {
  const size_t n = GetSerializedSizeInBytes();
  if (n == 0 || elems_ == nullptr || !chunk->Resize(n)) return 0;
  chunk->SetZeroMemory();
  return Write(chunk->GetBasePointer());
}

size_t RangeTable::Append(MemoryChunk* chunk) const {
  const size_t n = GetSerializedSizeInBytes();
  const size_t old_size = chunk->GetSize();
  if (n == 0 || elems_ == nullptr || !chunk->Resize(old_size + n)) return 0;
  return Write(chunk->GetBasePointer() + old_size);
}

// Stops at the first append that fails, so a false result can leave part of the table with the
// persister.
bool RangeTable::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || header_.GetSize() == 0 || elems_ == nullptr) return false;
  const uint64_t checksum = GetChecksum();
  return persister->Append(kMagic, sizeof(kMagic)) &&
         persister->Append(&checksum, sizeof(checksum)) &&
         persister->Append(header_.GetConstBasePointer(), sizeof(RangeTableHeader)) &&
         persister->Append(elems_, size_t{count()} * 4);
}

uint32_t RangeTable::GetValue(int index) const {
  if (index < 2 || static_cast<uint32_t>(index) >= count() || !IsValue(E(index))) return kNone;
  return E(index) & ~kValueBit;
}

// Failure has two forms: an index below 2 leaves *value untouched, while an index past the end or
// a free element sets it to -1.
bool RangeTable::GetElementAt(int index, int* value) const {
  if (index < 2) return false;
  if (static_cast<uint32_t>(index) >= count() || !IsValue(E(index))) {
    *value = -1;
    return false;
  }
  *value = static_cast<int>(E(index) & ~kValueBit);
  return true;
}

bool RangeTable::SetValue(int index, int value) {
  // A free element holds the free list's links: overwriting one would cut
  // the list.
  if (index < 2 || static_cast<uint32_t>(index) >= count() || !IsValue(E(index))) return false;
  // Bit 31 is the marker, so the low 31 bits of the value are kept.
  elems_[index] = static_cast<uint32_t>(value) | kValueBit;
  return true;
}

// A negative index starts the search at 0. The head elements are passed over because their value
// bit is clear.
uint32_t RangeTable::NextValuePosition(int index) const {
  for (uint32_t i = index < 0 ? 0 : static_cast<uint32_t>(index) + 1; i < count(); ++i) {
    if (IsValue(E(i))) return i;
  }
  return kNone;
}

// Checks bounds and not content, and accepts a start of 0 or 1: the editing methods test start < 2
// themselves, and GetValuesInRange is stopped by AllValues. The sum is formed in 64 bits so that
// it cannot wrap.
bool RangeTable::IsValidRange(const Range& range) const {
  return elems_ != nullptr && range.start >= 0 && range.length >= 1 &&
         uint64_t{static_cast<uint32_t>(range.start)} + static_cast<uint32_t>(range.length) <=
             count();
}

bool RangeTable::AllValues(const Range& range) const {
  for (int32_t i = 0; i < range.length; ++i) {
    if (!IsValue(E(range.start + i))) return false;
  }
  return true;
}

bool RangeTable::GetValuesInRange(const Range& range, std::vector<int>* values) const {
  // Cleared first, so the output is empty after a failure.
  values->clear();
  if (!IsValidRange(range) || !AllValues(range)) return false;
  for (int32_t i = 0; i < range.length; ++i) {
    values->push_back(static_cast<int>(E(range.start + i) & ~kValueBit));
  }
  return true;
}

// The low two bits of the first element give the length: 1 and 2 directly, 3 means it stands in
// the third element, and 0 is no run. For example, 43 at index 4 with 5 at index 6 is the run (4,
// 5), and the next run starts at 10.
bool RangeTable::ParseRun(uint32_t start, Range* run) const {
  const uint32_t n = count();
  if (start >= n || IsValue(E(start))) return false;
  const uint32_t code = E(start) & 3;
  uint32_t length = code;
  if (code == 0) return false;
  if (code == 3) {
    if (start + 2 >= n) return false;
    length = E(start + 2);
    if (length < 3) return false;
  }
  if (length > n - start) return false;
  *run = Range(static_cast<int32_t>(start), static_cast<int32_t>(length));
  return true;
}

// On success runs[0] is the head, so callers looking for usable space start at 1. On failure the
// vector may hold the runs found so far.
bool RangeTable::Runs(std::vector<Range>* runs) const {
  runs->clear();
  const uint32_t n = count();
  if (elems_ == nullptr || n < 2 || IsValue(E(0)) || IsValue(E(1)) || (E(0) & 3) != 2) {
    return false;
  }
  runs->emplace_back(0, 2);
  uint32_t end = 2;
  // A damaged list may loop; no list has more runs than elements.
  for (uint32_t next = E(0) >> 2, steps = 0; next != 0; next = E(next) >> 2) {
    Range run;
    // Requiring next >= end keeps the runs ascending and apart, and refuses a link back to an
    // earlier run.
    if (++steps > n || next < end || !ParseRun(next, &run)) return false;
    runs->push_back(run);
    end = next + static_cast<uint32_t>(run.length);
  }
  return true;
}

// Runs checks the links; this adds that no element outside a run is free. Such an element could be
// neither read nor allocated.
bool RangeTable::IsValid() const {
  std::vector<Range> runs;
  if (!Runs(&runs)) return false;
  // Between two free runs (and after the last) only values.
  for (size_t i = 0; i < runs.size(); ++i) {
    const uint32_t from = static_cast<uint32_t>(runs[i].start + runs[i].length);
    const uint32_t to = i + 1 < runs.size() ? static_cast<uint32_t>(runs[i + 1].start) : count();
    for (uint32_t k = from; k < to; ++k) {
      if (!IsValue(E(k))) return false;
    }
  }
  return true;
}

// A run of one element has no room for a back link, and a length is stored from three elements on.
// Linking the head (0, 2) and a free run (3, 1) both ways puts 14 at index 0, 1 at index 3 and 3
// at index 1.
void RangeTable::Link(const Range& a, const Range& b) {
  elems_[a.start] = (static_cast<uint32_t>(b.start) << 2) |
                    static_cast<uint32_t>(std::min<int32_t>(a.length, 3));
  if (a.length > 2) elems_[a.start + 2] = static_cast<uint32_t>(a.length);
  if (b.length > 1) elems_[b.start + 1] = static_cast<uint32_t>(a.start);
}

// Bookkeeping takes at most the first three elements. Clearing them keeps old links from surviving
// inside a merged run.
void RangeTable::ClearRunHead(const Range& run) {
  for (int32_t i = 0; i < std::min<int32_t>(run.length, 3); ++i) elems_[run.start + i] = 0;
}

// Needs i >= 1, as runs[i - 1] is the predecessor, and n no larger than the run. Taking 1 from the
// run (2, 2) returns (2, 1) and leaves (3, 1) free.
void RangeTable::TakeFromRun(const std::vector<Range>& runs, size_t i, int n, Range* out) {
  const Range run = runs[i];
  const Range& prev = runs[i - 1];
  const Range& next = i + 1 < runs.size() ? runs[i + 1] : runs[0];
  // Cleared before linking, since the rest may start inside the old first three elements.
  ClearRunHead(run);
  for (int k = 0; k < n; ++k) elems_[run.start + k] = kValueBit;
  if (run.length > n) {
    const Range rest(run.start + n, run.length - n);
    Link(prev, rest);
    Link(rest, next);
  } else {
    Link(prev, next);
  }
  *out = Range(run.start, n);
}

// Demanding values throughout makes a second release of the same range fail. With (2, 1) and (4,
// 2) free, releasing (3, 1) joins all three into (2, 4).
bool RangeTable::Free(Range* range) {
  std::vector<Range> runs;
  if (!IsValidRange(*range) || range->start < 2 || !AllValues(*range) || !Runs(&runs)) {
    return false;
  }
  const int32_t start = range->start;
  const int32_t end = range->start + range->length;
  int32_t begin = start;
  int32_t finish = end;
  std::vector<Range> kept;
  for (size_t i = 0; i < runs.size(); ++i) {
    const Range& run = runs[i];
    // The head ends at index 2 and must stay a run of its own, so i > 0 keeps a range starting
    // there from merging with it.
    if (i > 0 && run.start + run.length == start) {
      begin = run.start;
      ClearRunHead(run);
    } else if (run.start == end) {
      finish = run.start + run.length;
      ClearRunHead(run);
    } else {
      kept.push_back(run);
    }
  }
  const Range merged(begin, finish - begin);
  for (int32_t i = start; i < end; ++i) elems_[i] = 0;
  // kept[0] is the head, so the search for the ascending position starts at 1 and a predecessor
  // exists.
  size_t at = 1;
  while (at < kept.size() && kept[at].start < merged.start) ++at;
  const Range& prev = kept[at - 1];
  const Range& next = at < kept.size() ? kept[at] : kept[0];
  Link(prev, merged);
  Link(merged, next);
  *range = merged;
  return true;
}

// A free run at the very end counts towards an extension. With 4 elements and (3, 1) free, a
// length of 2 adds RoundUpEven(1) = 2 elements, the free run becomes (3, 3), and (3, 2) is
// returned with (5, 1) left over.
bool RangeTable::AllocateRange(int length, Range* out) {
  std::vector<Range> runs;
  if (length < 1 || static_cast<uint32_t>(length) >= kMaxElements || !Runs(&runs)) return false;
  for (size_t i = 1; i < runs.size(); ++i) {
    if (runs[i].length >= length) {
      TakeFromRun(runs, i, length, out);
      return true;
    }
  }
  const uint32_t n = count();
  const Range& last = runs.back();
  const uint32_t trailing =
      runs.size() > 1 && static_cast<uint32_t>(last.start + last.length) == n
          ? static_cast<uint32_t>(last.length)
          : 0;
  // No run was long enough, so trailing is below length and the difference is positive.
  const uint32_t grow = RoundUpEven(static_cast<uint32_t>(length) - trailing);
  if (uint64_t{n} + grow > kMaxElements) return false;
  if (elements_.GetSize() / 4 < n + grow) {
    // The surplus lets later calls extend without a resize. On a fresh table with length 1, wanted
    // is max(5, 2) = 5, which becomes a capacity of 6 while the count goes to 4.
    const uint64_t wanted = std::max<uint64_t>(uint64_t{n} + 3 * uint64_t(length), n * 5 / 4);
    const uint32_t capacity = static_cast<uint32_t>(
        std::min<uint64_t>(std::max<uint64_t>(RoundUpEven(wanted), n + grow), kMaxElements));
    if (!Grow(capacity)) return false;
  }
  // Free accepts nothing but values below count(), so the new elements are marked as values and
  // the count is raised first. Releasing them then builds the links and joins a trailing free run.
  for (uint32_t i = n; i < n + grow; ++i) elems_[i] = kValueBit;
  GetRangeTableHeader()->element_count = n + grow;
  Range added(static_cast<int32_t>(n), static_cast<int32_t>(grow));
  if (!Free(&added) || !Runs(&runs)) return false;
  // added now names the merged run, which may start before n, so it is looked up by its start.
  for (size_t i = 1; i < runs.size(); ++i) {
    if (runs[i].start == added.start) {
      TakeFromRun(runs, i, length, out);
      return true;
    }
  }
  return false;
}

bool RangeTable::Insert(int value, Range* out) {
  Range range;
  if (!AllocateRange(1, &range)) return false;
  elems_[range.start] = static_cast<uint32_t>(value) | kValueBit;
  *out = range;
  return true;
}

// Releases the list and takes a place one element longer, from the merged run if that is large
// enough. A list at (3, 1) with index 2 free therefore comes back as (2, 2).
bool RangeTable::Insert(int value, int position, Range* range) {
  if (!IsValidRange(*range) || range->start < 2 || position < 0 || position > range->length ||
      !AllValues(*range)) {
    return false;
  }
  const int32_t length = range->length;
  // Copied with their marker bits, because Free zeroes them.
  std::vector<uint32_t> old(elems_ + range->start, elems_ + range->start + length);
  std::vector<uint32_t> list = old;
  list.insert(list.begin() + position, static_cast<uint32_t>(value) | kValueBit);
  Range freed = *range;
  if (!Free(&freed)) return false;
  auto take = [&](const Range& run, int n, Range* out) {
    // Collected anew, because Free has changed the links.
    std::vector<Range> runs;
    if (!Runs(&runs)) return false;
    for (size_t i = 1; i < runs.size(); ++i) {
      if (runs[i].start == run.start) {
        TakeFromRun(runs, i, n, out);
        return true;
      }
    }
    return false;
  };
  Range placed;
  if (freed.length > length) {
    if (!take(freed, length + 1, &placed)) return false;
  } else if (!AllocateRange(length + 1, &placed)) {
    // The freed run is exactly the old list: put it back.
    Range back;
    if (take(freed, length, &back)) std::copy(old.begin(), old.end(), elems_ + back.start);
    return false;
  }
  // AllocateRange may have moved the array, so the target is computed from elems_ here.
  std::copy(list.begin(), list.end(), elems_ + placed.start);
  *range = placed;
  return true;
}

// Shifts values over the gap and gives back one element at the end beside the longer free run, or
// at the back on a tie. With 4 free before and 1 after, removing position 1 of {7, 8, 9} at index
// 10 copies 7 to 11, frees 10 and leaves (11, 2).
bool RangeTable::Remove(size_t position, Range* range) {
  std::vector<Range> runs;
  // Walking the free list here notices damage before a value is shifted.
  if (!IsValidRange(*range) || range->start < 2 || position >= size_t(range->length) ||
      !AllValues(*range) || !Runs(&runs)) {
    return false;
  }
  const int32_t start = range->start;
  const int32_t length = range->length;
  const int p = static_cast<int>(position);
  if (length == 1) {
    Range freed = *range;
    if (!Free(&freed)) return false;
    // Length 0 marks the list as gone; IsValidRange refuses it from now on.
    range->length = 0;
    return true;
  }
  Range before;
  Range after;
  FindFreeRangeNeighbors(*range, &before, &after);
  if (before.length > 0 && after.length < before.length) {
    for (int i = p; i > 0; --i) elems_[start + i] = elems_[start + i - 1];
    Range first(start, 1);
    if (!Free(&first)) return false;
    *range = Range(start + 1, length - 1);
  } else {
    for (int i = p; i < length - 1; ++i) elems_[start + i] = elems_[start + i + 1];
    Range last(start + length - 1, 1);
    if (!Free(&last)) return false;
    *range = Range(start, length - 1);
  }
  return true;
}

bool RangeTable::Remove(const Range& range) {
  Range freed = range;
  return Free(&freed);
}

// Adds to what ranges already holds instead of replacing it.
bool RangeTable::GetFreeRanges(std::vector<Range>* ranges) const {
  std::vector<Range> runs;
  if (!Runs(&runs)) return false;
  ranges->insert(ranges->end(), runs.begin(), runs.end());
  return true;
}

// With nothing free this yields the head (0, 2).
bool RangeTable::SeekLastFreeRange(Range* range) const {
  std::vector<Range> runs;
  if (!Runs(&runs)) return false;
  *range = runs.back();
  return true;
}

bool RangeTable::SeekFreeRangeWithLength(int length, Range* range) const {
  std::vector<Range> runs;
  if (!Runs(&runs)) return false;
  // The head is skipped, for its two elements must not be handed out.
  for (size_t i = 1; i < runs.size(); ++i) {
    if (runs[i].length >= length) {
      *range = runs[i];
      return true;
    }
  }
  *range = Range(0, 0);
  return false;
}

bool RangeTable::CheckFreeRange(const Range& range) const {
  std::vector<Range> runs;
  if (!Runs(&runs)) return false;
  return std::find(runs.begin() + 1, runs.end(), range) != runs.end();
}

// True means the walk succeeded, not that a neighbour exists. The head is not reported as the run
// before a list at index 2.
bool RangeTable::FindFreeRangeNeighbors(const Range& range, Range* before, Range* after) const {
  *before = Range(0, 0);
  *after = Range(0, 0);
  std::vector<Range> runs;
  if (!IsValidRange(range) || !Runs(&runs)) return false;
  for (size_t i = 1; i < runs.size(); ++i) {
    if (runs[i].start + runs[i].length == range.start) *before = runs[i];
    if (runs[i].start == range.start + range.length) *after = runs[i];
  }
  return true;
}

// The first figure includes spare capacity, the second does not; the header chunk is in neither.
void RangeTable::GetMemoryConsumption(int* allocated_bytes, int* used_bytes) const {
  *allocated_bytes = static_cast<int>(elements_.GetSize());
  *used_bytes = static_cast<int>(count() * 4);
}

}  // namespace i18n_input::engine::hmm
