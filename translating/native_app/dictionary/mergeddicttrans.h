// Translation over one loaded direction: the request and batch forms the
// merged dictionary calls, the router that sends each sentence to a
// whole-sentence answer, the phrase-based decoders or a neural engine, the
// sentence paths of those engines, and the lexicon and transliteration of
// a request.
//
//   std::string translation;
//   ExecutionInfo info;
//   absl::Status status = DoTranslate(state, "de", "en", text,
//       /*split_into_sentences=*/true, nullptr, &translation, nullptr, &info,
//       nullptr);
//
// Nothing here keeps state; everything reads the dictionary state under the
// dictionary manager's lock. Before anything else sees a text, every
// invisible mark (a default-ignorable code point: zero-width spaces and
// joiners, direction marks and controls, variation selectors, tags, the
// soft hyphen...) is dropped from it except where it shapes the text: joiners
// in joining scripts such as Arabic and Devanagari and in emoji sequences,
// an emoji's style, a flag's tags, Mongolian letter forms. Between two
// letters, a run of marks that shapes nothing there reads as a zero-width
// space: it becomes a space between two words the pair knows whose joined
// form it does not, and between a known word and an unknown one where the
// pair reads unknown words by their pieces (a neural pair) or where case,
// script or a digit starts the second (the phrase-based path, which copies
// an unknown word whole); anywhere else (inside a known word, in a number,
// between two words the pair does not know, or between two parts of a
// foreign word on the phrase-based path) it is a break hint, and goes
// (WithoutInvisibleMarks).
// A sentence that its engine failed fails the whole call, and so does a
// sentence with something in it that came back with an empty translation:
// a failure is never an empty success.
// User text is logged at verbosity 1 and above only.
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTTRANS_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTTRANS_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "i18n/languages/language.pb.h"
#include "nlp/parlux/decoder/parlux_decoder.h"
#include "schemas/offline_service.pb.h"
#include "translating/native_app/dictionary/decoder_worker_option.h"
#include "translating/native_app/dictionary/mergeddictformat.h"

class ThreadPool;

namespace translit::api {
class TranslitModel;
}  // namespace translit::api

namespace translating::native_app::mergeddict {

struct MergedDictState;

using ExecutionInfo = translating::offline::service::ExecutionInfo;
using Lexicon = std::multimap<std::string, std::string>;

// A sentence equal to this is answered with the build time stamp of the
// pair's engines; the dictionary dump answers the same word.
inline constexpr char kTimestampQuery[] = "buildtimestamp";

// ---- Invisible marks ----

// What a pair does with a word it has no entry for: a neural pair reads it
// by its pieces (a known start translated, the rest of its letters
// dropped), the phrase-based path copies it whole.
enum class UnknownWords { kReadByPieces, kCopiedWhole };

// `text` without the invisible marks that shape nothing in it, each run of
// them between two words read as a zero-width space by `knows_word`,
// whether the pair knows a word whole (asked once per word and call), and
// by what the pair does with an unknown word. Text that is not valid UTF-8
// comes back unchanged.
//
//   WithoutInvisibleMarks("Das\u2060Haus Ha\u00ADus", UnknownWords::kReadByPieces, knows)
//   gives "Das Haus Haus" where `knows` says "Das", "Haus" and no "DasHaus".
std::string WithoutInvisibleMarks(absl::string_view text, UnknownWords unknown_words,
                                  absl::FunctionRef<bool(absl::string_view)> knows_word);

// ---- Request and batch forms ----

// `text` cut at its line breaks and tabs (LF, CR, VT, FF, NEL, U+2028,
// U+2029, tab): `lines` in order and `breaks[i]`, the run of those and of
// spaces between line i and line i + 1, as the text has it (a CRLF stays
// one break). Each line is translated on its own and the breaks are put
// back unchanged, so no engine ever sees, drops or moves one.
//
//   SplitLines("Hallo\r\nGuten Morgen\t") gives the lines "Hallo",
//   "Guten Morgen" and "" with the breaks "\r\n" and "\t".
struct TextLines {
  std::vector<absl::string_view> lines;
  std::vector<absl::string_view> breaks;  // one fewer than lines
};
TextLines SplitLines(absl::string_view text);

// Translates `text` for the merged dictionary's request. `translation` must
// not be null (an error otherwise); the transliterations, execution info and
// lexicon may be null when not wanted. An error leaves no translation to use.
absl::Status DoTranslate(const MergedDictState& mergeddictstate, absl::string_view src_lang_code,
                         absl::string_view trg_lang_code, absl::string_view text,
                         bool split_into_sentences, std::string* src_transliteration,
                         std::string* translation, std::string* trg_transliteration,
                         ExecutionInfo* execution_info, Lexicon* lexicon);

// One output per input, in order; `outputs` must not be null.
absl::Status DoTranslate(const MergedDictState& mergeddictstate, const DecoderWorkerOption& option,
                         absl::string_view src_lang_code, absl::string_view trg_lang_code,
                         bool split_into_sentences, const std::vector<absl::string_view>& inputs,
                         std::vector<std::string>* outputs);

// Routes every sentence and fills the three lists, one entry per sentence;
// an error when a path fails or a sentence with something in it comes back
// empty.
absl::Status TranslateSentences(const MergedDictState& merged_dict_state,
                                const DecoderWorkerOption& option,
                                const std::vector<absl::string_view>& sentences,
                                std::vector<std::string>* translations_before_postprocess,
                                std::vector<std::string>* translations_after_postprocess,
                                std::vector<ExecutionInfo>* execution_infos);

// The whole-sentence answer: rapid-response rules, then the offline
// dictionary's entry or, without one, the merged dictionary's.
bool TranslateOneSentenceSTT(const MergedDictState& mergeddictstate, absl::string_view sentence,
                             std::string* translation_before_postprocess,
                             std::string* translation_after_postprocess);

// ---- Sentence paths ----
// Each writes the entries of `indices` only; the lists are sized already.
// Each fails when a sentence's pre-processing, decoding or translation does.

absl::Status TranslateOneSentencePB(const MergedDictState& mergeddictstate,
                                    const ParluxDecoder& decoder, absl::string_view sentence,
                                    std::string* output);
absl::Status TranslateSentencesPB(const MergedDictState& mergeddictstate,
                                  const ParluxDecoder& decoder,
                                  const std::vector<absl::string_view>& sentences,
                                  const std::vector<int>& indices,
                                  std::vector<std::string>* outputs);
absl::Status TranslateSentencesPBOneDecoder(const MergedDictState& mergeddictstate,
                                            const std::vector<absl::string_view>& sentences,
                                            const std::vector<int>& indices,
                                            std::vector<std::string>* outputs);
// The runs [begin, end) of `count` indices over `num_decoders` decoders, in
// decoder order: the first count % num_decoders runs take one more.
std::vector<std::pair<size_t, size_t>> PBMTDecoderRuns(size_t count, int num_decoders);
absl::Status TranslateSentencesPBMultDecoders(const MergedDictState& mergeddictstate,
                                              const DecoderWorkerOption& option,
                                              const std::vector<absl::string_view>& sentences,
                                              absl::Span<const int> indices,
                                              std::vector<std::string>* outputs);
absl::Status TranslateSentencesPB(const MergedDictState& mergeddictstate,
                                  const DecoderWorkerOption& option,
                                  const std::vector<absl::string_view>& sentences,
                                  const std::vector<int>& indices,
                                  std::vector<std::string>* translations_before_postprocess,
                                  std::vector<std::string>* translations_after_postprocess);
// The legacy neural batch decoder; `pool` may be null.
absl::Status TranslateSentencesVNMTV1(const MergedDictState& mergeddictstate, ThreadPool* pool,
                                      absl::Span<const absl::string_view> sentences,
                                      absl::Span<const int> indices,
                                      std::vector<std::string>* translations_before_postprocess,
                                      std::vector<std::string>* translations_after_postprocess);
// The language codes the offline translator of `mergeddictstate` is asked
// with: the state's codes normalised, "zh-Hant" read as "zh" where the
// translator does not serve it.
std::pair<std::string, std::string> OfflineTranslatorLanguages(
    const MergedDictState& mergeddictstate);
// The offline translator; a sentence it answers with nothing (words it does
// not know) passes through unchanged.
absl::Status TranslateSentencesVNMTV2(const MergedDictState& mergeddictstate,
                                      absl::Span<const absl::string_view> sentences,
                                      absl::Span<const int> indices,
                                      std::vector<std::string>* translations_before_postprocess,
                                      std::vector<std::string>* translations_after_postprocess);

// ---- Phrase decoding ----

// The decoder's input for source tokens: (position, dictionary spelling)
// pairs and the phrase table of the tokens' source numbers.
void BuildPhraseDecoderInput(const MergedDictState& mergeddictstate,
                             absl::Span<const std::string> tokens,
                             std::vector<std::string>* internal_tokens,
                             std::vector<std::pair<int, absl::string_view>>* words,
                             ParluxDecoder::PhraseTable* phrases);
absl::StatusOr<std::vector<TranslationEntry>> DoTranslateStringVecAndGetTranslationEntries(
    const MergedDictState& mergeddictstate, const ParluxDecoder& decoder,
    absl::Span<const std::string> tokens);
// `joined` as ParluxDecoder::Decode2 reads it (may be empty).
absl::Status DoTranslate(const MergedDictState& mergeddictstate, const ParluxDecoder& decoder,
                         absl::Span<const std::string> internal_tokens,
                         const std::vector<uint32_t>& internal_ids,
                         std::vector<TranslationEntry>* translation, bool passthrough,
                         const std::vector<bool>& joined = {});
// The decoded target phrases joined by single spaces.
absl::StatusOr<std::string> DoTranslateStringVec(const MergedDictState& mergeddictstate,
                                                 const ParluxDecoder& decoder,
                                                 absl::Span<const std::string> tokens);
// The same for pre-processed words: a word the dictionary does not know
// comes back as it was written (its case), and a phrase that follows the
// one before it in the source's order, written against it with no space
// between, follows it so in the translation ("(casa)", "C++").
absl::StatusOr<std::string> DoTranslateWords(const MergedDictState& mergeddictstate,
                                             const ParluxDecoder& decoder,
                                             absl::Span<const OfflineDecoderBase::Word> words);

// ---- Transliteration ----

// The dictionary's transliterations of the text's words (split at blanks
// and ASCII punctuation other than ' and `), joined by single spaces.
std::string GetTransliteration(const MergedDictState& mergeddictstate, absl::string_view text);
// Appends each phrase's transliteration, separated by single spaces;
// nothing without a transliteration segment.
void TransliterateWithPhrases(const MergedDictState& mergeddictstate, absl::string_view unused,
                              absl::Span<const std::string> phrases, std::string* output);
std::string PreprocessAndTransliterateWithTranslitModel(
    const MergedDictState& mergeddictstate, absl::string_view text,
    i18n::languages::Language language, absl::string_view lang_code,
    const translit::api::TranslitModel& model);

// ---- Lexicon ----

// The offline dictionary's entries of the text, the whole-sentence answer
// ("human_quality") left out.
Lexicon GetLexiconFromOfflineDictionary(absl::string_view text,
                                        const MergedDictState& mergeddictstate);
// The merged dictionary's phrase entries of a single source word, keyed by
// their category labels.
void GetLexicon(const MergedDictState& mergeddictstate, absl::string_view text,
                absl::string_view trg_lang_code, Lexicon* lexicon);
// The default translation (a packed target) of n-gram node `number`; 0 when
// the segment has no entry for it.
uint32_t GetNgramDefault(const GenericSegment* ngram_segment, uint32_t number);

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTTRANS_H_
