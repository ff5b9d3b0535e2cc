/*
 * Decodes the binary parts of a merged dictionary (bit streams, side tables, packed widths, costs
 * and checksums) and checks that a segment's offsets and counts stay inside it. ValidateSegment
 * belongs before the other readers: the anchor functions turn stored offsets into pointers
 * unchecked, and the lookups follow those pointers. A number lookup then goes from the side table
 * to the run that covers the number, and from there to a bit position in the data area. A bit
 * stream starts with a word holding its bit count, and GetField tests each read against that
 * count. BitString keeps the same layout in memory, which lets it share the readers.
 */
#include "translating/native_app/dictionary/mergeddictformat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace translating::native_app::mergeddict {
namespace {

// Indexed by the numeric segment type, so the order must follow the type values. An entry left out
// would shift the names after it and leave a null pointer at the end of the array.
constexpr const char* kSegmentTypeNames[kNumSegmentTypes] = {
    "ZeroUnusedA",
    "ZeroUnusedB",
    "End",
    "Encoding",
    "SharedWordsLangA",
    "SharedWordsLangB",
    "SourceOnlyWordsLangA",
    "SourceOnlyWordsLangB",
    "TargetOnlyWordsLangA",
    "TargetOnlyWordsLangB",
    "TargetLangModelLangA",
    "TargetLangModelLangB",
    "PhrasesLangA",
    "PhrasesLangB",
    "NgramsLangA",
    "NgramsLangB",
    "TranslatesLangA",
    "TranslatesLangB",
    "SourceOcrWordsLangA",
    "SourceOcrWordsLangB",
    "SourceTrigramsLangA",
    "SourceTrigramsLangB",
    "SourceSegmentationLangA",
    "SourceSegmentationLangB",
    "TransliterationLangA",
    "TransliterationLangB",
    "eSegC2CLangA",
    "eSegC2CLangB",
    "eSegUpdateLangA",
    "eSegUpdateLangB",
    "eSegDecoderOptionsLangA",
    "eSegDecoderOptionsLangB",
    "eSegCompoundSplitterModelA",
    "eSegCompoundSplitterModelB",
    "eSegReorderModelLangA",
    "eSegReorderModelLangB",
    "eSegSrcCharLMLangA",
    "eSegSrcCharLMLangB",
    "eSegSrcWPMModelLangA",
    "eSegSrcWPMModelLangB",
    "eSegSrcWPMVocabLangA",
    "eSegSrcWPMVocabLangB",
    "eSegTrgWPMVocabLangA",
    "eSegTrgWPMVocabLangB",
    "eSegNMTDecOptionsLangA",
    "eSegNMTDecOptionsLangB",
    "eSegNMTGraphLangA",
    "eSegNMTGraphLangB",
};

// A width of 32 is handled apart because shifting a 32-bit value by 32 is undefined.
inline uint32_t LowBits(uint32_t value, uint32_t width) {
  return width >= 32 ? value : value & ((uint32_t{1} << width) - 1);
}

// Bits [pos, pos + width) of data words `words`; the caller has checked
// that they lie inside the stream, so a second word is read only when the
// field reaches into it.
inline uint32_t ExtractBits(const uint32_t* words, uint32_t pos, uint32_t width) {
  // For pos 30 and width 5 the first word supplies its top 2 bits and the next word, shifted left
  // by 2, the other 3. The second read needs shift + width above 32, which implies a shift of at
  // least 1, so the left shift stays below 32.
  const uint32_t index = pos >> 5;
  const uint32_t shift = pos & 31;
  uint32_t value = words[index] >> shift;
  if (shift + width > 32) value |= words[index + 1] << (32 - shift);
  return LowBits(value, width);
}

// Sums 32-bit words modulo 2^32. Addition with wrap-around gives the same total in any order,
// which is why the four partial sums here and the vector versions below all agree. The second loop
// takes the up to three words left over.
uint32_t SumWordsScalar(const uint8_t* p, size_t count) {
  uint32_t a = 0, b = 0, c = 0, d = 0;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    a += LoadU32(p + 4 * i);
    b += LoadU32(p + 4 * i + 4);
    c += LoadU32(p + 4 * i + 8);
    d += LoadU32(p + 4 * i + 12);
  }
  for (; i < count; ++i) a += LoadU32(p + 4 * i);
  return a + b + c + d;
}

#if defined(__x86_64__)
// Adds the four lanes in two steps: the first shuffle swaps the 64-bit halves, so lane 0 holds v0
// + v2 and lane 1 holds v1 + v3, and the second swaps neighbours, so lane 0 ends with the full
// sum.
uint32_t HorizontalSum128(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Takes 16 words a round through unaligned loads, so p needs no 16-byte alignment; the scalar loop
// adds the rest. SSE2 is part of every x86-64 processor, so this version needs no check before
// use.
uint32_t SumWordsSse2(const uint8_t* p, size_t count) {
  __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0;
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i* q = reinterpret_cast<const __m128i*>(p + 4 * i);
    s0 = _mm_add_epi32(s0, _mm_loadu_si128(q));
    s1 = _mm_add_epi32(s1, _mm_loadu_si128(q + 1));
    s2 = _mm_add_epi32(s2, _mm_loadu_si128(q + 2));
    s3 = _mm_add_epi32(s3, _mm_loadu_si128(q + 3));
  }
  const __m128i s = _mm_add_epi32(_mm_add_epi32(s0, s1), _mm_add_epi32(s2, s3));
  return HorizontalSum128(s) + SumWordsScalar(p + 4 * i, count - i);
}

// The target attribute permits AVX2 instructions in this function alone, while the rest of the
// file still runs on processors without them. It must be called only after a processor check, as
// SumWords does.
__attribute__((target("avx2"))) uint32_t SumWordsAvx2(const uint8_t* p, size_t count) {
  __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i* q = reinterpret_cast<const __m256i*>(p + 4 * i);
    s0 = _mm256_add_epi32(s0, _mm256_loadu_si256(q));
    s1 = _mm256_add_epi32(s1, _mm256_loadu_si256(q + 1));
    s2 = _mm256_add_epi32(s2, _mm256_loadu_si256(q + 2));
    s3 = _mm256_add_epi32(s3, _mm256_loadu_si256(q + 3));
  }
  const __m256i s = _mm256_add_epi32(_mm256_add_epi32(s0, s1), _mm256_add_epi32(s2, s3));
  // Folds the upper 128 bits onto the lower ones, so that the four-lane sum can finish the job.
  const __m128i half =
      _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return HorizontalSum128(half) + SumWordsScalar(p + 4 * i, count - i);
}
#endif

uint32_t SumWords(const uint8_t* p, size_t count) {
#if defined(__x86_64__)
  // The processor is asked once, on the first call, and the answer is kept for later ones.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? SumWordsAvx2(p, count) : SumWordsSse2(p, count);
#else
  return SumWordsScalar(p, count);
#endif
}

absl::Status SegmentFault(uint32_t type, absl::string_view what) {
  return absl::InvalidArgumentError(
      absl::StrCat("segment type ", type, " (", SegmentTypeName(type), "): ", what));
}

// Bytes [offset, offset + size) lie inside `length`, without wrap-around.
inline bool Inside(uint64_t offset, uint64_t size, uint32_t length) {
  // The order of the tests matters: once offset is known not to exceed length, the subtraction
  // cannot wrap. With length 120, offset 100 leaves room for 20 bytes, so a size of 50 fails.
  return offset <= length && size <= length - offset;
}

// A side table of count entries and the end marker after them.
absl::Status ValidateSideTable(const char* segment, uint32_t length, uint32_t type,
                               uint32_t offset) {
  if (offset % 4 != 0 || !Inside(offset, sizeof(SideTable), length)) {
    return SegmentFault(type, "side table outside the segment");
  }
  const int32_t count = static_cast<int32_t>(LoadU32(segment + offset));
  // A count below 1, negative values included, means an empty table. The searches return −1 for it
  // without touching an entry, so there is nothing more to check.
  if (count < 1) return absl::OkStatus();
  // The end marker is counted in, since the searches and the checks on runs read it too. The sum
  // is made in 64 bits, so the largest count does not overflow.
  const uint64_t entries = uint64_t{static_cast<uint32_t>(count)} + 1;
  if (!Inside(uint64_t{offset} + sizeof(SideTable), entries * sizeof(SideTableEntry), length)) {
    return SegmentFault(type, "side table entries outside the segment");
  }
  return absl::OkStatus();
}

// A bit stream: its count word and every data word that the count covers.
absl::Status ValidateBitStream(const char* segment, uint32_t length, uint32_t type,
                               uint32_t offset) {
  if (offset % 4 != 0 || !Inside(offset, 4, length)) {
    return SegmentFault(type, "data area outside the segment");
  }
  const uint64_t bits = LoadU32(segment + offset);
  // The bit count is rounded up to whole words: 33 bits need 2 words, or 8 bytes. Adding 31 in 64
  // bits keeps a count near the 32-bit limit from wrapping to a small size.
  if (!Inside(uint64_t{offset} + 4, (bits + 31) / 32 * 4, length)) {
    return SegmentFault(type, "bit count passes the segment end");
  }
  return absl::OkStatus();
}

// The runs of a word segment: every word that a number or a same-length
// search reaches lies inside the data area.
absl::Status ValidateWordRuns(const char* segment, uint32_t length, uint32_t type) {
  const GenericSegment* g = reinterpret_cast<const GenericSegment*>(segment);
  if (auto s = ValidateSideTable(segment, length, type, g->sidetable_offset); !s.ok()) return s;
  if (g->data_offset > length) return SegmentFault(type, "data area outside the segment");
  const uint64_t data_bytes = length - g->data_offset;
  const SideTable* table = reinterpret_cast<const SideTable*>(segment + g->sidetable_offset);
  const int32_t count = static_cast<int32_t>(table->count);
  if (count < 1) return absl::OkStatus();
  const SideTableEntry* e = table->entries();
  // Runs through k == count on purpose, since the end marker is an entry that a lookup can return.
  // Offsets and widths are in bits, hence the divisions by 8.
  for (int32_t k = 0; k <= count; ++k) {
    const uint64_t off = e[k].off;
    const uint64_t wid = e[k].wid;
    uint64_t end_num;
    if (k < count) {
      // Ascending numbers are what the binary search relies on, and both orders keep the
      // subtractions below from wrapping around.
      if (e[k + 1].num < e[k].num || e[k + 1].off < e[k].off) {
        return SegmentFault(type, absl::StrCat("side table entry ", k, " out of order"));
      }
      end_num = e[k + 1].num;
      // A search among the words of length k + 1 steps k + 1 bytes at a
      // time over (next off − off) / wid candidates.
      if (wid != 0 && off / 8 + (e[k + 1].off - off) / wid * (k + 1) > data_bytes) {
        return SegmentFault(type, absl::StrCat("words of length ", k + 1, " outside the segment"));
      }
    } else {
      // When the marker repeats the number of the entry before it, the search can settle on the
      // marker, so it is checked as a run that reaches up to nextnum.
      end_num = std::max(e[k].num, g->header.nextnum);
    }
    // A run of 24-bit words from number 10 to 12 at bit 80 has 3 items and ends at byte 10 + 3 *
    // 24 / 8 = 19, which must not pass the data area. A run without numbers is skipped, whatever
    // its offset.
    const uint64_t items = end_num - e[k].num;
    if (items != 0 && off / 8 + static_cast<unsigned __int128>(items) * wid / 8 > data_bytes) {
      return SegmentFault(type, absl::StrCat("side table entry ", k, " outside the segment"));
    }
  }
  return absl::OkStatus();
}

absl::Status ValidatePackedTargetWidths(uint32_t type, uint32_t packed) {
  uint32_t w0, w1, w2, w3, w4, w5;
  UnpackBitWidths(packed, &w0, &w1, &w2, &w3, &w4, &w5);
  // Each width is at most 31, so the two together can reach 62. The limit keeps both parts within
  // one 32-bit value.
  if (w1 + w2 > 32) return SegmentFault(type, "packed target wider than 32 bits");
  return absl::OkStatus();
}

}  // namespace

const char* SegmentTypeName(uint32_t type) {
  return type < kNumSegmentTypes ? kSegmentTypeNames[type] : "UNKNOWN";
}

// The second test is a numeric range, so a type value added between its two ends would be treated
// as a model blob as well, and ValidateSegment would then expect a blob's length field in it.
bool IsModelBlobSegmentType(uint32_t type) {
  return type == kSegReorderModelLangA || type == kSegReorderModelLangB ||
         (type >= kSegSrcWPMModelLangA && type <= kSegNMTGraphLangB);
}

uint32_t GetField(const uint32_t* stream, uint32_t pos, uint32_t width) {
  if (width == 0 || width > 32) return 0;
  // stream[0] is the number of valid bits. The sum is made in 64 bits so that a position near the
  // 32-bit limit cannot wrap and pass. A refused read gives 0, which a caller cannot tell from a
  // stored 0.
  if (uint64_t{pos} + width > stream[0]) return 0;
  return ExtractBits(stream + 1, pos, width);
}

// The position moves on by width even when the read was refused, so a loop has to watch pos itself
// to notice the end of the stream.
uint32_t GetFieldIncr(const uint32_t* stream, uint32_t* pos, uint32_t width) {
  const uint32_t value = GetField(stream, *pos, width);
  *pos += width;
  return value;
}

void BitString::append(uint32_t value, uint32_t len) {
  if (len == 0) return;
  if (len > 32) len = 32;
  // Bits above len are cleared first, because the OR below would carry them into the space of the
  // next value.
  value = LowBits(value, len);
  const uint32_t pos = words_[0];
  const uint32_t end = pos + len;
  // One word for the count plus the data words, rounded up: an end at bit 33 needs 1 + 2 = 3
  // words. New words start as zero, which the OR below depends on.
  const size_t needed = 1 + (size_t{end} + 31) / 32;
  if (words_.size() < needed) words_.resize(needed, 0);
  const uint32_t index = pos >> 5;
  const uint32_t shift = pos & 31;
  words_[1 + index] |= value << shift;
  // Appending the 3-bit value 5 at bit 30 puts its low 2 bits at the top of one word and 5 >> 2 =
  // 1 into the next.
  if (shift + len > 32) words_[2 + index] |= value >> (32 - shift);
  words_[0] = end;
}

// Copies the bits from start to the end in pieces of 32. With 70 bits and start 3, 67 are left,
// copied as 32, 32 and 3. A rest of 0 bits adds nothing, and a start at or past the end leaves
// this string as it was.
void BitString::append(const BitString& other, uint32_t start) {
  const uint32_t bits = other.bit_count();
  if (start >= bits) return;
  uint32_t pos = start;
  while (bits - pos >= 32) append(other.GetFieldIncr(&pos, 32), 32);
  const uint32_t rest = bits - pos;
  append(other.GetField(pos, rest), rest);
}

uint32_t BitString::GetField(uint32_t pos, uint32_t width) const {
  return mergeddict::GetField(words_.data(), pos, width);
}

uint32_t BitString::GetFieldIncr(uint32_t* pos, uint32_t width) const {
  return mergeddict::GetFieldIncr(words_.data(), pos, width);
}

void BitString::SetField(uint32_t value, uint32_t pos, uint32_t width) {
  // Overwrites bits that already exist and does not extend the string; a field that reaches past
  // the bit count is ignored without notice.
  if (width == 0 || width > 32 || uint64_t{pos} + width > words_[0]) return;
  value = LowBits(value, width);
  const uint32_t index = 1 + (pos >> 5);
  const uint32_t shift = pos & 31;
  // The mask is 64 bits wide so that the part pushed out of the first word is not lost. Width 8 at
  // bit 28 gives 0xFF0000000: 0xF0000000 clears the top of the first word, and 0xF the bottom of
  // the next.
  const uint64_t mask = (width == 32 ? uint64_t{0xFFFFFFFF} : (uint64_t{1} << width) - 1)
                        << shift;
  words_[index] = (words_[index] & ~static_cast<uint32_t>(mask)) | (value << shift);
  if (shift + width > 32) {
    const uint32_t high_mask = static_cast<uint32_t>(mask >> 32);
    words_[index + 1] = (words_[index + 1] & ~high_mask) | (value >> (32 - shift));
  }
}

void BitString::DumpBitString(FILE* out) const {
  std::fprintf(out, "[%d] ", static_cast<int>(words_[0]));
  for (size_t i = 1; i < words_.size(); ++i) std::fprintf(out, "%08X ", words_[i]);
  std::fprintf(out, "\n");
}

// Six widths of 5 bits each, w0 lowest. Widths 17 for w1 and 5 for w2 give 544 + 5120 = 5664.
// Values are cut to 5 bits, so 31 is the largest that survives and 32 is stored as 0.
uint32_t PackBitWidths(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4,
                       uint32_t w5) {
  return (w0 & 31) | (w1 & 31) << 5 | (w2 & 31) << 10 | (w3 & 31) << 15 | (w4 & 31) << 20 |
         (w5 & 31) << 25;
}

void UnpackBitWidths(uint32_t packed, uint32_t* w0, uint32_t* w1, uint32_t* w2, uint32_t* w3,
                     uint32_t* w4, uint32_t* w5) {
  *w0 = packed & 31;
  *w1 = packed >> 5 & 31;
  *w2 = packed >> 10 & 31;
  *w3 = packed >> 15 & 31;
  *w4 = packed >> 20 & 31;
  *w5 = packed >> 25 & 31;
}

// Squeezes a cost step into one byte: exact from 2 to 128, then in steps of 4, rounded down. 300
// and 301 both become 171, which unpacks to 300. Steps above 635 share code 254, which unpacks to
// 632, and steps below 2 become code 0, which unpacks to 1. Code 255 is not produced here, as
// UnpackDeltaCost reads it as the sentinel.
uint32_t PackDeltaCost(int delta) {
  if (delta < 2) return 0;
  if (delta <= 128) return static_cast<uint32_t>(delta - 1);
  if (delta <= 635) return static_cast<uint32_t>((delta - 128) / 4 + 128);
  return 254;
}

uint32_t UnpackDeltaCost(uint32_t code) {
  code &= 0xFF;
  if (code < 128) return code + 1;
  if (code == 255) return kSentinelCost;
  return (code - 128) * 4 + 128;
}

float CostFloat(const CostMap& map, uint32_t cost) {
  if (cost == kSentinelCost) return kSentinelCostFloat;
  // Costs are split into pieces of 512; the last piece also takes everything from 3584 upward.
  const uint32_t piece = std::min<uint32_t>(cost / 512, 7);
  uint16_t switch_word;
  std::memcpy(&switch_word, map.bytes + 14, sizeof(switch_word));
  // A map has one of two layouts. This word is the eighth 16-bit slope of the integer layout, so a
  // nonzero value there selects that layout. The float branch below does not use the value stored
  // over those bytes.
  if (switch_word != 0) {
    uint16_t slope, base;
    std::memcpy(&slope, map.bytes + 2 * piece, sizeof(slope));
    std::memcpy(&base, map.bytes + 16 + 2 * piece, sizeof(base));
    // The position inside the piece is scaled in quarters with integer division. With slope 8 and
    // base 100, cost 1300 lies in piece 2 at x = 1300 - 1024 = 276 and gives 100 + 276 * 8 / 4 =
    // 652.
    const uint64_t x = cost - piece * 512;
    return static_cast<float>(base + x * slope / 4);
  }
  // The float layout has three straight lines: one below 512, one from 512 to 3583 and one from
  // 3584 on. Slopes sit at f[0] to f[2] and offsets at f[4] to f[6]; fma rounds the result once
  // instead of twice.
  const int pair = piece == 0 ? 0 : piece == 7 ? 2 : 1;
  float f[8];
  std::memcpy(f, map.bytes, sizeof(f));
  return std::fma(static_cast<float>(cost), f[pair], f[pair + 4]);
}

uint32_t Cost12(const CostMap& map, float cost) {
  float f[8];
  std::memcpy(f, map.bytes, sizeof(f));
  // Inverts the first line of the float layout: with slope 0.5 and offset 1, a cost of 11 gives
  // 20. Fractions are cut off.
  const float x = (cost - f[4]) / f[0];
  // Written as a negation so that NaN, which a slope of 0 can produce, also ends here.
  if (!(x > 0)) return 0;
  // The constant rounds to 2^32 as a float. Converting a float that large to a 32-bit integer is
  // undefined, so the result is clamped first.
  if (x >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(x);
}

// Counts whole words only: up to three bytes at the end of a length that is not a multiple of 4 do
// not enter the sum.
uint32_t CalcChecksum(const void* words, uint32_t byte_count) {
  return SumWords(static_cast<const uint8_t*>(words), byte_count / 4);
}

// The complement makes the words and their checksum add up to 0xFFFFFFFF.
uint32_t CreateChecksum(const void* words, uint32_t byte_count) {
  return ~CalcChecksum(words, byte_count);
}

// Finds the last entry whose number is not above n, which is the run that covers n. For numbers 2,
// 5 and 9, n = 7 gives index 1, n = 1 gives −1 and n = 20 gives index 2. The numbers must ascend,
// equal neighbours allowed.
int BinarySearchSideTableNum(const SideTable* table, uint32_t n) {
  const int32_t count = static_cast<int32_t>(table->count);
  if (count < 1) return -1;
  const SideTableEntry* e = table->entries();
  int low = 0;
  int high = count;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (e[middle].num == n) {
      // The last of the run of n (the end marker at count included), found
      // by halving too: a table may repeat one number throughout.
      int index = middle;
      int last = high;
      while (index < last) {
        // Rounded up, so that with two candidates left the upper one is probed. Rounded down, the
        // probe would stay on index and the loop would not end.
        const int probe = index + (last - index + 1) / 2;
        if (e[probe].num == n) {
          index = probe;
        } else {
          last = probe - 1;
        }
      }
      return index;
    }
    if (e[middle].num < n) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // All entries below low have smaller numbers and the one at low, if it is before the end, has a
  // larger one, so the run starts one step back. If the first entry is already larger, this is −1.
  return low - 1;
}

// The number is compared as unsigned, so a negative n counts as a very large one and lands on the
// last run instead of giving −1.
int BinarySearchSideTable(const SideTable* table, int n) {
  return BinarySearchSideTableNum(table, static_cast<uint32_t>(n));
}

// Returns a copy of the covering entry. A number beyond the table's end still gets an entry, so
// the caller has to bound the position it computes from it.
std::optional<SideTableEntry> SeekToNum(const GenericSegmentAnchor* anchor, uint32_t n) {
  const int index = BinarySearchSideTableNum(anchor->sidetable, n);
  if (index < 0) return std::nullopt;
  return anchor->sidetable->entries()[index];
}

// The anchor holds pointers into the segment and owns nothing, so it lasts only as long as the
// segment bytes. The offsets are applied without a check. Data is typed as 32-bit words, the form
// the bit stream readers take.
void GenericSegToAnchor(const GenericSegment* segment, GenericSegmentAnchor* anchor) {
  const char* base = reinterpret_cast<const char*>(segment);
  anchor->segment = segment;
  anchor->sidetable = reinterpret_cast<const SideTable*>(base + segment->sidetable_offset);
  anchor->data = reinterpret_cast<const uint32_t*>(base + segment->data_offset);
  anchor->bitwidths = segment->bit_widths;
}

// The tables are reached through pointers into the segment, while the two sizes are copied as
// values.
void EncodingSegmentToAnchor(const EncodingSegment* segment, EncodingSegmentAnchor* anchor) {
  anchor->segment = segment;
  anchor->up = segment->up;
  anchor->lo = segment->lo;
  anchor->un = segment->un;
  anchor->ha = segment->ha;
  anchor->fromhash = segment->fromhash;
  anchor->touni = segment->touni;
  anchor->fromuni = segment->fromuni;
  anchor->cp = segment->cp;
  anchor->charactersize = segment->charactersize;
  anchor->fromunicount = segment->fromunicount;
}

// Unlike the generic anchor, data is typed as bytes: words are stored as plain text without a
// leading bit count.
void WordSegmentToAnchor(const WordSegment* segment, WordSegmentAnchor* anchor) {
  const char* base = reinterpret_cast<const char*>(segment);
  anchor->segment = segment;
  anchor->sidetable = reinterpret_cast<const SideTable*>(base + segment->sidetable_offset);
  anchor->data = reinterpret_cast<const uint8_t*>(base + segment->data_offset);
  anchor->word40 = segment->bit_widths;
  anchor->word44 = segment->reserved;
}

// Appends one group per translation option to options: its cost, its number of words, then the
// word numbers. False means that the side table has no entry for n; an entry that starts past the
// stream gives true with nothing added. The caller supplies the cost of the first option, and each
// later cost is the previous one plus a packed step. Existing contents of options are kept.
bool ReadPhraseOptions(const GenericSegmentAnchor& phrases, uint32_t n, uint32_t cost,
                       std::vector<uint32_t>* options) {
  const std::optional<SideTableEntry> entry = SeekToNum(&phrases, n);
  if (!entry) return false;
  uint32_t w0, w1, w2, w3, w4, w5;
  UnpackBitWidths(phrases.bitwidths, &w0, &w1, &w2, &w3, &w4, &w5);
  const uint32_t* stream = phrases.data;
  const uint64_t bits = stream[0];
  const uint64_t start = ItemBitStart(*entry, n);
  if (start >= bits) return true;
  uint32_t pos = static_cast<uint32_t>(start);
  // Words that fit in what is left of the stream; w1 is never 0 in a
  // validated phrase segment.
  auto bounded = [&](uint32_t count) -> uint32_t {
    const uint64_t left = pos < bits ? bits - pos : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(count, left / std::max<uint32_t>(w1, 1)));
  };
  // The code for the sentinel replaces the running cost instead of being added to it.
  auto add_delta = [](uint32_t current, uint32_t code) {
    const uint32_t delta = UnpackDeltaCost(code);
    if (delta == kSentinelCost) return kSentinelCost;
    return current + delta;
  };
  // The count written is the one after the cut, so it always matches the word numbers that follow,
  // even when the stream ends early.
  auto read_words = [&](uint32_t count) {
    count = bounded(count);
    options->push_back(count);
    for (uint32_t i = 0; i < count; ++i) options->push_back(GetFieldIncr(stream, &pos, w1));
  };
  const uint32_t descriptor = entry->ex;
  // A nonzero descriptor fixes the shape for the whole run, so no counts are stored in the stream.
  // The bits from 8 up give the number of options, at most 4, and each pair of low bits a word
  // count less one. Descriptor 516 = 2 << 8 | 4 means two options, of one and two words.
  if (descriptor != 0) {
    const uint32_t m = std::min<uint32_t>(descriptor >> 8, 4);
    uint32_t costs[4] = {cost, 0, 0, 0};
    // In this form the cost steps stand together in front of the words, so they must be read
    // before the first read_words call moves pos on.
    for (uint32_t i = 1; i < m; ++i) costs[i] = add_delta(costs[i - 1], GetFieldIncr(stream, &pos, w3));
    for (uint32_t i = 0; i < m; ++i) {
      options->push_back(costs[i]);
      read_words((descriptor >> (2 * i) & 3) + 1);
    }
    return true;
  }
  // Without a descriptor an item carries its own counts: each option after the first starts with a
  // cost step, then come a count and the words. The item ends after wid bits, or where the stream
  // ends.
  const uint64_t end = std::min<uint64_t>(start + entry->wid, bits);
  uint32_t current = cost;
  bool first = true;
  while (pos < end) {
    const uint32_t before = pos;
    if (!first) current = add_delta(current, GetFieldIncr(stream, &pos, w3));
    first = false;
    const uint32_t count = GetFieldIncr(stream, &pos, w4);
    options->push_back(current);
    read_words(count);
    if (pos <= before) break;  // zero widths: nothing more to read
  }
  return true;
}

// Turns a number into a place in the data area, with offsets and widths in bits. For a run from
// number 10 at bit 80 with 24-bit words, number 12 starts at byte 10 + 2 * 24 / 8 = 16 and is 3
// bytes long. On false neither output is written.
bool WordSegmentWord(const GenericSegment* segment, uint32_t n, const uint8_t** word,
                     uint32_t* size) {
  const char* base = reinterpret_cast<const char*>(segment);
  const SideTable* table = reinterpret_cast<const SideTable*>(base + segment->sidetable_offset);
  const int index = BinarySearchSideTableNum(table, n);
  if (index < 0) return false;
  const SideTableEntry& e = table->entries()[index];
  const uint64_t byte = e.off / 8 + uint64_t{n - e.num} * e.wid / 8;
  // Numbers of a phrase or n-gram segment read this way stay inside it too.
  if (uint64_t{segment->data_offset} + byte + e.wid / 8 > segment->header.length) return false;
  *word = reinterpret_cast<const uint8_t*>(base + segment->data_offset + byte);
  *size = e.wid / 8;
  return true;
}

// Reads a text header of the form "length=12:" that follows the short header. The result tells how
// far parsing got: it keeps its initial value if the prefix does not match, and becomes kBadNumber
// if the colon or the number is not usable.
CompoundSplitterHeader ParseCompoundSplitterHeader(const char* segment, uint32_t length) {
  CompoundSplitterHeader header;
  constexpr absl::string_view kPrefix = "length=";
  if (length < kShortHeaderSize) return header;
  const absl::string_view text(segment + kShortHeaderSize, length - kShortHeaderSize);
  if (text.size() < kPrefix.size() || text.substr(0, kPrefix.size()) != kPrefix) return header;
  header.result = CompoundSplitterHeader::kBadNumber;
  const size_t colon = text.find(':', kPrefix.size());
  if (colon == absl::string_view::npos) return header;
  int32_t count;
  if (!absl::SimpleAtoi(text.substr(kPrefix.size(), colon - kPrefix.size()), &count)) {
    return header;
  }
  header.result = CompoundSplitterHeader::kOk;
  header.count = count;
  // The colon's position counts from the start of the text, so for "length=12:" it is 9 and the
  // data starts 10 bytes after the short header.
  header.data_offset = static_cast<uint32_t>(kShortHeaderSize + colon + 1);
  return header;
}

// In a transliteration segment the bit_widths field holds the byte offset of a table of 32-bit
// values. Length 100 and offset 88 leave three entries, 0 to 2; a number past them gives 0, the
// same as a stored 0.
uint32_t TranslitMapEntry(const GenericSegment* segment, uint32_t number) {
  const uint32_t offset = segment->bit_widths;
  const uint32_t length = segment->header.length;
  if (offset > length || number >= (length - offset) / 4) return 0;
  return LoadU32(reinterpret_cast<const char*>(segment) + offset + 4 * uint64_t{number});
}

// Checks a segment according to its type before anything reads it. In each case the size of the
// fixed header is tested first, since the later checks read fields from it.
absl::Status ValidateSegment(const char* segment, uint32_t length) {
  if (segment == nullptr || length < kShortHeaderSize) {
    return absl::InvalidArgumentError("segment shorter than its header");
  }
  // The type is in the low 16 bits of the first word; the upper half does not take part in
  // choosing the check.
  const uint32_t type = LoadU32(segment) & 0xFFFF;
  auto need = [&](uint32_t bytes) -> absl::Status {
    if (length < bytes) return SegmentFault(type, absl::StrCat("shorter than ", bytes, " bytes"));
    return absl::OkStatus();
  };
  const GenericSegment* g = reinterpret_cast<const GenericSegment*>(segment);
  switch (type) {
    case kSegEncoding: {
      if (auto s = need(sizeof(EncodingSegment)); !s.ok()) return s;
      const EncodingSegment* e = reinterpret_cast<const EncodingSegment*>(segment);
      if (e->charactersize != 1 && e->charactersize != 2) {
        return SegmentFault(type, absl::StrCat("charactersize ", e->charactersize));
      }
      // ToInternal searches up to this many keys, and the limit of 256 is the one that its own cap
      // uses.
      if (e->fromunicount > 256) {
        return SegmentFault(type, absl::StrCat("fromunicount ", e->fromunicount));
      }
      return absl::OkStatus();
    }
    case kSegSharedWordsLangA:
    case kSegSharedWordsLangB:
    case kSegSourceOnlyWordsLangA:
    case kSegSourceOnlyWordsLangB:
    case kSegTargetOnlyWordsLangA:
    case kSegTargetOnlyWordsLangB:
      if (auto s = need(kTableHeaderSize); !s.ok()) return s;
      return ValidateWordRuns(segment, length, type);
    case kSegTransliterationLangA:
    case kSegTransliterationLangB:
      if (auto s = need(kTableHeaderSize); !s.ok()) return s;
      // The start of the number map is checked here, but not its length: TranslitMapEntry works
      // out for each number whether it still fits.
      if (g->bit_widths % 4 != 0 || g->bit_widths > length) {
        return SegmentFault(type, "number map outside the segment");
      }
      return ValidateWordRuns(segment, length, type);
    case kSegPhrasesLangA:
    case kSegPhrasesLangB:
    case kSegNgramsLangA:
    case kSegNgramsLangB: {
      const bool phrases = type == kSegPhrasesLangA || type == kSegPhrasesLangB;
      // Phrase segments also carry a cost map, so their fixed part is longer than that of n-gram
      // segments.
      if (auto s = need(phrases ? kCostMapOffset + kCostMapSize : kTableHeaderSize); !s.ok()) {
        return s;
      }
      if (auto s = ValidatePackedTargetWidths(type, g->bit_widths); !s.ok()) return s;
      // Bits 5 to 9 are w1, the width of a word number. ReadPhraseOptions divides the remaining
      // bits by it to limit its word counts, so a width of 0 would leave that limit without
      // meaning.
      if (phrases && (g->bit_widths >> 5 & 31) == 0) {
        return SegmentFault(type, "word numbers of 0 bits");
      }
      if (auto s = ValidateSideTable(segment, length, type, g->sidetable_offset); !s.ok()) {
        return s;
      }
      return ValidateBitStream(segment, length, type, g->data_offset);
    }
    case kSegTranslatesLangA:
    case kSegTranslatesLangB:
    case kSegUpdateLangA:
    case kSegUpdateLangB:
      // These types are checked as a packed width field and a bit stream; no side table is looked
      // at.
      if (auto s = need(kTableHeaderSize); !s.ok()) return s;
      if (auto s = ValidatePackedTargetWidths(type, g->bit_widths); !s.ok()) return s;
      return ValidateBitStream(segment, length, type, g->data_offset);
    case kSegTargetLangModelLangA:
    case kSegTargetLangModelLangB:
    case kSegDecoderOptionsLangA:
    case kSegDecoderOptionsLangB:
      return need(kLongHeaderSize);
    case kSegCompoundSplitterModelA:
    case kSegCompoundSplitterModelB: {
      const CompoundSplitterHeader header = ParseCompoundSplitterHeader(segment, length);
      // A header that could not be parsed passes, because then there is no count to compare;
      // readers have to look at the result before using count or data_offset.
      if (header.result != CompoundSplitterHeader::kOk) return absl::OkStatus();
      if (header.count < 0 || static_cast<uint32_t>(header.count) > length - header.data_offset) {
        return SegmentFault(type, absl::StrCat("model of ", header.count, " bytes"));
      }
      return absl::OkStatus();
    }
    default:
      break;
  }
  if (IsModelBlobSegmentType(type)) {
    // A blob has a 64-bit byte count at offset 32 and its data from offset 40. Requiring 40 bytes
    // first makes both the read and the subtraction below valid.
    if (auto s = need(40); !s.ok()) return s;
    uint64_t count;
    std::memcpy(&count, segment + 32, sizeof(count));
    if (count > length - 40) return SegmentFault(type, absl::StrCat("blob of ", count, " bytes"));
  }
  // Types without a case of their own that are not blobs get here after the short header check
  // alone.
  return absl::OkStatus();
}

}  // namespace translating::native_app::mergeddict
