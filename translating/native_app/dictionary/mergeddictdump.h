// A diagnostic printer of a loaded merged dictionary: a summary of what it
// holds, the file and segment headers, per-segment listings of words,
// phrases, n-gram nodes, translations and updates, and hex dumps. Nothing
// on the translate road calls it.
//
//   DumpDictionary(stdout, state, kDumpSummary | kDumpHeaders);
//
// It reads the files the state loaded and checked; it writes only to `out`.
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTDUMP_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTDUMP_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "translating/native_app/dictionary/mergeddictformat.h"
#include "translating/native_app/dictionary/mergeddictstate.h"

namespace translating::native_app::mergeddict {

// Dump flags; headers, details and hex dumps need kDumpHeaders or
// kDumpDetails.
inline constexpr uint32_t kDumpSummary = 1;
inline constexpr uint32_t kDumpHeaders = 2;
inline constexpr uint32_t kDumpDetails = 4;
inline constexpr uint32_t kDumpHex = 8;

// Ceilings of a dump, whatever counts the files claim: the entries listed
// for one segment, and the work of one dump in all (an entry, a segment
// searched or a word byte is one step). Where a listing stops it says how
// many entries it leaves out.
inline constexpr uint32_t kDumpEntriesPerSegment = 1u << 20;
inline constexpr uint64_t kDumpStepsInAll = uint64_t{1} << 27;

// The steps a dump has left; the printers below take a fresh one when
// given none.
struct DumpBudget {
  uint64_t steps = kDumpStepsInAll;
};

void DumpDictionary(FILE* out, const MergedDictState& state, uint32_t flags);
void PrintDictionarySummary(FILE* out, const MergedDictState& state,
                            const std::vector<MemoryArea>& files,
                            const std::vector<SegmentArea>& segments);
void PrintOneSegmentDetail(FILE* out, const MergedDictState& state, const GenericSegment* segment,
                           int index, uint32_t flags, DumpBudget* budget = nullptr);

void PrintEndSegmentDetail(FILE* out, const MergedDictState& state, const GenericSegment* segment);
void PrintEncodingSegmentDetail(FILE* out, const MergedDictState& state,
                                const GenericSegment* segment);
void PrintWordSegmentDetail(FILE* out, const MergedDictState& state, const GenericSegment* segment,
    DumpBudget* budget = nullptr);
void PrintPhraseSegmentDetail(FILE* out, const MergedDictState& state,
                              const GenericSegment* segment,
    DumpBudget* budget = nullptr);
void PrintNgramSegmentDetail(FILE* out, const MergedDictState& state,
                             const GenericSegment* segment,
    DumpBudget* budget = nullptr);
void PrintTranslateSegmentDetail(FILE* out, const MergedDictState& state,
                                 const GenericSegment* segment,
    DumpBudget* budget = nullptr);
void PrintUpdateSegmentDetail(FILE* out, const MergedDictState& state,
                              const GenericSegment* segment);
void PrintPrebuiltModelSegmentDetail(FILE* out, const MergedDictState& state,
                                     const GenericSegment* segment);

// 32 bytes to a line; a run of lines equal to the line before prints as
// "  (repeats N times)" before the next line that differs.
void DumpHex(FILE* out, const GenericSegment* segment);
// The 32 bytes from pos are all 0.
bool ZeroLine(const uint8_t* bytes, int pos);
// pos is at least 32 and the 32 bytes from pos equal the 32 before.
bool RepeatLine(const uint8_t* bytes, int pos);

// n with thousands separators: 1234567 gives "1,234,567".
std::string DT(int n);
// Appends the bar letters that `value` bytes add at `scale` bytes a letter.
void SummaryAppend(char c, int value, int scale, std::string* bar, int* running);
// Prints nothing.
void PrintSegmentSummary(FILE* out, const std::vector<SegmentArea>& segments);

// The encoding of the segment's language, and of the other one.
const EncodingSegment* GetEncAB(const MergedDictState& state, const GenericSegment* segment);
const EncodingSegment* GetEncBA(const MergedDictState& state, const GenericSegment* segment);
// The word segments (types 4 to 7) of one side (0 langA, 1 langB), and the
// ones a target can name (4, 5, 8 and 9), in list order.
std::vector<const GenericSegment*> GetSrcDefVecAB(const MergedDictState& state, uint32_t side);
std::vector<const GenericSegment*> GetTargDefVecAB(const MergedDictState& state, uint32_t side);
// The first translate segment of the segment's side, or null.
const GenericSegment* GetTransAB(const MergedDictState& state, const GenericSegment* segment);
// Word n of the segments in UTF-8 (in internal code without an encoding).
std::string ABNumToUTF8(const EncodingSegment* encoding,
                        const std::vector<const GenericSegment*>& segments, uint32_t n);
// Letter codes 1 to 26 as a to z: 0x60 ORed into every byte.
std::string OcrWordToUTF8(std::string word);
void DumpCmp(FILE* out, int index, const uint8_t* a, const uint8_t* b, int len, int result);

}  // namespace translating::native_app::mergeddict

// Numeric translation records: source numbers and their costed target
// number lists.
struct NumericTrans {
  std::string src_lang;
  std::string trg_lang;
  std::vector<uint32_t> source;
  struct Translation {
    std::vector<uint32_t> targets;
    float cost = 0;
  };
  std::vector<Translation> translations;

  void PrintNumeric(FILE* out) const;
  void PrintNumericOneLine(FILE* out) const;
  // `label` is not printed.
  static void DumpNumericTransVec(FILE* out, const char* label,
                                  const std::vector<NumericTrans>& records);
};

void PrintNumericVec(FILE* out, const std::vector<uint32_t>& numbers);

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTDUMP_H_
