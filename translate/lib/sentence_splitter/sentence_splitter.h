// Cuts a text into sentences before translation. A text is described by
// ranges that tile it: sentence text and the text between sentences.
//
//   std::vector<absl::string_view> sentences;
//   SentenceSplitter::BreakTextWithStringPiece(text, i18n::languages::ENGLISH,
//                                              &sentences);
//
// Languages written with spaces are cut at words ending in a sentence-end
// mark (abbreviations, initials and ordinals excepted), Chinese and
// Japanese at full-stop characters, Thai at the white space the Thai
// sentence breaker picks. Thread-safe; the tables are built once.
#ifndef TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_SENTENCE_SPLITTER_H_
#define TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_SENTENCE_SPLITTER_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "i18n/languages/language.pb.h"
#include "translate/lib/sentence_splitter/sentence_splitter.pb.h"

namespace translate::sentence_splitter {

struct SentenceSplitterOptions {
  std::string language_code;
  // Keeps line feeds inside sentences instead of between them.
  bool preserve_newlines = false;
};

class SentenceSplitter {
 public:
  enum RangeType { RANGE_GAP = 0, RANGE_SENTENCE = 1 };
  using Range = std::pair<int32_t, RangeType>;
  using StringSet = absl::flat_hash_set<std::string>;

  static void BreakTextWithStringPiece(absl::string_view text, i18n::languages::Language language,
                                       std::vector<absl::string_view>* output);
  static void BreakText(absl::string_view text, i18n::languages::Language language,
                        std::vector<std::pair<int32_t, bool>>* output);
  static void BreakText(absl::string_view text, i18n::languages::Language language,
                        std::vector<std::string>* output);
  static void BreakTextWithType(absl::string_view text, i18n::languages::Language language,
                                std::vector<Range>* output);
  // Appends the ranges of `text`; `output` is empty on entry.
  static void BreakTextWithType(const SentenceSplitterOptions& options, absl::string_view text,
                                std::vector<Range>* output);
  static std::vector<std::pair<absl::string_view, RangeType>> SplitWithTypes(
      const SentenceSplitterOptions& options, absl::string_view text);
  static std::vector<absl::string_view> Split(const SentenceSplitterOptions& options,
                                              absl::string_view text);
  static translating::util::SentenceSplitterOutput BreakTextPassedByProto(
      const translating::util::SentenceSplitterInput& input);

  static void InitOnce();
  // These read the tables without building them: call InitOnce first.
  static bool IsSentenceEnd(const std::string& prev, const std::string& cur,
                            i18n::languages::Language language);
  static bool IsAbbreviation(i18n::languages::Language language, absl::string_view word);

  static bool LanguageHasOrdinalPeriod(i18n::languages::Language language);
  static bool HasCitation(absl::string_view word);
  static bool ContainsSEAText(absl::string_view text);
  static std::vector<absl::string_view> SplitKoreanWordsOnNonSpaceDelimiters(
      absl::Span<const absl::string_view> words);

 private:
  static void Init();
  static void InitializeSentenceEndMarkers();
  static void InitializeNumbers();
  static void InitializeQuoteEndMarkers();

  static void BreakTextImpl_SpaceAbbreviation(const SentenceSplitterOptions& options,
                                              absl::string_view text,
                                              i18n::languages::Language language,
                                              std::vector<Range>* ranges);
  static void BreakTextImpl_Chinese(const SentenceSplitterOptions& options,
                                    absl::string_view text, std::vector<Range>* ranges);
  static void BreakTextImpl_SEALanguages(const SentenceSplitterOptions& options,
                                         absl::string_view text, std::vector<Range>* ranges);

  static absl::flat_hash_map<std::string, StringSet>* abbreviations_;
  static StringSet* sent_end_markers_;
  static StringSet* sent_end_markers_Chinese_;
  static StringSet* numbers_;
  static StringSet* quote_end_markers_;
  static std::atomic<uint32_t> once_;
};

}  // namespace translate::sentence_splitter

#endif  // TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_SENTENCE_SPLITTER_H_
