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
// dictionary manager's lock. Before anything else sees a text, its invisible
// marks are read as the pair's words say (invisible_marks.h); the text is
// then laid out into lines, sentences and groups of sentences for the
// engines, and their translations joined back into its lines
// (text_layout.h).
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

// ---- Request and batch forms ----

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
// empty. `continuing[i]` says that sentence i continues the one before it (a
// piece of a long sentence): no path writes its start as a sentence's
// (its first word in capitals); none does where the list is shorter.
absl::Status TranslateSentences(const MergedDictState& merged_dict_state,
                                const DecoderWorkerOption& option,
                                const std::vector<absl::string_view>& sentences,
                                std::vector<std::string>* translations_before_postprocess,
                                std::vector<std::string>* translations_after_postprocess,
                                std::vector<ExecutionInfo>* execution_infos,
                                const std::vector<bool>& continuing = {});

// The whole-sentence answer: rapid-response rules, then the offline
// dictionary's entry or, without one, the merged dictionary's.
bool TranslateOneSentenceSTT(const MergedDictState& mergeddictstate, absl::string_view sentence,
                             std::string* translation_before_postprocess,
                             std::string* translation_after_postprocess,
                             bool continues_sentence = false);

// ---- Sentence paths ----
// Each writes the entries of `indices` only; the lists are sized already.
// Each fails when a sentence's pre-processing, decoding or translation does.
// `continuing` is read as TranslateSentences reads it.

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
                                  std::vector<std::string>* translations_after_postprocess,
                                  const std::vector<bool>& continuing = {});
// The legacy neural batch decoder; `pool` may be null.
absl::Status TranslateSentencesVNMTV1(const MergedDictState& mergeddictstate, ThreadPool* pool,
                                      absl::Span<const absl::string_view> sentences,
                                      absl::Span<const int> indices,
                                      std::vector<std::string>* translations_before_postprocess,
                                      std::vector<std::string>* translations_after_postprocess,
                                      const std::vector<bool>& continuing = {});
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
                                      std::vector<std::string>* translations_after_postprocess,
                                      const std::vector<bool>& continuing = {});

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
// comes back as it was written (its case, a mark as the source writes it:
// "\u201Ccasa\u201D"), and a phrase that follows the one before it in the
// source's order follows it after the source's separator: none ("(casa)",
// "C++"), a space, or the white space as written ("casa\u202Fes"). A mark
// keeps the source's separators on either side of it wherever the search
// placed it; phrases the search ordered otherwise stand a space apart.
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
