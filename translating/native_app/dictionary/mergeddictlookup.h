// Look-ups in a loaded merged dictionary: words (tolerating case and
// accents), a sentence's source numbers expanded through the translate
// segments, the n-gram trie and the target words and phrases into target
// records and then a phrase table, the whole-sentence answer and
// transliterations; and the text of word numbers through a state.
//
//   std::vector<std::string> tokens;
//   std::vector<uint32_t> ids;
//   ConvertSourceToInternal(state, words, &tokens, &ids);
//   ParluxDecoder::PhraseTable phrases;
//   TextTranslatePiece(state, ids, &phrases);
//
// Everything reads the state and the file bytes in place; the caller holds
// the dictionary manager's lock. Diagnostic lines go to the standard
// streams as the dump's do.
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTLOOKUP_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTLOOKUP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "nlp/parlux/decoder/parlux_decoder.h"
#include "translating/native_app/dictionary/mergeddictformat.h"

namespace translating::native_app::mergeddict {

struct MergedDictState;

using PhraseTable = ParluxDecoder::PhraseTable;

// ---- Word numbers through the state ----

std::string SrcNumToInternal(const MergedDictState& state, uint32_t n);
std::string TargNumToInternal(const MergedDictState& state, uint32_t n);
std::string SrcNumToUTF8(const MergedDictState& state, uint32_t n);
// Capitalisation 1 upper-cases the first byte, 2 every byte (through the
// target encoding's up table), 0 neither; an empty word stays empty.
std::string TargNumToUTF8(const MergedDictState& state, uint32_t n, uint32_t capitalisation = 0);
// The legacy decoder options' dictionary timestamp followed by "_N";
// "20171219-0730_N" when it is empty.
std::string GetNmtDictTimestamp(const MergedDictState& state);

// ---- Word look-up ----

// The number of the best match of an internal-code word in one word
// segment, or 0. *capitalisation: 0 for an exact match (or none), 1 when
// the query is in title case, 2 when it is all capitals (two characters or
// more). The state is not read.
uint32_t LookupEncodedNearby(const MergedDictState& state, const std::string& word,
                             const GenericSegment* word_segment, const EncodingSegment& encoding,
                             int* capitalisation);
// The first match in the source (target) word segments of types 4 to 9.
uint32_t LookupSrc(const MergedDictState& state, const std::string& word);
uint32_t LookupTarg(const MergedDictState& state, const std::string& word);
uint32_t LookupTargUTF8(const MergedDictState& state, absl::string_view utf8);

// −1, 0 or 1 comparing hash classes (a negative class as 0).
int MemCmpWithHashNearby(const EncodingSegment& encoding, const uint8_t* a, const uint8_t* b,
                         uint32_t len);
// Bits, lower is better: 8 a character differs beyond case and accent, 4
// one differs by accent, 2 the first differs by case, 1 a later one does.
int MatchCost(const EncodingSegment& encoding, const uint8_t* query, const uint8_t* candidate,
              int len);
bool TitleCase(const EncodingSegment& encoding, const uint8_t* s, int len);
bool AllCaps(const EncodingSegment& encoding, const uint8_t* s, int len);
// Types 4 to 9.
bool IsWordSegment(const GenericSegment* segment);
// Types 4, 5, 8 and 9 (the word types a target can name); false for null.
bool IsWordSegment(const GenericSegmentAnchor* anchor);
bool IsPhraseSegment(const GenericSegmentAnchor* anchor);

// ---- Sentences ----

// For each token: the dictionary's own spelling (UTF-8) when the source
// words hold it (looked up canonically composed), else the token as it
// stands, every mark kept; and its number, 0 when unknown. Both
// outputs are cleared first and must not be null.
void ConvertSourceToInternal(const MergedDictState& state, absl::Span<const std::string> tokens,
                             std::vector<std::string>* internal_tokens,
                             std::vector<uint32_t>* internal_ids);

// The packed target of the first translate segment covering the number,
// 0 when none does.
uint32_t GetTransTarget(const MergedDictState& state, uint32_t source_number);
// Target records: span (start << 16 | length), cost, word count k, k words.
int AppendTerminalTarg(const MergedDictState& state, const std::vector<uint32_t>& source_numbers,
                       int start, int length, uint32_t packed_target,
                       std::vector<uint32_t>* records);
// The value of the child with `key` among `count` children, 0 when absent.
uint32_t BinarySearchNgram(const uint32_t* stream, uint32_t start_bit, uint32_t count,
                           uint32_t key_width, uint32_t value_width, uint32_t key);
int AppendNextTrans(const MergedDictState& state, const std::vector<uint32_t>& source_numbers,
                    int depth, int start, int length, uint32_t packed_target,
                    std::vector<uint32_t>* records);
// Returns 1, the number of positions consumed.
int AppendAllTrans(const MergedDictState& state, const std::vector<uint32_t>& source_numbers,
                   int start, std::vector<uint32_t>* records);
void DoTranslateSrcnumVec(const MergedDictState& state,
                          const std::vector<uint32_t>& source_numbers,
                          std::vector<uint32_t>* records);
void AppendTargetVecToPhrases(const MergedDictState& state,
                              const std::vector<uint32_t>& source_numbers,
                              const std::vector<uint32_t>& records, PhraseTable* phrases);
void TextTranslatePiece(const MergedDictState& state, const std::vector<uint32_t>& source_numbers,
                        PhraseTable* phrases);

// ---- Whole sentence and transliteration ----

// The dictionary's whole-sentence entry (cost −999999) for the text split
// at spaces and tabs.
bool GetSTT(const MergedDictState& state, absl::string_view text, std::string* translation);
// The first transliteration segment's entry for a target number, 0 without
// one.
uint32_t LookupTranslit(const MergedDictState& state, uint32_t target_number);
std::string TranslitToUTF8(const MergedDictState& state, uint32_t translit_number);

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTLOOKUP_H_
