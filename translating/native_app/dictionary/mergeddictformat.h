// The merged-dictionary file format: the byte layout of files and segments,
// bit streams and side tables, cost encodings and word-sum checksums, read
// in place from the loaded file bytes; plus the writer-side operations that
// build such files (BitString, PackBitWidths, PackDeltaCost,
// CreateChecksum, Cost12).
//
//   const uint32_t* stream = reinterpret_cast<const uint32_t*>(
//       segment_bytes + segment->data_offset);
//   uint32_t pos = 0;
//   uint32_t count = GetFieldIncr(stream, &pos, w0);
//
// Every integer is little-endian. Readers trust segments that passed the
// file and segment checks (mergeddictsanity.h) and ValidateSegment below;
// nothing here owns or copies file bytes.
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTFORMAT_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTFORMAT_H_

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

namespace translating::native_app::mergeddict {

inline constexpr uint32_t kFileSignatureWord = 0xE8E959A1;
inline constexpr uint16_t kFileSignatureHalf = 0x21F1;
inline constexpr uint32_t kFileHeaderSize = 48;
inline constexpr uint32_t kMinFileSize = 64;
inline constexpr uint32_t kMaxFileSize = 1073741824;
inline constexpr uint32_t kShortHeaderSize = 16;
inline constexpr uint32_t kLongHeaderSize = 32;
inline constexpr uint32_t kTableHeaderSize = 48;
inline constexpr uint32_t kMinSegmentSize = 16;
inline constexpr uint32_t kMaxSegmentSize = 268435456;
inline constexpr uint32_t kMaxShortSegmentSize = 4096;
inline constexpr uint32_t kEndSegmentSize = 16;
inline constexpr uint32_t kMaxSegments = 100;
inline constexpr uint32_t kNumSegmentTypes = 48;
// The word sum of an intact file or segment.
inline constexpr uint32_t kChecksumIntact = 0xFFFFFFFF;

// A packed target: target number in bits 0-22, cost code in bits 23-31.
inline constexpr uint32_t kTargetNumberMask = 0x7FFFFF;
inline constexpr int kCostCodeShift = 23;
// Cost code 511: used only for a whole-sentence match.
inline constexpr uint32_t kSentinelCost = 4088;
inline constexpr float kSentinelCostFloat = -999999.0f;
// Reserved word numbers of every language.
inline constexpr uint32_t kEmptyWordNum = 0;
inline constexpr uint32_t kIdentityWordNum = 1;

// Segment types; the lowest bit is 0 for the variant of langA, 1 for langB.
enum SegmentType : uint16_t {
  kSegZeroUnusedA = 0,
  kSegZeroUnusedB = 1,
  kSegEnd = 2,
  kSegEncoding = 3,
  kSegSharedWordsLangA = 4,
  kSegSharedWordsLangB = 5,
  kSegSourceOnlyWordsLangA = 6,
  kSegSourceOnlyWordsLangB = 7,
  kSegTargetOnlyWordsLangA = 8,
  kSegTargetOnlyWordsLangB = 9,
  kSegTargetLangModelLangA = 10,
  kSegTargetLangModelLangB = 11,
  kSegPhrasesLangA = 12,
  kSegPhrasesLangB = 13,
  kSegNgramsLangA = 14,
  kSegNgramsLangB = 15,
  kSegTranslatesLangA = 16,
  kSegTranslatesLangB = 17,
  kSegSourceOcrWordsLangA = 18,
  kSegSourceOcrWordsLangB = 19,
  kSegSourceTrigramsLangA = 20,
  kSegSourceTrigramsLangB = 21,
  kSegSourceSegmentationLangA = 22,
  kSegSourceSegmentationLangB = 23,
  kSegTransliterationLangA = 24,
  kSegTransliterationLangB = 25,
  kSegC2CLangA = 26,
  kSegC2CLangB = 27,
  kSegUpdateLangA = 28,
  kSegUpdateLangB = 29,
  kSegDecoderOptionsLangA = 30,
  kSegDecoderOptionsLangB = 31,
  kSegCompoundSplitterModelA = 32,
  kSegCompoundSplitterModelB = 33,
  kSegReorderModelLangA = 34,
  kSegReorderModelLangB = 35,
  kSegSrcCharLMLangA = 36,
  kSegSrcCharLMLangB = 37,
  kSegSrcWPMModelLangA = 38,
  kSegSrcWPMModelLangB = 39,
  kSegSrcWPMVocabLangA = 40,
  kSegSrcWPMVocabLangB = 41,
  kSegTrgWPMVocabLangA = 42,
  kSegTrgWPMVocabLangB = 43,
  kSegNMTDecOptionsLangA = 44,
  kSegNMTDecOptionsLangB = 45,
  kSegNMTGraphLangA = 46,
  kSegNMTGraphLangB = 47,
};

// The name the dump prints ("UNKNOWN" for 48 and above).
const char* SegmentTypeName(uint32_t type);
// Types 2 and 3 have the 16-byte header only.
inline bool IsShortSegmentType(uint32_t type) { return type == kSegEnd || type == kSegEncoding; }
// Types whose bytes from offset 32 are a u64 count and a blob from 40.
bool IsModelBlobSegmentType(uint32_t type);
// Types that serve one translation direction, their variant naming its
// source language (translate, update, decoder-options and model segments);
// the variant of any other type names the language of its contents.
inline bool ServesDirection(uint32_t type) {
  return type == kSegTranslatesLangA || type == kSegTranslatesLangB ||
         (type >= kSegUpdateLangA && type <= kSegNMTGraphLangB);
}

// The 48-byte file header.
struct FileHeader {
  uint8_t signature[6];
  uint8_t version_major;
  uint8_t version_minor;
  uint32_t length;
  uint32_t rawchecksum;
  char lang_a[16];
  char lang_b[16];
};
static_assert(sizeof(FileHeader) == 48);

// A segment header; short-form segments (types 2 and 3) have only the first
// 16 bytes.
struct SegmentHeaderFull {
  uint16_t segment;
  uint8_t version_major;
  uint8_t version_minor;
  uint16_t depend_src_type;
  uint16_t depend_targ_type;
  uint32_t length;
  uint32_t rawchecksum;
  uint32_t depend_src;
  uint32_t depend_targ;
  uint32_t firstnum;
  uint32_t nextnum;
};
static_assert(sizeof(SegmentHeaderFull) == 32);

// A long-form segment with a side table and a data area (word, phrase,
// n-gram, translate, update and transliteration segments). Other segments
// are viewed through `header` only.
struct GenericSegment {
  SegmentHeaderFull header;
  uint32_t sidetable_offset;
  uint32_t data_offset;
  // Six packed bit widths; in a transliteration segment the offset of its
  // number map instead.
  uint32_t bit_widths;
  uint32_t reserved;
};
static_assert(sizeof(GenericSegment) == 48);
using WordSegment = GenericSegment;

// The segment version as consumers take it: major × 256 + minor.
inline uint16_t SegmentVersion(const SegmentHeaderFull& header) {
  return static_cast<uint16_t>(header.version_major << 8 | header.version_minor);
}

// One language's character code (2368 bytes).
struct EncodingSegment {
  uint16_t segment;
  uint8_t version_major;
  uint8_t version_minor;
  uint16_t depend_src_type;
  uint16_t depend_targ_type;
  uint32_t length;
  uint32_t rawchecksum;
  uint32_t charactersize;
  uint32_t fromunicount;
  uint32_t dict_flags;
  uint32_t builddate;
  uint8_t up[256];
  uint8_t lo[256];
  uint8_t un[256];
  int8_t ha[256];
  uint8_t fromhash[32];
  uint16_t touni[256];
  uint16_t fromuni[256];
  uint8_t cp[256];
};
static_assert(sizeof(EncodingSegment) == 2368);
// File offset of the build date when the first segment is an Encoding one.
inline constexpr uint32_t kBuildDateFileOffset = 76;

// One run of a side table.
struct SideTableEntry {
  uint32_t num;  // first number of the run
  uint32_t off;  // bit offset of the run in the data area
  uint32_t wid;  // bits per item
  uint32_t ex;   // phrase segments: the option descriptor
};

// A side table: a count, an unread word, then count entries (and, for
// searches that step onto it, the end marker after them).
struct SideTable {
  uint32_t count;
  uint32_t unused;
  const SideTableEntry* entries() const {
    return reinterpret_cast<const SideTableEntry*>(this + 1);
  }
};

// The 32-byte cost map of a phrase segment (offset 48), read either as
// sixteen u16 (slopes, then bases) or as eight floats.
struct CostMap {
  uint8_t bytes[32];
};
inline constexpr uint32_t kCostMapOffset = 48;
inline constexpr uint32_t kCostMapSize = 32;

// Views into loaded bytes.
struct GenericSegmentAnchor {
  const GenericSegment* segment = nullptr;
  const SideTable* sidetable = nullptr;
  const uint32_t* data = nullptr;  // a bit stream: bit count, then words
  uint32_t bitwidths = 0;
};
struct EncodingSegmentAnchor {
  const EncodingSegment* segment = nullptr;
  const uint8_t* up = nullptr;
  const uint8_t* lo = nullptr;
  const uint8_t* un = nullptr;
  const int8_t* ha = nullptr;
  const uint8_t* fromhash = nullptr;
  const uint16_t* touni = nullptr;
  const uint16_t* fromuni = nullptr;
  const uint8_t* cp = nullptr;
  uint32_t charactersize = 0;
  uint32_t fromunicount = 0;
};
struct WordSegmentAnchor {
  const WordSegment* segment = nullptr;
  const SideTable* sidetable = nullptr;
  const uint8_t* data = nullptr;
  uint32_t word40 = 0;
  uint32_t word44 = 0;
};
// One loaded file, and one segment of the dictionary's segment list.
struct MemoryArea {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};
struct SegmentArea {
  const char* segment = nullptr;
  uint32_t length = 0;  // as the segment's header states it
  uint32_t offset = 0;  // within its file
};

// ---- Bit streams ----

// The field of `width` bits (0 to 32) at bit `pos` of a stream (a bit count
// followed by data words); 0 when width is 0 or above 32, or the field ends
// past the bit count.
uint32_t GetField(const uint32_t* stream, uint32_t pos, uint32_t width);
// The same, advancing *pos by width whether or not the field was inside.
uint32_t GetFieldIncr(const uint32_t* stream, uint32_t* pos, uint32_t width);

// A bit position that passes 32 bits reads as outside every stream.
inline uint32_t ClampBitPosition(uint64_t pos) {
  return pos > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : static_cast<uint32_t>(pos);
}

// A growable bit stream: words()[0] is the bit count, the data words follow.
class BitString {
 public:
  BitString() : words_(1, 0) {}

  // Appends the low `len` bits (0 to 32) of value.
  void append(uint32_t value, uint32_t len);
  // Appends bits start to the end of `other` (nothing when start is past it).
  void append(const BitString& other, uint32_t start);
  void append(const BitString& other) { append(other, 0); }
  uint32_t GetField(uint32_t pos, uint32_t width) const;
  uint32_t GetFieldIncr(uint32_t* pos, uint32_t width) const;
  // Overwrites a field in place; nothing when width is 0 or above 32, or the
  // field would pass the bit count.
  void SetField(uint32_t value, uint32_t pos, uint32_t width);
  // "[bits] " then each data word as "%08X " and a newline.
  void DumpBitString(FILE* out) const;

  uint32_t bit_count() const { return words_[0]; }
  const std::vector<uint32_t>& words() const { return words_; }
  const uint32_t* data() const { return words_.data(); }

 private:
  std::vector<uint32_t> words_;
};

// ---- Packing ----

// Six 5-bit widths: w0 bits 0-4 (n-gram count and key), w1 5-9 (target or
// word number), w2 10-14 (w1 + w2: packed target), w3 15-19 (phrase delta
// cost), w4 20-24 (phrase option word count), w5 25-29 (unused).
uint32_t PackBitWidths(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4,
                       uint32_t w5);
void UnpackBitWidths(uint32_t packed, uint32_t* w0, uint32_t* w1, uint32_t* w2, uint32_t* w3,
                     uint32_t* w4, uint32_t* w5);

// Delta costs in 8-bit codes: below 128 code + 1, 255 the sentinel 4088,
// else (code − 128) × 4 + 128. PackDeltaCost rounds down and never gives 255.
uint32_t PackDeltaCost(int delta);
uint32_t UnpackDeltaCost(uint32_t code);

// The float the decoder uses for an integer cost; 4088 is always −999999.
// Costs above 4095 continue the map's last piece.
float CostFloat(const CostMap& map, uint32_t cost);
// Integer costs travel unchanged.
inline uint32_t Cost16(const CostMap&, uint32_t cost) { return cost; }
// The inverse of the first float piece, truncated; 0 for a result below 0
// or not a number, 0xFFFFFFFF above the range.
uint32_t Cost12(const CostMap& map, float cost);

// ---- Words at any alignment ----

// Package bytes hold little-endian words, as the host does; segments need
// not be aligned, so the loads go through memcpy.
inline uint32_t LoadU32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
inline uint64_t LoadU64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// ---- Checksums ----

// The wrapping sum of byte_count / 4 little-endian words (a remainder of 1
// to 3 bytes is ignored); 0 below 4 bytes. `words` need not be aligned.
uint32_t CalcChecksum(const void* words, uint32_t byte_count);
// The complement of that sum: stored in a zeroed rawchecksum word it makes
// the block's sum 0xFFFFFFFF.
uint32_t CreateChecksum(const void* words, uint32_t byte_count);

// ---- Side tables and anchors ----

// The index of the entry for n: the last of the entries whose num equals n
// (this may be the end marker after the count), else the last entry whose
// num is below n; −1 when the count is below 1 or no entry is below n.
int BinarySearchSideTableNum(const SideTable* table, uint32_t n);
int BinarySearchSideTable(const SideTable* table, int n);
std::optional<SideTableEntry> SeekToNum(const GenericSegmentAnchor* anchor, uint32_t n);
// Where item n's record starts in the anchor's bit stream, from the entry
// SeekToNum found for n; not checked against the stream's length.
inline uint64_t ItemBitStart(const SideTableEntry& entry, uint32_t n) {
  return entry.off + uint64_t{n - entry.num} * entry.wid;
}

void GenericSegToAnchor(const GenericSegment* segment, GenericSegmentAnchor* anchor);
void EncodingSegmentToAnchor(const EncodingSegment* segment, EncodingSegmentAnchor* anchor);
void WordSegmentToAnchor(const WordSegment* segment, WordSegmentAnchor* anchor);

// ---- Reading items ----

// Reads the options of phrase `n` of a phrase segment; the first option
// costs `cost`, each further one adds its unpacked delta (a delta of 4088
// sets 4088). Appends, per option: its cost, its word count k, its k word
// numbers. False when the side table has no entry for n. A descriptor
// announcing more than four options is read as four; word counts are
// bounded by the bits left in the stream.
bool ReadPhraseOptions(const GenericSegmentAnchor& phrases, uint32_t n, uint32_t cost,
                       std::vector<uint32_t>* options);

// The bytes of word `n` of a word (or transliteration) segment whose
// firstnum ≤ n < nextnum: sets *word and *size and returns true, false when
// the side table has no entry for n or the bytes would leave the segment.
bool WordSegmentWord(const GenericSegment* segment, uint32_t n, const uint8_t** word,
                     uint32_t* size);

// A compound-splitter segment's model header: the text "length=", a signed
// decimal count and ":" at offset 16.
struct CompoundSplitterHeader {
  enum Result { kNoPrefix, kBadNumber, kOk };
  Result result = kNoPrefix;
  uint32_t data_offset = 0;  // from the segment start, just past the ":"
  int32_t count = 0;
};
CompoundSplitterHeader ParseCompoundSplitterHeader(const char* segment, uint32_t length);

// The entry of a transliteration segment's number map for a number, 0 for a
// number past the segment's end.
uint32_t TranslitMapEntry(const GenericSegment* segment, uint32_t number);

// Checks the offsets and counts that the readers above and the look-ups
// follow without bounds of their own, for a segment of `length` bytes that
// passed the segment checks: side tables (their count and end marker), bit
// streams (their bit count), word runs, the Encoding segment's
// charactersize (1 or 2) and fromunicount (at most 256), the phrase cost
// map, widths of a packed target (at most 32 bits), the transliteration
// map offset, model blob counts and the compound splitter's "length="
// count. InvalidArgument naming the type and the fault when any lies outside
// the segment; OK for types that nothing reads.
absl::Status ValidateSegment(const char* segment, uint32_t length);

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTFORMAT_H_
