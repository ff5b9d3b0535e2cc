/*
 * Translates text for one language pair, using the engines, dictionaries and converters held by a
 * MergedDictState that is passed around as const. The two request forms strip invisible marks,
 * bring Chinese source text to simplified characters, have the text laid out in groups of
 * sentences, and hand the groups to TranslateSentences. That method sorts sentences among canned
 * answers, phrase-based decoders and one of two neural engines, which write results by sentence
 * index into vectors sized beforehand. The phrase path also parts signs from words and restores
 * the source's spacing. Transliterations and a lexicon are made beside the translation, the
 * lexicon partly from bit-packed segments.
 */
#include "translating/native_app/dictionary/mergeddicttrans.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <iterator>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/blocking_counter.h"
#include "i18n/cjk/c2c/c2c_converter.h"
#include "nlp/nmt/data/language_codes.h"
#include "nlp/parlux/decode_out.h"
#include "nlp/parlux/decoder/offline_decoder_base.h"
#include "nlp/parlux/language_helpers.h"
#include "nlp/parlux/nmt_decoder/offline_batch_decoder_eigen.h"
#include "nlp/quend/translit/api/translit_model_factory.h"
#include "thread/thread_pool.h"
#include "translating/native_app/dictionary/invisible_marks.h"
#include "translating/native_app/dictionary/lexicon_category.h"
#include "translating/native_app/dictionary/mergeddictencoding.h"
#include "translating/native_app/dictionary/mergeddictlookup.h"
#include "translating/native_app/dictionary/mergeddictstate.h"
#include "translating/native_app/dictionary/text_layout.h"
#include "translating/offline/dictionary/dictionary.h"
#include "translating/offline/prepostprocessor/sign_parting.h"
#include "translating/offline/rapid_response/fallback_to_pb.h"
#include "translating/offline/rapid_response/nmt_rapid_response.h"
#include "translating/offline/rapid_response/stt_rapid_response.h"
#include "translating/offline/translator/api/translator.h"
#include "translating/offline/translator/base/translation_result.h"
#include "util/status/status_macros.h"
#include "util/utf8/unicode/unilib.h"
#include "util/utf8/normalize_utf8.h"

namespace translating::native_app::mergeddict {
namespace {

using ::translating::offline::service::Source;

// The post-processed translation, or empty when post-processing failed
// (already logged).
std::string PostprocessOrEmpty(i18n::languages::Language target, absl::string_view source,
                               absl::string_view translation, bool continues_sentence,
                               OfflineDecoderBase::MarkSpaces mark_spaces =
                                   OfflineDecoderBase::MarkSpaces::kTargetLanguage) {
  absl::StatusOr<std::string> out = OfflineDecoderBase::Postprocess(
      target, source, translation, mark_spaces, continues_sentence);
  // The empty string does not pass for a result in TranslateSentences:
  // CheckEverySentenceTranslated turns it into an error when the source sentence had something
  // visible in it.
  return out.ok() ? *std::move(out) : std::string();
}

// Whether sentence `i` continues the one before it, as TranslateSentences
// reads `continuing`.
bool Continues(const std::vector<bool>& continuing, size_t i) {
  // Sentences beyond the end of the vector count as fresh starts, so a caller that knows of no
  // continued sentences can pass an empty vector.
  return i < continuing.size() && continuing[i];
}

// Whether `text` holds a character that is neither white space nor an
// invisible control or format character (such as a zero-width space).
bool HasVisibleCharacter(absl::string_view text) {
  // The ICU iteration macro works on int32_t offsets, so the size is capped and bytes past
  // INT32_MAX are not looked at.
  const int32_t size = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  for (int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    if (c < 0) return true;  // malformed bytes are something too
    const int8_t type = u_charType(c);
    // White space and format characters need separate tests: a zero-width space is a format
    // character but does not have the white space property.
    if (!u_isUWhiteSpace(c) && type != U_CONTROL_CHAR && type != U_FORMAT_CHAR) return true;
  }
  return false;
}

// Every sentence with something in it must come back with a translation:
// an empty one means that its engine failed, and is never a success.
absl::Status CheckEverySentenceTranslated(absl::Span<const absl::string_view> sentences,
                                          absl::Span<const std::string> translations) {
  // The two spans run in parallel, so there must be at least as many translations as sentences.
  // The number in the message counts within this call, which for a laid-out text means within one
  // group, not within the whole text.
  for (size_t i = 0; i < sentences.size(); ++i) {
    if (translations[i].empty() && HasVisibleCharacter(sentences[i])) {
      return absl::InternalError(absl::StrCat("Sentence #", i, " got no translation."));
    }
  }
  return absl::OkStatus();
}

// TranslateSentences of one group of a laid-out text; a piece that
// continues a sentence is translated as the inside of one.
absl::Status TranslateLaidOutGroup(const MergedDictState& state, const DecoderWorkerOption& option,
                                   absl::Span<const LaidOutSentence> group,
                                   std::vector<std::string>* before,
                                   std::vector<std::string>* after,
                                   std::vector<ExecutionInfo>* infos) {
  // The two vectors stay in step: continuing[i] speaks of sentences[i]. The sentences are handed
  // on as views, so the group's text has to stay in place until TranslateSentences returns.
  std::vector<absl::string_view> sentences;
  std::vector<bool> continuing;
  sentences.reserve(group.size());
  continuing.reserve(group.size());
  for (const LaidOutSentence& sentence : group) {
    sentences.push_back(sentence.text);
    continuing.push_back(sentence.place == LaidOutSentence::Place::kContinuation);
  }
  return TranslateSentences(state, option, sentences, before, after, infos, continuing);
}

// Converts in place from simplified to traditional and needs state.c2c_converter to be set. The
// request forms call it on a group's post-processed translations as the last step, after the
// transliterations have taken what they need from the simplified text.
void ToTraditional(const MergedDictState& state, std::vector<std::string>* texts) {
  for (std::string& text : *texts) state.c2c_converter->ConvertString(&text, SC2TC);
}

// Phrase segments of types 12 and 13; n-gram segments of 14 and 15.
bool IsPhraseSegmentType(const GenericSegment* segment) {
  const uint32_t type = segment->header.segment;
  return type == kSegPhrasesLangA || type == kSegPhrasesLangB;
}
bool IsNgramSegmentType(const GenericSegment* segment) {
  const uint32_t type = segment->header.segment;
  return type == kSegNgramsLangA || type == kSegNgramsLangB;
}

// Reads one lexicon option of `count` words at *pos: target words up to a
// 0 after the first, then the categories the phrase is listed under.
void ReadLexiconOption(const MergedDictState& state, const uint32_t* stream, uint32_t* pos,
                       uint32_t w1, uint32_t count, bool traditional, Lexicon* lexicon) {
  // With the words 5, 7, 0, 9, 3 the phrase becomes the texts of 5 and 7 joined by a space, and it
  // is then entered twice, under the category names of 9 and of 3. An option without a 0 after its
  // first word has no categories and enters nothing. The loop reads all `count` words in either
  // case, so *pos ends at the first bit after the option.
  std::string phrase;
  bool separator = false;
  bool converted = false;
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t v = GetFieldIncr(stream, pos, w1);
    // A 0 in first place is read as a target word; only from the second word on does it end the
    // phrase. Further zeros among the categories are skipped.
    if (j > 0 && v == 0) {
      separator = true;
      continue;
    }
    if (separator) {
      // The phrase is complete once a category turns up, so it is converted here, and `converted`
      // keeps an option with several categories from running it through the converter again.
      if (traditional && !converted) {
        CHECK(state.c2c_converter.has_value()) << "mergeddictstate.c2c_converter";
        state.c2c_converter->ConvertString(&phrase, SC2TC);
        converted = true;
      }
      lexicon->emplace(StripPos(TargNumToUTF8(state, v)), phrase);
      continue;
    }
    if (!phrase.empty()) phrase += ' ';
    phrase += TargNumToUTF8(state, v);
  }
}

// Whether the merged dictionary holds `word` as a source word.
bool DictionaryKnowsSourceWord(const MergedDictState& state, absl::string_view word) {
  std::vector<std::string> internal_tokens;
  std::vector<uint32_t> internal_ids;
  // One token goes in, so the first id is the answer. Id 0 marks a word the dictionary does not
  // hold; DoTranslateWords relies on the same convention to find copied words.
  ConvertSourceToInternal(state, {std::string(word)}, &internal_tokens, &internal_ids);
  return internal_ids.front() != 0;
}

// The fewest code points `word` (letters, digits and their marks) can have
// once pre-processing and a tokenizer have normalised it: its letters and
// digits but modifier letters (such as the tatweel, which a normaliser may
// drop), the Hangul jamo of a syllable counted once (composition may make
// one syllable of three), and no mark (which composes with its letter).
size_t FewestCodePoints(absl::string_view word) {
  size_t letters = 0;
  size_t jamo = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
  const int32_t size = static_cast<int32_t>(std::min<size_t>(word.size(), INT32_MAX));
  for (int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(bytes, i, size, c);
    // Malformed bytes count for nothing, which can only lower the result, as fits a minimum.
    if (c < 0) continue;
    const int32_t category = U_GET_GC_MASK(c);
    if ((category & (U_GC_L_MASK | U_GC_N_MASK)) == 0 || (category & U_GC_LM_MASK) != 0) continue;
    const int32_t type = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
    // The syllable type property covers the conjoining jamo but not the compatibility jamo (U+3131
    // to U+318E) or the half-width ones (U+FFA0 to U+FFDC), so those two ranges are tested by code
    // point.
    const bool is_jamo = type == U_HST_LEADING_JAMO || type == U_HST_VOWEL_JAMO ||
                         type == U_HST_TRAILING_JAMO || (c >= 0x3131 && c <= 0x318E) ||
                         (c >= 0xFFA0 && c <= 0xFFDC);
    ++(is_jamo ? jamo : letters);
  }
  // Jamo are counted by threes and rounded up: none give 0, three give 1, four give 2. A word of
  // two other letters and four jamo thus counts as 2 + 2 = 4.
  return letters + (jamo + 2) / 3;
}

// `text` without its invisible marks, a mark between words read by whether
// the pair knows a word whole: a piece of its own in the neural source
// vocabulary, or a source word of the merged dictionary. Every path's text
// is read by this one question. A neural pair reads an unknown word by its
// pieces; the phrase-based path copies it whole. The neural model is not
// asked about a word longer than its longest piece: a text with marks
// between all its words asks about every word, pair of words and rest of a
// run, and each question runs the pair's whole pre-processing.
std::string WithoutInvisibleMarksFor(const MergedDictState& state, absl::string_view text) {
  // Filled at the first question that reaches the neural translator and kept for the rest of the
  // text, because finding the pair may itself ask the translator which pairs it supports.
  std::optional<std::pair<std::string, std::string>> languages;
  const UnknownWords unknown_words =
      state.offline_translator != nullptr || state.nmt_batch_decoder != nullptr
          ? UnknownWords::kReadByPieces
          : UnknownWords::kCopiedWhole;
  return WithoutInvisibleMarks(text, unknown_words, [&](absl::string_view word) {
    // Empty words and words over the byte limit are answered with "unknown" before any engine or
    // dictionary is asked, which bounds the cost of one question.
    if (word.empty() || word.size() > kMaxLookedUpWordBytes) return false;
    // A longest_source_piece of 0 turns the length test off, so the translator is then asked
    // whatever the word's length. A "no" from the translator is not final: the dictionary below is
    // still asked.
    if (state.offline_translator != nullptr &&
        (state.longest_source_piece == 0 || FewestCodePoints(word) <= state.longest_source_piece)) {
      if (!languages.has_value()) languages = OfflineTranslatorLanguages(state);
      if (state.offline_translator->KnowsSourceWord(languages->first, languages->second, word)) {
        return true;
      }
    }
    return DictionaryKnowsSourceWord(state, word);
  });
}

}  // namespace

// ---- Request and batch forms ----

absl::Status DoTranslate(const MergedDictState& mergeddictstate, absl::string_view src_lang_code,
                         absl::string_view trg_lang_code, absl::string_view text,
                         bool split_into_sentences, std::string* src_transliteration,
                         std::string* translation, std::string* trg_transliteration,
                         ExecutionInfo* execution_info, Lexicon* lexicon) {
  // The translation is the one output that must be given; the others may be null and are then
  // skipped. Outputs that are given are cleared before the first early return below, so an early
  // OK leaves no text from a previous call in them. The execution info is the exception: it is set
  // only when sentences were translated.
  if (translation == nullptr) return absl::InvalidArgumentError("no translation to fill");
  // From here on `text` is a view of `unmarked`, which therefore has to live, unchanged, until the
  // method returns.
  const std::string unmarked = WithoutInvisibleMarksFor(mergeddictstate, text);
  text = unmarked;
  translation->clear();
  if (src_transliteration != nullptr) src_transliteration->clear();
  if (trg_transliteration != nullptr) trg_transliteration->clear();
  if (lexicon != nullptr) lexicon->clear();
  if (!IsValidDictionary(mergeddictstate)) {
    *translation = std::string(text);
    return absl::OkStatus();
  }
  // Empty text and malformed UTF-8 end in OK with the empty outputs prepared above, not in an
  // error.
  if (text.empty() || !UniLib::IsStructurallyValid(text)) return absl::OkStatus();

  std::string converted;
  // Two forms of the text are kept. `working` is the simplified form that is translated and looked
  // up by GetLexicon. `text` keeps the script it came in and goes to helpers that do their own
  // conversion: the source transliteration and the offline dictionary lookup. `converted` backs
  // the view and must outlive it.
  absl::string_view working = text;
  if (parlux::IsChinese(src_lang_code)) {
    CHECK(mergeddictstate.c2c_converter) << "mergeddictstate.c2c_converter";
    converted = std::string(text);
    mergeddictstate.c2c_converter->ConvertString(&converted, TC2SC);
    working = converted;
  }
  // What the execution info and the target transliteration need of the
  // sentences, gathered a group at a time: the first sentence's source, and
  // the translations joined by single spaces for a romanizer, or the
  // transliterations of the phrases.
  const bool traditional = parlux::IsChineseTraditional(trg_lang_code);
  // At most one of the two ways of transliterating the target is taken. A model, where there is
  // one, romanizes the finished sentences in one go after the layout is done; without one, the
  // phrases are transliterated a group at a time.
  const bool romanized =
      trg_transliteration != nullptr && mergeddictstate.trg_translit_model != nullptr;
  const bool phrase_transliterated = trg_transliteration != nullptr && !romanized;
  std::string romanizer_input;
  size_t translated = 0;
  Source first_source = Source::SOURCE_DEFAULT;
  std::vector<std::string> before;
  std::vector<ExecutionInfo> infos;
  std::vector<std::string> answers;
  size_t count = 0;
  // The callback can run several times. `before` and `infos` are reused because TranslateSentences
  // clears them on entry, while `translated`, `romanizer_input` and the phrase transliteration add
  // up across the groups. An error from a group leaves the method before *translation is filled.
  RETURN_IF_ERROR(TranslateLaidOut(
      {working}, split_into_sentences, mergeddictstate.src_language,
      [&](absl::Span<const LaidOutSentence> group,
          std::vector<std::string>* after) -> absl::Status {
        RETURN_IF_ERROR(TranslateLaidOutGroup(mergeddictstate, DecoderWorkerOption(nullptr, 1),
                                              group, &before, after, &infos));
        // `translated` is still 0 only until a group has returned sentences, so this keeps the
        // source of the text's first sentence and not that of a later group's first.
        if (translated == 0 && !infos.empty()) first_source = infos[0].source();
        for (const std::string& sentence : *after) {
          if (romanized) absl::StrAppend(&romanizer_input, translated > 0 ? " " : "", sentence);
          ++translated;
        }
        if (phrase_transliterated) {
          TransliterateWithPhrases(mergeddictstate, text, before, trg_transliteration);
        }
        // This has to come last in the callback: the romanizer input above is gathered from
        // `after` while it is still in simplified characters.
        if (traditional) ToTraditional(mergeddictstate, after);
        return absl::OkStatus();
      },
      &answers, &count));
  // A text in which the layout finds no sentence is no error; the translation stays empty.
  if (count == 0) return absl::OkStatus();
  if (count > 1) VLOG(1) << "The original query is split into " << count << " sentences.";

  if (execution_info != nullptr) {
    // A single source is reported only when both the layout's count and the number of translations
    // are 1. Otherwise the info says "multiple sentences", even if the same engine answered them
    // all.
    execution_info->set_source(count == 1 && translated == 1 ? first_source
                                                             : Source::SOURCE_MULTIPLE_SENTENCES);
  }
  if (src_transliteration != nullptr && mergeddictstate.src_translit_model != nullptr) {
    *src_transliteration = PreprocessAndTransliterateWithTranslitModel(
        mergeddictstate, text, mergeddictstate.src_language, mergeddictstate.src_lang_code,
        *mergeddictstate.src_translit_model);
  }
  if (romanized) {
    *trg_transliteration = PreprocessAndTransliterateWithTranslitModel(
        mergeddictstate, romanizer_input, mergeddictstate.trg_language,
        mergeddictstate.trg_lang_code, *mergeddictstate.trg_translit_model);
  }
  *translation = std::move(answers[0]);
  // The lexicon is meant for single words, and the test is for the ASCII space alone. A text in a
  // script written without spaces therefore passes whatever its length, and is then looked up as
  // one entry.
  if (lexicon != nullptr && text.find(' ') == absl::string_view::npos) {
    if (mergeddictstate.offline_dictionary != nullptr) {
      *lexicon = GetLexiconFromOfflineDictionary(text, mergeddictstate);
    } else {
      // GetLexicon looks the text up without converting it from traditional characters, so it is
      // given `working` and not `text`.
      GetLexicon(mergeddictstate, working, trg_lang_code, lexicon);
    }
  }
  return absl::OkStatus();
}

// The batch form: outputs[i] belongs to inputs[i]. It gives no transliterations, lexicon or
// execution info, and takes the decoder option from the caller, so sentences can be spread over a
// thread pool. A null `outputs` ends the program, while an empty batch returns OK.
absl::Status DoTranslate(const MergedDictState& mergeddictstate, const DecoderWorkerOption& option,
                         absl::string_view src_lang_code, absl::string_view trg_lang_code,
                         bool split_into_sentences, const std::vector<absl::string_view>& inputs,
                         std::vector<std::string>* outputs) {
  CHECK(outputs != nullptr) << "outputs";
  outputs->clear();
  if (inputs.empty()) return absl::OkStatus();
  std::vector<std::string> unmarked;
  unmarked.reserve(inputs.size());
  for (absl::string_view input : inputs) {
    unmarked.push_back(WithoutInvisibleMarksFor(mergeddictstate, input));
  }
  if (parlux::IsChinese(src_lang_code)) {
    CHECK(mergeddictstate.c2c_converter) << "merged_dict_state.c2c_converter";
    for (std::string& text : unmarked) mergeddictstate.c2c_converter->ConvertString(&text, TC2SC);
  }
  // The views are taken after the conversion on purpose. ConvertString rewrites the strings, and
  // views made earlier could point at bytes that have moved or at a length that no longer fits.
  const std::vector<absl::string_view> texts(unmarked.begin(), unmarked.end());
  const bool traditional = parlux::IsChineseTraditional(trg_lang_code);
  std::vector<std::string> before;
  std::vector<ExecutionInfo> infos;
  const absl::Status status = TranslateLaidOut(
      texts, split_into_sentences, mergeddictstate.src_language,
      [&](absl::Span<const LaidOutSentence> group,
          std::vector<std::string>* after) -> absl::Status {
        RETURN_IF_ERROR(
            TranslateLaidOutGroup(mergeddictstate, option, group, &before, after, &infos));
        if (traditional) ToTraditional(mergeddictstate, after);
        return absl::OkStatus();
      },
      outputs);
  // Groups done before the failure may already have written their answers, so the outputs are
  // emptied: the caller gets the whole batch or nothing.
  if (!status.ok()) {
    outputs->clear();
    return status;
  }
  CHECK(outputs->size() == inputs.size()) << "outputs->size() == inputs.size()";
  return absl::OkStatus();
}

// Decides for each sentence which engine translates it and gathers the indices by engine, so an
// engine gets its sentences in one call. With a neural engine present the order of choice is the
// timestamp query, a canned answer, the phrase-based fallback, then the neural engine. Results,
// execution infos and `continuing` are addressed by the sentence's position in `sentences`. The
// first engine error ends the call, and results written by then stay in the vectors.
absl::Status TranslateSentences(const MergedDictState& merged_dict_state,
                                const DecoderWorkerOption& option,
                                const std::vector<absl::string_view>& sentences,
                                std::vector<std::string>* translations_before_postprocess,
                                std::vector<std::string>* translations_after_postprocess,
                                std::vector<ExecutionInfo>* execution_infos,
                                const std::vector<bool>& continuing) {
  CHECK(translations_before_postprocess != nullptr) << "translations_before_postprocess";
  CHECK(translations_after_postprocess != nullptr) << "translations_after_postprocess";
  CHECK(execution_infos != nullptr) << "execution_infos";
  translations_before_postprocess->clear();
  translations_after_postprocess->clear();
  execution_infos->clear();
  if (sentences.empty()) return absl::OkStatus();
  const size_t n = sentences.size();
  // The vectors get their full size here because the engines write by index, and several phrase
  // decoders may do so from different threads. Nothing may resize them until the engines are done.
  translations_before_postprocess->resize(n);
  translations_after_postprocess->resize(n);
  execution_infos->resize(n);
  const MergedDictState& state = merged_dict_state;
  std::vector<int> pb_indices;

  const bool has_nmt = state.nmt_batch_decoder != nullptr || state.offline_translator != nullptr;
  if (!has_nmt) {
    // Without a neural engine the phrase-based one must be there, since sentences that have no
    // canned answer have nowhere else to go.
    CHECK(state.is_pbmt_supported) << "merged_dict_state.is_pbmt_supported";
    VLOG(1) << "The current system does not have NMT.";
    for (size_t i = 0; i < n; ++i) {
      VLOG(1) << "Sentence #" << i << ": " << sentences[i];
      if (TranslateOneSentenceSTT(state, sentences[i], &(*translations_before_postprocess)[i],
                                  &(*translations_after_postprocess)[i],
                                  Continues(continuing, i))) {
        (*execution_infos)[i].set_source(Source::SOURCE_STT);
        continue;
      }
      VLOG(1) << "To be translated by PBMT.";
      pb_indices.push_back(static_cast<int>(i));
    }
    // The phrase-based engine counts as primary where it is the only one; the path with a neural
    // engine below records the same engine as a fallback.
    for (int i : pb_indices) (*execution_infos)[i].set_source(Source::SOURCE_PBMT_PRIMARY);
    RETURN_IF_ERROR(TranslateSentencesPB(state, option, sentences, pb_indices,
                                         translations_before_postprocess,
                                         translations_after_postprocess, continuing));
    return CheckEverySentenceTranslated(sentences, *translations_after_postprocess);
  }

  const bool pb_usable = state.is_pbmt_supported;

  VLOG(1) << "The current system has NMT.";
  std::vector<int> nmt_indices;
  for (size_t i = 0; i < n; ++i) {
    const absl::string_view sentence = sentences[i];
    VLOG(1) << "Sentence #" << i << ": " << sentence;
    if (sentence == kTimestampQuery) {
      // No value means that no timestamp source exists and the query goes on to an engine. A
      // value, even an empty one, counts as an answer and keeps the query from being translated.
      std::optional<std::string> stamp;
      if (state.nmt_batch_decoder != nullptr) {
        stamp = GetNmtDictTimestamp(state);
      } else if (state.offline_dictionary != nullptr) {
        absl::StatusOr<std::string> date = state.offline_dictionary->GetBuildDate();
        if (date.ok()) {
          stamp = *std::move(date);
        } else {
          LOG(ERROR) << date.status();
          // Stores an empty string, not "no value": a failed build date is logged and the query is
          // still taken as answered. The final check then judges the empty answer like that of any
          // other sentence.
          stamp.emplace();
        }
      }
      // A query answered here leaves its execution info at the default, as no engine was involved.
      if (stamp.has_value()) {
        (*translations_before_postprocess)[i] = *stamp;
        (*translations_after_postprocess)[i] = *stamp;
        VLOG(1) << "Time stamp: " << sentence << " -> " << *stamp;
        continue;
      }
      // Without a usable phrase engine the query falls through and is treated as an ordinary
      // sentence.
      if (pb_usable) {
        VLOG(1) << "Time stamp (fallback to PB).";
        pb_indices.push_back(static_cast<int>(i));
        continue;
      }
    }
    // Canned answers are tried before the fallback rules, so a sentence that would match both gets
    // the canned answer.
    if (TranslateOneSentenceSTT(state, sentence, &(*translations_before_postprocess)[i],
                                &(*translations_after_postprocess)[i],
                                Continues(continuing, i))) {
      (*execution_infos)[i].set_source(Source::SOURCE_STT);
      continue;
    }
    if (pb_usable && state.fallback_to_pb != nullptr && state.fallback_to_pb->Match(sentence)) {
      VLOG(1) << "To fallback to PB.";
      pb_indices.push_back(static_cast<int>(i));
      continue;
    }
    VLOG(1) << "To be translated by NMT.";
    nmt_indices.push_back(static_cast<int>(i));
  }
  if (!pb_indices.empty()) {
    RETURN_IF_ERROR(TranslateSentencesPB(state, option, sentences, pb_indices,
                                         translations_before_postprocess,
                                         translations_after_postprocess, continuing));
    // Sources are set once the engine has succeeded. The neural indices are disjoint from these,
    // so neither loop overwrites the other's entries.
    for (int i : pb_indices) (*execution_infos)[i].set_source(Source::SOURCE_PBMT_FALLBACK);
  }
  // When both neural engines are present the batch decoder takes the sentences, and the offline
  // translator is used only in its absence. The timestamp query above prefers the batch decoder in
  // the same way.
  if (!nmt_indices.empty() && state.nmt_batch_decoder != nullptr) {
    RETURN_IF_ERROR(TranslateSentencesVNMTV1(state, option.thread_pool(), sentences, nmt_indices,
                                             translations_before_postprocess,
                                             translations_after_postprocess, continuing));
    for (int i : nmt_indices) (*execution_infos)[i].set_source(Source::SOURCE_JORRA);
  } else if (!nmt_indices.empty()) {
    CHECK(state.offline_translator != nullptr) << "merged_dict_state.offline_translator";
    RETURN_IF_ERROR(TranslateSentencesVNMTV2(state, sentences, nmt_indices,
                                             translations_before_postprocess,
                                             translations_after_postprocess, continuing));
    for (int i : nmt_indices) (*execution_infos)[i].set_source(Source::SOURCE_SARVIK);
  }
  return CheckEverySentenceTranslated(sentences, *translations_after_postprocess);
}

// Looks for a ready-made answer in up to three places: the rapid response rules, then the offline
// dictionary, then the merged dictionary through GetSTT. True means that an answer was found, not
// that it is usable: the post-processed text is empty when post-processing failed. The lookups use
// the normalised key, while post-processing is given the sentence as it came.
bool TranslateOneSentenceSTT(const MergedDictState& mergeddictstate, absl::string_view sentence,
                             std::string* translation_before_postprocess,
                             std::string* translation_after_postprocess,
                             bool continues_sentence) {
  CHECK(translation_before_postprocess != nullptr) << "translation_before_postprocess";
  CHECK(translation_after_postprocess != nullptr) << "translation_after_postprocess";
  const MergedDictState& state = mergeddictstate;
  std::string& before = *translation_before_postprocess;
  const std::string key = NormalizeUTF8::NormalizeForMatch(sentence);
  if (state.stt_rapid_response != nullptr &&
      state.stt_rapid_response->ApplyRules(
          PreprocessWithC2C(key, state.src_lang_code, state.c2c_converter), &before)) {
    VLOG(1) << "STT rapid response before postprocess: " << sentence << " -> " << before;
    *translation_after_postprocess =
        PostprocessOrEmpty(state.trg_language, sentence, before, continues_sentence);
    return true;
  }
  if (state.offline_dictionary != nullptr) {
    absl::StatusOr<translating::offline::dictionary::Dictionary::LookupResult> result =
        state.offline_dictionary->Lookup(PreprocessWithC2C(
            key, state.offline_dictionary->GetSourceLanguage(), state.c2c_converter));
    // A failed lookup is logged and treated like a missing answer, so the sentence goes on to an
    // engine instead of failing the whole call.
    if (!result.ok()) {
      LOG(ERROR) << result.status();
      return false;
    }
    const auto it = result->find("human_quality");
    // Once an offline dictionary is present its word is final: a miss returns here, and GetSTT
    // below is not asked.
    if (it == result->end() || it->second.empty()) return false;
    before = it->second.front();
    VLOG(1) << "STT (from Dictionary) before postprocess: " << sentence << " -> " << before;
    *translation_after_postprocess =
        PostprocessOrEmpty(state.trg_language, sentence, before, continues_sentence);
    return true;
  }
  if (GetSTT(state, key, &before)) {
    VLOG(1) << "STT before postprocess: " << sentence << " -> " << before;
    *translation_after_postprocess =
        PostprocessOrEmpty(state.trg_language, sentence, before, continues_sentence);
    return true;
  }
  return false;
}

// ---- Sentence paths ----

absl::Status TranslateOneSentencePB(const MergedDictState& mergeddictstate,
                                    const ParluxDecoder& decoder, absl::string_view sentence,
                                    std::string* output) {
  CHECK(output != nullptr) << "output";
  const MergedDictState& state = mergeddictstate;
  const std::string dlc = parlux::GetDLCNameForParluxLang(state.src_lang_code);
  // Which language test applies depends on the version of the decoder options. When it holds, the
  // sentence is first split so that single characters stand as words.
  const bool per_character = state.decoder_options_version == 257
                                 ? parlux::IsUnsegmentedNoSegmenterLanguageCode(dlc)
                                 : parlux::IsUnsegmentedLanguageCode(dlc);
  std::string split;
  if (per_character) {
    // `sentence` becomes a view of `split`, which is why `split` is declared outside this block.
    split = MakePhraseCharPerWord(sentence);
    sentence = split;
  }
  ASSIGN_OR_RETURN(const std::vector<OfflineDecoderBase::Word> words,
                   OfflineDecoderBase::PreprocessWords(state.extended_preprocessor.get(),
                                                       decoder.GetOptions().src_lang,
                                                       decoder.GetModeOptions().preproc_todo,
                                                       sentence));
  VLOG(1) << "PBMT preproc: "
          << absl::StrJoin(words, " ", [](std::string* out, const OfflineDecoderBase::Word& word) {
               absl::StrAppend(out, word.surface);
             });
  // *output is assigned only on success, so a failed sentence leaves the caller's string as it
  // was.
  ASSIGN_OR_RETURN(*output, DoTranslateWords(state, decoder, words));
  return absl::OkStatus();
}

// Runs the chosen sentences one after another on a single decoder. `outputs` must already reach
// the highest index, because entries are replaced and not appended. It stops at the first error,
// with the sentences before it already written.
absl::Status TranslateSentencesPB(const MergedDictState& mergeddictstate,
                                  const ParluxDecoder& decoder,
                                  const std::vector<absl::string_view>& sentences,
                                  const std::vector<int>& indices,
                                  std::vector<std::string>* outputs) {
  for (int i : indices) {
    VLOG(1) << "Sentence #" << i << ": " << sentences.at(i);
    RETURN_IF_ERROR(
        TranslateOneSentencePB(mergeddictstate, decoder, sentences.at(i), &outputs->at(i)));
    VLOG(1) << "PBMT trans: " << (*outputs)[i];
  }
  return absl::OkStatus();
}

absl::Status TranslateSentencesPBOneDecoder(const MergedDictState& mergeddictstate,
                                            const std::vector<absl::string_view>& sentences,
                                            const std::vector<int>& indices,
                                            std::vector<std::string>* outputs) {
  return TranslateSentencesPB(mergeddictstate, *mergeddictstate.pbmt_decoders[0], sentences,
                              indices, outputs);
}

// Cuts `count` sentences into one half-open run [begin, end) per decoder, the first runs taking
// one extra while the remainder lasts. Ten sentences on four decoders give batch 2 and extra 2,
// hence [0,3), [3,6), [6,8), [8,10). At least two decoders and at least as many sentences as
// decoders are required, so no run is empty.
std::vector<std::pair<size_t, size_t>> PBMTDecoderRuns(size_t count, int num_decoders) {
  CHECK(num_decoders > 1) << "num_pbmt_decoders > 1";
  const size_t n = static_cast<size_t>(num_decoders);
  const size_t batch = count / n;
  CHECK(batch >= 1) << "batch_size >= 1";
  const size_t extra = count - batch * n;
  std::vector<std::pair<size_t, size_t>> runs;
  size_t begin = 0;
  for (size_t k = 0; k < n; ++k) {
    const size_t end = begin + batch + (k < extra ? 1 : 0);
    if (k + 1 < n) {
      CHECK(end < count) << "end_idx < indices.size()";
    } else {
      CHECK(end == count) << "end_idx == indices.size()";
    }
    runs.emplace_back(begin, end);
    begin = end;
  }
  return runs;
}

// Gives decoder k the k-th run of indices as one task on the thread pool, so no decoder is shared
// between tasks. The indices must be distinct: tasks write to different elements of `outputs`, and
// that is what lets them do without a lock.
absl::Status TranslateSentencesPBMultDecoders(const MergedDictState& mergeddictstate,
                                              const DecoderWorkerOption& option,
                                              const std::vector<absl::string_view>& sentences,
                                              absl::Span<const int> indices,
                                              std::vector<std::string>* outputs) {
  const int n = option.GetNumPBMTDecoders(static_cast<int>(indices.size()));
  const std::vector<std::pair<size_t, size_t>> runs = PBMTDecoderRuns(indices.size(), n);
  std::vector<absl::Status> statuses(n);  // one per decoder: no lock
  absl::BlockingCounter pending(n);
  for (int k = 0; k < n; ++k) {
    std::vector<int> slice(indices.begin() + runs[k].first, indices.begin() + runs[k].second);
    // The task holds references to locals of this method and the raw `outputs` pointer. They stay
    // valid because Wait() below keeps the method from returning until the tasks have counted
    // down.
    option.thread_pool()->Schedule([&mergeddictstate, &sentences, &pending, &statuses, outputs,
                                    k, slice = std::move(slice)]() {
      VLOG(2) << "PBMT decoder #" << k << " takes " << slice.size() << " sentences from #"
              << slice.front() << ".";
      statuses[k] = TranslateSentencesPB(mergeddictstate, *mergeddictstate.pbmt_decoders[k],
                                         sentences, slice, outputs);
      // Must be the last thing the task does: once the counter reaches zero, the method may return
      // and take `statuses` and the counter with it.
      pending.DecrementCount();
    });
  }
  pending.Wait();
  // All decoders have finished by now, whatever their result. The error returned is that of the
  // lowest-numbered failing decoder, not of the one that failed first in time.
  for (const absl::Status& status : statuses) {
    RETURN_IF_ERROR(status);
  }
  return absl::OkStatus();
}

// Fills both vectors for the given indices: the decoders write the raw translations, on the pool
// if the option grants more than one decoder for this many sentences, and post-processing then
// follows on the calling thread. A decoder error returns before any post-processing.
absl::Status TranslateSentencesPB(const MergedDictState& mergeddictstate,
                                  const DecoderWorkerOption& option,
                                  const std::vector<absl::string_view>& sentences,
                                  const std::vector<int>& indices,
                                  std::vector<std::string>* translations_before_postprocess,
                                  std::vector<std::string>* translations_after_postprocess,
                                  const std::vector<bool>& continuing) {
  CHECK(translations_before_postprocess != nullptr) << "translations_before_postprocess";
  CHECK(translations_after_postprocess != nullptr) << "translations_after_postprocess";
  // Must come before the decoders are touched, since TranslateSentences also calls this with no
  // indices, when every sentence had a canned answer.
  if (indices.empty()) return absl::OkStatus();
  RETURN_IF_ERROR(option.GetNumPBMTDecoders(static_cast<int>(indices.size())) == 1
                      ? TranslateSentencesPB(mergeddictstate, *mergeddictstate.pbmt_decoders[0],
                                             sentences, indices, translations_before_postprocess)
                      : TranslateSentencesPBMultDecoders(mergeddictstate, option, sentences,
                                                         indices, translations_before_postprocess));
  // The phrase path sets a mark's spaces as the source has them.
  for (int i : indices) {
    translations_after_postprocess->at(i) =
        PostprocessOrEmpty(mergeddictstate.trg_language, sentences[i],
                           (*translations_before_postprocess)[i], Continues(continuing, i),
                           OfflineDecoderBase::MarkSpaces::kTranslation);
  }
  return absl::OkStatus();
}

namespace {

// A table for the logs: the target tokens on the first line, then a line per source token with its
// alignment values. Source tokens beyond the last alignment row are listed without values.
std::string DecodeOutListing(const std::vector<std::string>& source_tokens,
                             const parlux::DecodeOut& out) {
  std::string text = absl::StrJoin(out.tokens, "\t");
  for (size_t s = 0; s < source_tokens.size(); ++s) {
    absl::StrAppend(&text, "\n", source_tokens[s]);
    if (s < out.align_prob.size()) absl::StrAppend(&text, "\t", absl::StrJoin(out.align_prob[s], "\t"));
  }
  return text;
}

}  // namespace

// Translates with the batch decoder: pre-processes the chosen sentences, decodes them together,
// then handles the outputs one by one. In this method k counts the chosen sentences and i =
// indices[k] is the place in the caller's vectors, so `inputs` and `outs` go by k, and the
// sentences and translations by i. One sentence that fails to pre-process fails the call before
// anything is decoded.
absl::Status TranslateSentencesVNMTV1(const MergedDictState& mergeddictstate, ThreadPool* pool,
                                      absl::Span<const absl::string_view> sentences,
                                      absl::Span<const int> indices,
                                      std::vector<std::string>* translations_before_postprocess,
                                      std::vector<std::string>* translations_after_postprocess,
                                      const std::vector<bool>& continuing) {
  CHECK(translations_before_postprocess != nullptr) << "translations_before_postprocess";
  CHECK(translations_after_postprocess != nullptr) << "translations_after_postprocess";
  if (indices.empty()) return absl::OkStatus();
  const MergedDictState& state = mergeddictstate;
  const auto language =
      static_cast<i18n::languages::Language>(state.nmt_decoder_options.src_lang());
  std::vector<std::string> inputs;
  for (int i : indices) {
    ASSIGN_OR_RETURN(std::string input,
                     OfflineDecoderBase::Preprocess(state.extended_preprocessor.get(), language,
                                                    state.nmt_decoder_options.preproc_todo(),
                                                    sentences.at(i)));
    inputs.push_back(std::move(input));
  }
  std::vector<std::unique_ptr<parlux::DecodeOut>> outs;
  state.nmt_batch_decoder->Decode(inputs, pool, &outs);
  CHECK(outs.size() == inputs.size()) << "decode_outs.size() == processed_inputs.size()";
  for (size_t k = 0; k < inputs.size(); ++k) {
    const int i = indices[k];
    VLOG(1) << "Sentence #" << i << ": " << sentences[i];
    VLOG(1) << "NMT preproc: " << inputs[k];
    const std::vector<std::string> source_tokens =
        absl::StrSplit(inputs[k], ' ', absl::SkipEmpty());
    std::vector<std::string> merged_source;
    parlux::DecodeOut merged;
    // The decoder works on word pieces. Source and target pieces are put back together into words
    // along with their alignment, so that the rapid response rules below see whole words.
    RETURN_IF_ERROR(OfflineDecoderBase::UndoWPMSegmentWithAlign(source_tokens, *outs[k],
                                                                &merged_source, &merged));
    VLOG(1) << "NMT decoder output: \n" << DecodeOutListing(merged_source, merged);
    if (state.nmt_rapid_response != nullptr &&
        state.nmt_rapid_response->ApplyRules(merged_source, &merged)) {
      VLOG(1) << "NMT rapid response applied: \n" << DecodeOutListing(merged_source, merged);
    }
    std::string& before = translations_before_postprocess->at(i);
    before = absl::StrJoin(merged.tokens, " ");
    // An empty output is replaced by the pre-processed source with its word pieces joined again.
    // It then goes through post-processing like a decoded translation.
    if (before.empty()) {
      VLOG(1) << "NMT output is empty. Copy the source.";
      before = OfflineDecoderBase::UndoWPMSegment(inputs[k]);
    }
    VLOG(1) << "NMT trans before postprocess: " << before;
    translations_after_postprocess->at(i) =
        PostprocessOrEmpty(state.trg_language, sentences[i], before, Continues(continuing, i));
    VLOG(1) << "NMT trans after postprocess: " << (*translations_after_postprocess)[i];
  }
  return absl::OkStatus();
}

// Gives the codes to use with the offline translator. "zh-Hant" is kept where the translator
// supports the pair as it stands; otherwise it becomes "zh", on both sides at once. So "zh-Hant"
// to "en" turns into "zh" to "en" if the former is not supported. The resulting pair is not
// checked again.
std::pair<std::string, std::string> OfflineTranslatorLanguages(
    const MergedDictState& mergeddictstate) {
  std::string source = nlp::nmt::data::NormalizeLanguageCode(mergeddictstate.src_lang_code);
  std::string target = nlp::nmt::data::NormalizeLanguageCode(mergeddictstate.trg_lang_code);
  if ((source == "zh-Hant" || target == "zh-Hant") &&
      !mergeddictstate.offline_translator->IsLanguagePairSupported(source, target)) {
    if (source == "zh-Hant") source = "zh";
    if (target == "zh-Hant") target = "zh";
  }
  return {source, target};
}

// Translates with the offline translator, which is handed the sentences as they are and returns
// finished text. Unlike the other engine paths, this one runs neither the pre-processing nor the
// post-processing steps itself.
absl::Status TranslateSentencesVNMTV2(const MergedDictState& mergeddictstate,
                                      absl::Span<const absl::string_view> sentences,
                                      absl::Span<const int> indices,
                                      std::vector<std::string>* translations_before_postprocess,
                                      std::vector<std::string>* translations_after_postprocess,
                                      const std::vector<bool>& continuing) {
  CHECK(translations_before_postprocess != nullptr) << "translations_before_postprocess";
  CHECK(translations_after_postprocess != nullptr) << "translations_after_postprocess";
  if (indices.empty()) return absl::OkStatus();
  const MergedDictState& state = mergeddictstate;
  std::vector<absl::string_view> selected;
  std::vector<bool> selected_continuing;
  selected.reserve(indices.size());
  selected_continuing.reserve(indices.size());
  for (int i : indices) {
    selected.push_back(sentences.at(i));
    // The flags are gathered anew because the translator sees only the chosen sentences. With
    // indices 1 and 3, its flags 0 and 1 must be those of sentences 1 and 3.
    selected_continuing.push_back(Continues(continuing, i));
  }
  const auto [source, target] = OfflineTranslatorLanguages(state);
  ASSIGN_OR_RETURN(const std::vector<translating::offline::translator::base::TranslationResult>
                       results,
                   state.offline_translator->Translate(source, target, selected,
                                                       selected_continuing));
  // Results are matched to sentences by position alone, so a differing count would give sentences
  // each other's translations or read past the end.
  if (results.size() != indices.size()) {
    return absl::InternalError(absl::StrCat("The offline translator returned ", results.size(),
                                            " results for ", indices.size(), " sentences."));
  }
  const size_t count = indices.size();
  for (size_t k = 0; k < count; ++k) {
    const int i = indices[k];
    const auto& result = results[k];
    std::string& before = translations_before_postprocess->at(i);
    std::string& after = translations_after_postprocess->at(i);
    for (const auto& instance : result.instances) {
      // The "before" text is the instances' translations joined by spaces. It relies on the entry
      // being empty at the start, as TranslateSentences leaves it.
      if (!before.empty()) before += ' ';
      before += instance.translation;
    }
    after = result.full_translation;
    if (after.empty()) {
      // Words the model does not know (an unknown piece whose attention
      // points nowhere) pass through, as with the legacy decoder.
      VLOG(1) << "NMT output is empty. Copy the source.";
      // Both texts are set to the sentence as it came, so the copy is not empty and the final
      // check for missing translations lets it through.
      before = after = std::string(sentences[i]);
    }
  }
  if (VLOG_IS_ON(1)) {
    for (size_t k = 0; k < count; ++k) {
      VLOG(1) << "Sentence #" << indices[k] << ": " << sentences[indices[k]];
      VLOG(1) << results[k].DebugString();
    }
  }
  return absl::OkStatus();
}

// ---- Phrase decoding ----

namespace {

// `words` with each word a sign is written against ("-house", "#house")
// parted from it where the dictionary knows the word and not the two
// together (prepostprocessor::SignPartings), each part written against the
// one before. A word is parted as it was written ("\u3002dog", not ".dog")
// where that spells its surface alike, and its parts are looked up by
// their surfaces.
std::vector<OfflineDecoderBase::Word> WordsWithSignsParted(
    const MergedDictState& state, absl::Span<const OfflineDecoderBase::Word> words) {
  namespace prepostprocessor = translating::offline::prepostprocessor;
  const auto knows = [&state](absl::string_view word) {
    return DictionaryKnowsSourceWord(state, word);
  };
  std::vector<OfflineDecoderBase::Word> out;
  out.reserve(words.size());
  for (const OfflineDecoderBase::Word& word : words) {
    const std::string& surface = word.surface;
    // (surface, written) offsets where the two meet; without them the
    // surface is parted and written as it is.
    std::vector<std::pair<size_t, size_t>> at =
        OfflineDecoderBase::SpelledAlike(surface, word.written);
    const std::string& text = at.empty() ? surface : word.written;
    if (at.empty()) at = {{0, 0}, {surface.size(), surface.size()}};
    const auto surface_at = [&at](size_t offset) -> std::optional<size_t> {
      // Finds the first pair whose written offset is not below the one asked for, and accepts it
      // only on an exact match; the pairs must be sorted by written offset. With the pairs (0,0),
      // (1,3) and (4,6), written offset 3 gives surface offset 1, while 1 gives nothing because it
      // lies inside a stretch that the two spell differently.
      const auto found = std::lower_bound(
          at.begin(), at.end(), offset,
          [](const std::pair<size_t, size_t>& a, size_t b) { return a.second < b; });
      if (found == at.end() || found->second != offset) return std::nullopt;
      return found->first;
    };
    std::vector<size_t> cuts;
    // A cheap test that spares plain ASCII words without punctuation the dictionary lookup and the
    // parting. Bytes from 0x80 up are let through, since they may belong to a sign outside ASCII.
    const bool may_hold_sign = std::any_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x80 || absl::ascii_ispunct(c);
    });
    if (may_hold_sign && !knows(surface)) {
      const std::vector<prepostprocessor::ReadPiece> whole = {{0, text.size(), false}};
      cuts = prepostprocessor::SignPartings(text, whole, [&](absl::string_view part) {
        // Works out the offset by subtracting pointers, so the part given to this callback has to
        // be a view into `text` itself and not a copy.
        const size_t from = static_cast<size_t>(part.data() - text.data());
        const std::optional<size_t> begin = surface_at(from);
        const std::optional<size_t> end = surface_at(from + part.size());
        // A part counts as known only if both its ends have a place in the surface and the surface
        // between them is a source word. The written form itself is not looked up.
        const bool known = begin.has_value() && end.has_value() &&
                           knows(absl::string_view(surface).substr(*begin, *end - *begin));
        return std::vector<prepostprocessor::ReadPiece>{{0, part.size(), known}};
      });
      // A cut inside a run of the surface has no place in it.
      cuts.erase(std::remove_if(cuts.begin(), cuts.end(),
                                [&](size_t cut) { return !surface_at(cut).has_value(); }),
                 cuts.end());
    }
    size_t from = 0;
    // One more round than there are cuts, since the last part runs to the end of the word. A word
    // without cuts comes out as a single part. "#house" cut at 1 gives "#" with the word's own
    // separator and "house" with an empty one, which marks it as written against the sign.
    for (size_t k = 0; k <= cuts.size(); ++k) {
      const size_t to = k < cuts.size() ? cuts[k] : text.size();
      // Each offset used here needs its pair: cuts without one were removed above, and both ends
      // of the word are taken to have theirs.
      const size_t surface_from = *surface_at(from);
      OfflineDecoderBase::Word& part = out.emplace_back();
      part.surface = surface.substr(surface_from, *surface_at(to) - surface_from);
      part.written = text.substr(from, to - from);
      part.separator = k == 0 ? word.separator : "";
      from = to;
    }
  }
  return out;
}

}  // namespace

// Prepares what the phrase decoder takes in, without decoding. `words` holds views into
// *internal_tokens, so the caller must neither change nor drop those strings while it uses
// `words`.
void BuildPhraseDecoderInput(const MergedDictState& mergeddictstate,
                             absl::Span<const std::string> tokens,
                             std::vector<std::string>* internal_tokens,
                             std::vector<std::pair<int, absl::string_view>>* words,
                             ParluxDecoder::PhraseTable* phrases) {
  std::vector<uint32_t> ids;
  ConvertSourceToInternal(mergeddictstate, tokens, internal_tokens, &ids);
  words->clear();
  for (size_t i = 0; i < internal_tokens->size(); ++i) {
    words->emplace_back(static_cast<int>(i), (*internal_tokens)[i]);
  }
  phrases->clear();
  TextTranslatePiece(mergeddictstate, ids, phrases);
}

// The step that runs the decoder: numbers the tokens, collects the phrases the dictionary has for
// the ids, and passes both to Decode2. Tokens and ids must be parallel, as ConvertSourceToInternal
// gives them. `joined` tells for each word whether it is written against the one before. On a
// decoding error *translation is left empty.
absl::Status DoTranslate(const MergedDictState& mergeddictstate, const ParluxDecoder& decoder,
                         absl::Span<const std::string> internal_tokens,
                         const std::vector<uint32_t>& internal_ids,
                         std::vector<TranslationEntry>* translation, bool passthrough,
                         const std::vector<bool>& joined) {
  CHECK(translation != nullptr) << "translation != nullptr";
  translation->clear();
  std::vector<std::pair<int, absl::string_view>> words;
  for (size_t i = 0; i < internal_tokens.size(); ++i) {
    words.emplace_back(static_cast<int>(i), internal_tokens[i]);
  }
  ParluxDecoder::PhraseTable phrases;
  TextTranslatePiece(mergeddictstate, internal_ids, &phrases);
  if (VLOG_IS_ON(2)) {
    VLOG(2) << "before: input sentence";
    for (size_t j = 0; j < words.size(); ++j) {
      VLOG(2) << absl::StrFormat("[%u] input <%d, %s>\n", static_cast<unsigned>(j),
                                 words[j].first, words[j].second);
    }
    VLOG(2) << "  Decode2()";
  }
  ASSIGN_OR_RETURN(*translation, decoder.Decode2(words, phrases, passthrough, joined));
  if (VLOG_IS_ON(2)) {
    for (size_t j = 0; j < translation->size(); ++j) {
      const TranslationEntry& e = (*translation)[j];
      VLOG(2) << absl::StrFormat("[%u] result src[%d,%d] => %s", static_cast<unsigned>(j),
                                 e.start, e.length, e.text);
    }
  }
  return absl::OkStatus();
}

// Returns the raw entries for tokens taken as they are: signs are not parted from words, so an
// entry's start and length refer to the caller's own tokens.
absl::StatusOr<std::vector<TranslationEntry>> DoTranslateStringVecAndGetTranslationEntries(
    const MergedDictState& mergeddictstate, const ParluxDecoder& decoder,
    absl::Span<const std::string> tokens) {
  std::vector<std::string> internal_tokens;
  std::vector<uint32_t> internal_ids;
  ConvertSourceToInternal(mergeddictstate, tokens, &internal_tokens, &internal_ids);
  std::vector<TranslationEntry> entries;
  RETURN_IF_ERROR(
      DoTranslate(mergeddictstate, decoder, internal_tokens, internal_ids, &entries, false));
  return entries;
}

absl::StatusOr<std::string> DoTranslateStringVec(const MergedDictState& mergeddictstate,
                                                 const ParluxDecoder& decoder,
                                                 absl::Span<const std::string> tokens) {
  std::vector<OfflineDecoderBase::Word> words;
  words.reserve(tokens.size());
  // Bare tokens have no separate written form, so the token serves as both surface and written
  // form, with a space before it. Signs are still parted in DoTranslateWords.
  for (const std::string& token : tokens) words.push_back({token, token, " "});
  return DoTranslateWords(mergeddictstate, decoder, words);
}

// Decodes the words and builds the output text from the entries in the decoder's order. It puts
// back the source's spacing where words still stand next to each other, and the written form of
// words that were merely copied.
absl::StatusOr<std::string> DoTranslateWords(const MergedDictState& mergeddictstate,
                                             const ParluxDecoder& decoder,
                                             absl::Span<const OfflineDecoderBase::Word> written) {
  // Parting may add words, so from here on indices, including the start and length of the entries,
  // refer to this list and not to the one passed in.
  const std::vector<OfflineDecoderBase::Word> words =
      WordsWithSignsParted(mergeddictstate, written);
  std::vector<std::string> tokens;
  std::vector<bool> joined;
  tokens.reserve(words.size());
  joined.reserve(words.size());
  for (const OfflineDecoderBase::Word& word : words) {
    tokens.push_back(word.surface);
    // A word without a separator is written against the one before it; the decoder is told so
    // through this flag.
    joined.push_back(word.separator.empty());
  }
  std::vector<std::string> internal_tokens;
  std::vector<uint32_t> internal_ids;
  ConvertSourceToInternal(mergeddictstate, tokens, &internal_tokens, &internal_ids);
  std::vector<TranslationEntry> entries;
  RETURN_IF_ERROR(DoTranslate(mergeddictstate, decoder, internal_tokens, internal_ids, &entries,
                              false, joined));
  // A word the dictionary does not know comes back as written.
  const auto copied = [&](const TranslationEntry& entry) {
    // An entry counts as copied when it covers a single word, the dictionary has no id for that
    // word, and its text is the token unchanged. The cast also turns a negative start into a huge
    // number, which the bounds test then rejects.
    const size_t start = static_cast<size_t>(entry.start);
    return start < words.size() && entry.length == 1 && internal_ids[start] == 0 &&
           entry.text == internal_tokens[start];
  };
  const auto copied_mark = [&](const TranslationEntry& entry) {
    // copied() has to come first, as it checks the bound that the index into `words` relies on.
    return copied(entry) && ParluxDecoder::IsMark(words[entry.start].surface);
  };
  std::string out;
  const TranslationEntry* previous = nullptr;
  for (const TranslationEntry& entry : entries) {
    // No separator goes before the first entry, so the output does not begin with the first word's
    // own separator.
    if (previous != nullptr) {
      // The source's separator between words next to each other in its
      // order, and on either side of a mark; else a space.
      const size_t start = static_cast<size_t>(entry.start);
      const size_t after_previous = static_cast<size_t>(previous->start) + previous->length;
      // A word's separator is what stands before it. Take "x-y", parted into three words with
      // empty separators from the second on, and entries in the order y, -, x. The mark uses its
      // own separator, giving "y-". For x, which does not follow in the source, the next branch
      // takes the separator of the word that came after the mark, also empty, giving "y-x". Two
      // reordered words with no mark between them get a space.
      if (start < words.size() && (start == after_previous || copied_mark(entry))) {
        out += words[start].separator;
      } else if (after_previous < words.size() && copied_mark(*previous)) {
        out += words[after_previous].separator;
      } else {
        out += ' ';
      }
    }
    out += copied(entry) ? words[entry.start].written : entry.text;
    previous = &entry;
  }
  return out;
}

// ---- Transliteration ----

std::string GetTransliteration(const MergedDictState& mergeddictstate, absl::string_view text) {
  // The apostrophe is not among the separators, so a word such as "don't" is looked up whole.
  static constexpr char kSeparators[] = " !\"#$%&()*+,-./@:;<=>?[\\]^_{|}~";
  std::string out;
  for (absl::string_view piece :
       absl::StrSplit(text, absl::ByAnyChar(kSeparators), absl::SkipEmpty())) {
    // Two lookups in a row: the word's number in the target vocabulary, then the transliteration
    // for that number. A word whose code is 0 is left out without a trace, so the result can have
    // fewer words than the text.
    const uint32_t code = LookupTranslit(mergeddictstate, LookupTargUTF8(mergeddictstate, piece));
    if (code == 0) continue;
    if (!out.empty()) out += ' ';
    out += TranslitToUTF8(mergeddictstate, code);
  }
  return out;
}

// Appends to *output and does not clear it, so that DoTranslate can call it for one group after
// another and gather the whole text. The caller has to clear the string beforehand. Without
// transliteration segments it leaves the output alone.
void TransliterateWithPhrases(const MergedDictState& mergeddictstate, absl::string_view,
                              absl::Span<const std::string> phrases, std::string* output) {
  if (mergeddictstate.translit_segments.empty() || phrases.empty()) return;
  for (const std::string& phrase : phrases) {
    if (!output->empty()) *output += ' ';
    *output += GetTransliteration(mergeddictstate, phrase);
  }
}

// Transliterates word by word with a model, for either side of the pair; the caller passes the
// language and code that belong to the text. Chinese is brought to simplified characters first. A
// text that cannot be pre-processed gives an empty string, so a request still succeeds without its
// transliteration.
std::string PreprocessAndTransliterateWithTranslitModel(
    const MergedDictState& mergeddictstate, absl::string_view text,
    i18n::languages::Language language, absl::string_view lang_code,
    const translit::api::TranslitModel& model) {
  // A copy is needed because the converter works in place and `text` belongs to the caller.
  std::string copy(text);
  if (parlux::IsChinese(lang_code)) {
    CHECK(mergeddictstate.c2c_converter.has_value())
        << "mergeddictstate.c2c_converter.has_value()";
    mergeddictstate.c2c_converter->ConvertString(&copy, TC2SC);
  }
  absl::StatusOr<std::string> preprocessed = OfflineDecoderBase::Preprocess(
      mergeddictstate.extended_preprocessor.get(), language, "upp", copy);
  if (!preprocessed.ok()) return "";  // logged
  std::string out;
  for (absl::string_view piece : absl::StrSplit(*preprocessed, absl::ByAnyChar(" \t"))) {
    if (!out.empty()) out += ' ';
    out += model.GetTransliteration(piece);
  }
  return out;
}

// ---- Lexicon ----

Lexicon GetLexiconFromOfflineDictionary(absl::string_view text,
                                        const MergedDictState& mergeddictstate) {
  Lexicon lexicon;
  const auto& dictionary = *mergeddictstate.offline_dictionary;
  absl::StatusOr<translating::offline::dictionary::Dictionary::LookupResult> result =
      dictionary.Lookup(
          PreprocessWithC2C(text, dictionary.GetSourceLanguage(), mergeddictstate.c2c_converter));
  // A failed lookup yields an empty lexicon and no error, so it does not cost the caller the
  // translation already made.
  if (!result.ok()) {
    LOG(ERROR) << result.status();
    return lexicon;
  }
  for (const auto& [category, translations] : *result) {
    // This key holds the ready-made translations that TranslateOneSentenceSTT returns as answers,
    // not a category of the word.
    if (category == "human_quality") continue;
    for (const std::string& translation : translations) lexicon.emplace(category, translation);
  }
  return lexicon;
}

// Reads the default translation stored with an n-gram item. It returns 0 when the segment has no
// entry for the number or the item would start beyond the data.
uint32_t GetNgramDefault(const GenericSegment* ngram_segment, uint32_t number) {
  GenericSegmentAnchor anchor;
  GenericSegToAnchor(ngram_segment, &anchor);
  const std::optional<SideTableEntry> entry = SeekToNum(&anchor, number);
  if (!entry) return 0;
  uint32_t w0, w1, w2, w3, w4, w5;
  UnpackBitWidths(anchor.bitwidths, &w0, &w1, &w2, &w3, &w4, &w5);
  // The item begins with a field of w0 bits, and the default follows it in a field of w1 + w2
  // bits. data[0] is taken as the length of the stream in bits. The comparison is made in 64 bits
  // before the value is cut to 32, so the cast loses nothing.
  const uint64_t start = ItemBitStart(*entry, number) + w0;
  if (start >= anchor.data[0]) return 0;
  uint32_t pos = static_cast<uint32_t>(start);
  return GetFieldIncr(anchor.data, &pos, w1 + w2);
}

// Follows a source word to its target item, from there through default translations to a phrase
// item, and reads the phrase's options into the lexicon. A step that finds nothing ends the method
// with the lexicon empty and reports no error.
void GetLexicon(const MergedDictState& mergeddictstate, absl::string_view text,
                absl::string_view trg_lang_code, Lexicon* lexicon) {
  lexicon->clear();
  const MergedDictState& state = mergeddictstate;
  const bool traditional = parlux::IsChineseTraditional(trg_lang_code);
  if (state.src_encoding == nullptr) return;
  const uint32_t source = LookupSrc(state, UTF8ToInternal(*state.src_encoding, text));
  // Source numbers 0 and 1 are not followed as words.
  if (source < 2) return;
  // The low 23 bits name the target item. The higher bits are masked off before the segment is
  // searched, here and after each default below.
  uint32_t n = GetTransTarget(state, source) & 0x7FFFFF;
  const GenericSegment* segment = FindContainingSegment(state.trg_definition_segments, n);
  // N-gram nodes lead to their default translation; a bounded walk, since
  // package bytes could make the defaults a cycle.
  for (int hops = 0; segment != nullptr && IsNgramSegmentType(segment); ++hops) {
    // Up to 64 defaults are followed; an n-gram item reached after that ends the search with an
    // empty lexicon.
    if (hops == 64) return;
    n = GetNgramDefault(segment, n) & 0x7FFFFF;
    segment = FindContainingSegment(state.trg_definition_segments, n);
  }
  // A walk that ends outside a phrase segment has no options to list.
  if (segment == nullptr || !IsPhraseSegmentType(segment)) return;
  GenericSegmentAnchor anchor;
  GenericSegToAnchor(segment, &anchor);
  const std::optional<SideTableEntry> entry = SeekToNum(&anchor, n);
  if (!entry) return;
  uint32_t w0, w1, w2, w3, w4, w5;
  UnpackBitWidths(anchor.bitwidths, &w0, &w1, &w2, &w3, &w4, &w5);
  const uint32_t* stream = anchor.data;
  const uint64_t bits = stream[0];
  const uint64_t start = ItemBitStart(*entry, n);
  // Checked in 64 bits, so the position fits the 32-bit cursor that the field reader advances.
  if (start >= bits) return;
  uint32_t p = static_cast<uint32_t>(start);
  const uint32_t e = entry->ex;
  if (e != 0) {
    // A non-zero `ex` describes the item's layout: from bit 8 up the number of options, and in the
    // low byte two bits per option holding its word count less one. For 0x209 that is 2 options;
    // the low byte 9 is binary 1001, so option 0 has 1 + 1 = 2 words and option 1 has 2 + 1 = 3.
    const uint32_t m = e >> 8;
    if (e < 256) return;
    // Word counts exist for four options only; the rest are not read.
    const uint32_t options = std::min<uint32_t>(std::max<uint32_t>(m, 1), 4);
    // From 512 up there are at least two options, and fields of w3 bits, one fewer than the
    // options read, stand before the words. They are stepped over: for 0x209 that is one field.
    if (e >= 512) {
      const uint64_t skipped = p + uint64_t{options - 1} * w3;
      if (skipped >= bits) return;
      p = static_cast<uint32_t>(skipped);
    }
    for (uint32_t k = 0; k < options; ++k) {
      ReadLexiconOption(state, stream, &p, w1, ((e >> (2 * k)) & 3) + 1, traditional, lexicon);
    }
    return;
  }
  // With `ex` at 0 the item describes itself: an option is a word count of w4 bits followed by its
  // words, with a field of w3 bits between options. The item ends `wid` bits after its start, or
  // at the end of the stream if that comes first.
  const uint64_t end = std::min<uint64_t>(start + entry->wid, bits);
  while (true) {
    const uint32_t before = p;
    uint32_t c = GetFieldIncr(stream, &p, w4);
    // An option's words lie inside the phrase.
    const uint64_t left = p < end ? end - p : 0;
    // The count comes from the data and is cut to what fits: with 40 bits left and words of 12
    // bits, at most 3 are read. A word width of 0 gives 0 words, which also avoids dividing by
    // zero.
    c = static_cast<uint32_t>(std::min<uint64_t>(c, w1 == 0 ? 0 : left / w1));
    ReadLexiconOption(state, stream, &p, w1, c, traditional, lexicon);
    // Tested before the w3 field is read, because that field stands between options and none
    // follows the last one.
    if (p >= end) break;
    GetFieldIncr(stream, &p, w3);
    if (p == before) break;  // a pass that reads no bits would never end
  }
}

}  // namespace translating::native_app::mergeddict
