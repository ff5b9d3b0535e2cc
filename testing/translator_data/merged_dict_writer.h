// Writers of merged-dictionary files for tests and demo packages: every
// segment kind of the format, built on the format library's own writer
// operations (BitString, PackBitWidths, PackDeltaCost, CreateChecksum), and
// helpers that damage single fields and re-seal the checksums.
//
//   EncodingTables latin = Latin1EncodingTables();
//   std::map<std::string, uint32_t> en;
//   std::string words = MakeWordSegment({.type = md::kSegSharedWordsLangB, .firstnum = 2}, latin,
//                                       {"house", "the"}, &en);
//   std::string translates = MakeTranslateSegment(
//       {.type = md::kSegTranslatesLangB, .src = RefOf(words), .firstnum = 2, .nextnum = 4},
//       23, 9, {{en["house"], PackTarget(7, 3)}});   // 32-bit targets keep costs
//   std::string file = MakeMergedDictFile("de", "en",
//       {MakeEncodingSegment(latin), words, translates});   // End appended
#ifndef TESTING_MERGED_DICT_WRITER_H_
#define TESTING_MERGED_DICT_WRITER_H_

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "translating/native_app/dictionary/mergeddictformat.h"

namespace tolva_testing {

// Names a segment for a dependency: its type and rawchecksum.
struct SegmentRef {
  uint16_t type = 0;
  uint32_t checksum = 0;
};
SegmentRef RefOf(const std::string& segment);

// The long header of a segment (types other than End and Encoding).
struct LongHeader {
  uint16_t type = 0;
  uint8_t version_major = 1;
  uint8_t version_minor = 0;
  SegmentRef src;
  SegmentRef targ;
  uint32_t firstnum = 0;
  uint32_t nextnum = 0;
};

// A packed target: number in bits 0-22, cost code (cost / 8) in 23-31.
inline uint32_t PackTarget(uint32_t number, uint32_t cost_code) {
  return (number & 0x7FFFFF) | cost_code << 23;
}

// The tables of an Encoding segment; fromuni maps Unicode keys (code points,
// or high bytes for charactersize 2) to internal codes (or page codes).
struct EncodingTables {
  uint32_t charactersize = 1;
  uint32_t dict_flags = 0;
  uint32_t builddate = 0;
  std::array<uint8_t, 256> up{};
  std::array<uint8_t, 256> lo{};
  std::array<uint8_t, 256> un{};
  std::array<int8_t, 256> ha{};
  std::array<uint8_t, 32> fromhash{};
  std::array<uint16_t, 256> touni{};
  std::map<uint16_t, uint8_t> fromuni;
};
// One byte per character, internal code = Latin-1 code point: case and
// accent mappings of the Latin-1 letters, hash class 1-26 per letter a-z
// (any case or accent), 27 for digits, −1 otherwise.
EncodingTables Latin1EncodingTables();
// Two bytes per character; page i stands for the Unicode high byte
// pages[i]. Case and accent tables are the identity, hash classes 0.
EncodingTables PagedEncodingTables(const std::vector<uint8_t>& pages);
// The hash-class sort key of an internal word (charactersize 1).
std::string HashKey(const EncodingTables& encoding, const std::string& word);

// Segments, sealed: length set (padded to a multiple of 4) and checksum.
std::string MakeEndSegment();
std::string MakeEncodingSegment(const EncodingTables& encoding);
// Words in internal code (UTF-8 for charactersize 2 is not meant: give the
// internal bytes). Numbered from header.firstnum in order of length and
// then of sort position; nextnum is set from the count. `numbers` (may be
// null) receives each word's number.
std::string MakeWordSegment(LongHeader header, const EncodingTables& encoding,
                            const std::vector<std::string>& words,
                            std::map<std::string, uint32_t>* numbers);
// A transliteration segment: the UTF-8 texts of `translits` (language word
// number → text) are its words, numbered from header.firstnum; the number
// map covers 0 to map_last.
std::string MakeTranslitSegment(LongHeader header,
                                const std::map<uint32_t, std::string>& translits,
                                uint32_t map_last, std::map<std::string, uint32_t>* numbers);
// One packed target per source number of [firstnum, nextnum) (0 when not
// listed), w1 + w2 bits each: the low bits of the packed value, so a cost
// survives only in 32 (23 + 9) bits.
std::string MakeTranslateSegment(LongHeader header, uint32_t w1, uint32_t w2,
                                 const std::map<uint32_t, uint32_t>& targets);
// The update that turns `translate` into a segment of the same layout
// holding `targets` (it patches by XOR); padded to at least its length.
std::string MakeUpdateSegment(LongHeader header, const std::string& translate, uint32_t w1,
                              uint32_t w2, const std::map<uint32_t, uint32_t>& targets);

struct NgramNode {
  uint32_t default_target = 0;
  std::vector<std::pair<uint32_t, uint32_t>> children;  // key → packed target, any order
};
// Nodes numbered from header.firstnum, node i taking as many numbers as it
// has children plus one; `node_numbers` (may be null) receives them.
std::string MakeNgramSegment(LongHeader header, uint32_t w0, uint32_t w1, uint32_t w2,
                             const std::vector<NgramNode>& nodes,
                             std::vector<uint32_t>* node_numbers);

struct PhraseOption {
  uint32_t delta_code = 0;  // PackDeltaCost code; not stored for the first option
  std::vector<uint32_t> words;
};
struct Phrase {
  std::vector<PhraseOption> options;
  // Descriptor form: 1 to 4 options of 1 to 4 words each; otherwise the
  // list form (descriptor 0).
  bool descriptor_form = false;
};
using CostMapBytes = std::array<uint8_t, 32>;
CostMapBytes FloatCostMap(const std::array<float, 8>& f);
CostMapBytes IntCostMap(const std::array<uint16_t, 8>& slopes,
                        const std::array<uint16_t, 8>& bases);
// Phrases numbered from header.firstnum (one each), one side-table entry
// per phrase.
std::string MakePhraseSegment(LongHeader header, uint32_t w1, uint32_t w3, uint32_t w4,
                              const CostMapBytes& cost_map, const std::vector<Phrase>& phrases);

// Bytes from offset 32 (target language model, decoder options).
std::string MakeDataSegment(LongHeader header, absl::string_view bytes);
// A model blob: a u64 count at 32, the blob from 40.
std::string MakeBlobSegment(LongHeader header, absl::string_view blob);
// "length=<n>:" and the model at offset 16, after the short header.
std::string MakeCompoundSplitterSegment(uint16_t type, absl::string_view model);
// Anything: the long header, then `body` from offset 32.
std::string MakeRawSegment(LongHeader header, absl::string_view body);

// A file: the 48-byte header, the segments, then an End segment unless
// `append_end` is false. Sealed.
std::string MakeMergedDictFile(const std::string& lang_a, const std::string& lang_b,
                               const std::vector<std::string>& segments, bool append_end = true,
                               uint8_t version_major = 1, uint8_t version_minor = 0);

// A small German-English dictionary in one file (langA "de", langB "en"),
// one Latin-1 Encoding segment (build date 20240101) for both:
//   en words: the house is big paris hello world; de words: das haus ist
//   groß paris hallo welt (numbers from 2 each);
//   a de n-gram node for "the" (default "das", child "house" → the phrase
//   "das haus"), a de phrase segment holding "das haus";
//   en→de: the → node, house → haus, is → ist, big → groß (cost 16),
//   paris → paris, hello → hallo at the whole-sentence cost 4088, world →
//   welt; de→en: each de word to its en word.
struct SampleMergedDict {
  std::string file;
  std::map<std::string, uint32_t> en;  // en word → number
  std::map<std::string, uint32_t> de;  // de word, "#the" node and "#das haus" phrase → number
};
SampleMergedDict MakeSampleMergedDict();

// Damage and repair.
uint32_t GetU32(const std::string& bytes, size_t offset);
void SetU32(std::string* bytes, size_t offset, uint32_t value);
void SetU16(std::string* bytes, size_t offset, uint16_t value);
// Sets the rawchecksum (offset 12) of the segment at `offset` over its own
// length field.
void ResealSegment(std::string* bytes, size_t offset = 0);
// Sets the file's checksum over its length field.
void ResealFile(std::string* file);
// Sets the checksum of every segment that the length fields chain (while
// they stay inside the file) and then the file's; any bytes at all, as a
// fuzz target gets them.
void ResealFileAndSegments(std::string* file);
// The offsets of the segments of a file, as its length fields chain them.
std::vector<size_t> SegmentOffsets(const std::string& file);

// Writer segments copied into word-aligned storage, as a loaded file holds
// them, for tests that set a state's segment roles by hand. The copies live
// as long as the store.
class AlignedSegments {
 public:
  const translating::native_app::mergeddict::GenericSegment* Add(const std::string& bytes);

 private:
  std::vector<std::vector<uint32_t>> storage_;
};

}  // namespace tolva_testing

#endif  // TESTING_MERGED_DICT_WRITER_H_
