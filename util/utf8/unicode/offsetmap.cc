/*
 * Records edits in an icu::Edits, answers offset questions through a cached iterator, and writes
 * and reads the serialized form. The Add functions and AppendAll extend the edits and mark the
 * iterator stale; the next MapBack or MapForward fetches a new one. Serialize and the string
 * constructor mirror each other byte for byte, so a change to the span format has to be made in
 * both. Serialize, DebugString and AppendAll walk the fine iterator, which keeps neighbouring
 * changes apart.
 */
#include "util/utf8/unicode/offsetmap.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "strings/encoding/log_excerpt.h"
#include "util/coding/varint.h"
#include "util/icu/errorcode.h"
#include "util/utf8/unicode/lead_byte.h"

namespace {

// Moves a mapped offset back to the start of the character of `text` that
// holds it, unless it already ends a whole character.
int AlignToChar(int a, const char* text) {
  // Looks only at bytes before a, so an offset at the very end of the text reads nothing beyond
  // it.
  if (a <= 0) return 0;
  int p = a - 1;
  while (p >= 0 && UniLib::IsTrailByte(text[p])) --p;
  if (p < 0) return 0;
  // In "aé", bytes 61 C3 A9, offset 2 finds the lead byte at 1, whose character ends at 3, so the
  // answer is 1. Offset 3 finds the same lead byte and stays 3.
  return p + UniLib::LeadByteLength(text[p]) == a ? a : p;
}

constexpr absl::string_view kSerializedPrefix = "OffEdits1";
constexpr int kMaxShortUnchanged = 190;
constexpr unsigned char kLongUnchanged = 191;
// The two top bits mark a change and leave three bits for each length. Change bytes therefore
// start at 192, just above the marker 191.
constexpr unsigned char kChange = 0xC0;

// Reads a varint length that fits in an int; false when malformed or cut off.
bool ReadLength(const char** p, const char* limit, int* out) {
  // On failure neither the position nor the output is touched.
  uint64_t v;
  const char* next = Varint::Parse64WithLimit(*p, limit, &v);
  if (next == nullptr || v > static_cast<uint64_t>(std::numeric_limits<int>::max())) {
    return false;
  }
  *p = next;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

OffsetMap::OffsetMap(absl::string_view serialized_offset_map) {
  // The comparison clips to the text's length, so input shorter than the prefix fails the check
  // instead of being read past its end.
  CHECK(0 == serialized_offset_map.compare(0, 9, "OffEdits1", 9));
  const char* p = serialized_offset_map.data() + kSerializedPrefix.size();
  const char* const limit =
      serialized_offset_map.data() + serialized_offset_map.size();
  int count = 0;
  bool ok = ReadLength(&p, limit, &count);
  // icu::Edits counts offsets in int: spans that take either text past
  // that limit would come back with wrapped lengths.
  int64_t old_total = 0;
  int64_t new_total = 0;
  // The sums are taken in 64 bits, where adding an int to a total within range cannot wrap. The
  // totals move only when both texts still fit.
  const auto fits = [&old_total, &new_total](int old_length, int new_length) {
    constexpr int64_t kMax = std::numeric_limits<int>::max();
    if (old_total + old_length > kMax || new_total + new_length > kMax) return false;
    old_total += old_length;
    new_total += new_length;
    return true;
  };
  for (int i = 0; ok && i < count; ++i) {
    if (p >= limit) {
      ok = false;
      break;
    }
    const unsigned char b = static_cast<unsigned char>(*p++);
    if (b <= kMaxShortUnchanged) {
      ok = fits(b, b);
      if (ok) AddUnchanged(b);
    } else if (b == kLongUnchanged) {
      int n = 0;
      ok = ReadLength(&p, limit, &n) && fits(n, n);
      if (ok) AddUnchanged(n);
    } else {
      int old_length = (b >> 3) & 7;
      int new_length = b & 7;
      // A 7 in either field means that the real length follows as a varint, old before new. The
      // change 7->300 is thus the byte FF, then 7, then 300; a length of exactly 7 also takes this
      // way.
      if (old_length == 7) ok = ReadLength(&p, limit, &old_length);
      if (ok && new_length == 7) ok = ReadLength(&p, limit, &new_length);
      ok = ok && fits(old_length, new_length);
      if (ok) AddReplace(old_length, new_length);
    }
  }
  // Spans read before the bad one stay in the map, which remains usable for that part.
  LOG_IF(ERROR, !ok) << "Malformed serialized offset map; kept "
                     << TOLVAx_strings::LogExcerpt(DebugString());
}

// The iterator is not copied, as it refers to the other map's edits; iter_valid_ starts false here
// and the first lookup makes a new one.
OffsetMap::OffsetMap(const OffsetMap& other) : edits_(other.edits_) {}

OffsetMap& OffsetMap::operator=(const OffsetMap& other) {
  if (this != &other) {
    edits_ = other.edits_;
    iter_valid_ = false;
  }
  return *this;
}

void OffsetMap::AddUnchanged(int length) {
  edits_.addUnchanged(length);
  iter_valid_ = false;
}

void OffsetMap::AddReplace(int old_length, int new_length) {
  edits_.addReplace(old_length, new_length);
  // An ICU iterator keeps a pointer to the edits and their length from when it was made, so each
  // change to edits_ must clear this flag.
  iter_valid_ = false;
}

void OffsetMap::AppendAll(const OffsetMap& other) {
  vskicu::ErrorCode status;
  // A coarse iterator would join neighbouring changes: 2->1 2->1 would arrive as 4->2 and lose the
  // offset between them.
  icu::Edits::Iterator it = other.edits_.getFineIterator();
  while (it.next(status)) {
    if (it.hasChange()) {
      edits_.addReplace(it.oldLength(), it.newLength());
    } else {
      edits_.addUnchanged(it.oldLength());
    }
  }
  iter_valid_ = false;
}

icu::Edits::Iterator& OffsetMap::Iterator() {
  if (!iter_valid_) {
    iter_ = edits_.getFineIterator();
    iter_valid_ = true;
  }
  return iter_;
}

int OffsetMap::MapBack(int offset) {
  vskicu::ErrorCode status;
  // ICU maps an offset inside a change to the end of that change. With the spans =1 3->5 =1,
  // edited offset 3 gives source offset 4.
  return Iterator().sourceIndexFromDestinationIndex(offset, status);
}

int OffsetMap::MapForward(int offset) {
  vskicu::ErrorCode status;
  return Iterator().destinationIndexFromSourceIndex(offset, status);
}

int OffsetMap::MapBackAligned(int offset, const char* source_text,
                              const char* edited_text) {
  return AlignToChar(MapBack(offset), source_text);
}

int OffsetMap::MapForwardAligned(int offset, const char* source_text,
                                 const char* edited_text) {
  return AlignToChar(MapForward(offset), edited_text);
}

bool OffsetMap::ComposeOffsetMap(OffsetMap* later, OffsetMap* earlier,
                                 OffsetMap* result) {
  // The merge appends, so old spans must go first. This also means that result must be a different
  // object from later and earlier, whose edits would be emptied here.
  result->edits_.reset();
  result->iter_valid_ = false;
  vskicu::ErrorCode status;
  result->edits_.mergeAndAppend(earlier->edits_, later->edits_, status);
  if (status.get() == U_ILLEGAL_ARGUMENT_ERROR) {
    // The mismatch is an expected answer, reported by the return value, so it is cleared from
    // status before that goes out of scope.
    status.reset();
    return false;
  }
  return true;
}

std::string OffsetMap::Serialize() const {
  // The count stands before the spans but is known only after the walk, so the spans are gathered
  // apart.
  std::string spans;
  uint32_t count = 0;
  vskicu::ErrorCode status;
  icu::Edits::Iterator it = edits_.getFineIterator();
  while (it.next(status)) {
    ++count;
    const int o = it.oldLength();
    const int n = it.newLength();
    if (!it.hasChange()) {
      if (o <= kMaxShortUnchanged) {
        spans.push_back(static_cast<char>(o));
      } else {
        spans.push_back(static_cast<char>(kLongUnchanged));
        Varint::Append32(&spans, o);
      }
      continue;
    }
    // The shift binds tighter than the bars, so the old length lands in bits 3 to 5. A change 3->5
    // gives C0 | 18 | 05, which is DD.
    spans.push_back(
        static_cast<char>(kChange | std::min(o, 7) << 3 | std::min(n, 7)));
    if (o >= 7) Varint::Append32(&spans, o);
    if (n >= 7) Varint::Append32(&spans, n);
  }
  std::string out(kSerializedPrefix);
  Varint::Append32(&out, count);
  out += spans;
  return out;
}

std::string OffsetMap::DebugString() const {
  // The spans 2 unchanged, 1->0, 1 unchanged and 0->3 print as =2 -1 =1 +3.
  std::string out = "{Offsetmap icu::Edits:";
  vskicu::ErrorCode status;
  icu::Edits::Iterator it = edits_.getFineIterator();
  while (it.next(status)) {
    const int o = it.oldLength();
    const int n = it.newLength();
    if (!it.hasChange()) {
      absl::StrAppend(&out, " =", o);
    } else if (o != 0 && n != 0) {
      absl::StrAppend(&out, " ", o, "->", n);
    } else if (n == 0) {
      absl::StrAppend(&out, " -", o);
    } else {
      absl::StrAppend(&out, " +", n);
    }
  }
  out += "}";
  return out;
}
