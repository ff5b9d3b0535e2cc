// The root of the legacy post-processors, which turn the engine's tokenised
// output back into natural text: they decide where separators go between
// tokens, rewrite ASCII punctuation into a script's own marks, capitalise and
// glue contractions. Subclasses override the steps of PostProcess.
//
//   nlp::legacy_postproc::BasePostProcessor pp(i18n::languages::ENGLISH);
//   PreProcText text;
//   pp.PostProcessString(i18n::languages::ENGLISH, "( word ) , 50 %", "", false, false, &text);
//   text.GetRawString(" ", "\n");  // "(word), 50%"
//
// Post-processors are immutable after construction; every call keeps its
// working state to itself, so one object may serve several threads.
#ifndef TOLVA_NLP_POSTPROC_LEGACY_BASE_POSTPROCESSOR_H_
#define TOLVA_NLP_POSTPROC_LEGACY_BASE_POSTPROCESSOR_H_

#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/common/ascii_utf8_utils.h"
#include "nlp/preproc/text/preproc_text.h"

namespace nlp {
namespace legacy_postproc {

using Language = i18n::languages::Language;
// The legacy token, not the segment model's nlp::Token.
using ::Token;

// True when `s` is non-empty and every character is an ASCII, Arabic-Indic
// or extended Arabic-Indic digit.
bool IsDigits(absl::string_view s);

class BasePostProcessor {
 public:
  explicit BasePostProcessor(const Language& language);
  virtual ~BasePostProcessor();
  BasePostProcessor(const BasePostProcessor&) = delete;
  BasePostProcessor& operator=(const BasePostProcessor&) = delete;

  // Replaces `text` with one unit of the space-separated tokens of `input`
  // and post-processes it.
  absl::Status PostProcessString(const Language& language, absl::string_view input,
                                 absl::string_view source_sentence, bool is_partial_sentence,
                                 bool is_title_or_headline, PreProcText* text) const;

  // Runs the steps below in order; always OK.
  virtual absl::Status PostProcess(const Language& language, absl::string_view source_sentence,
                                   bool is_partial_sentence, bool is_title_or_headline,
                                   PreProcText* text) const;

  virtual bool SpacePrecedesDefault() const;
  virtual bool SpaceFollowsASCIIDefault() const;
  virtual bool SpacePrecedesQuote(int n) const;
  virtual bool SpaceFollowsQuote(int n) const;
  virtual void SetSpace(PreProcText* text) const;
  virtual void SetSpaceUnit(TextUnit* unit, int* apostrophe_count, int* quote_count) const;
  virtual bool SetSpaceToken(bool odd_apostrophes, bool* space_precedes, bool* space_follows,
                             int* apostrophe_count, int* quote_count, bool* cur_ascii_like,
                             bool* prev_ascii_like, std::string* cur_form, std::string* prev_form,
                             Token* prev, Token* cur, Token* next) const;
  virtual bool TokenIsASCIILike(Token* token, std::string* form) const;
  virtual void DeHyphenate(PreProcText* text) const;
  virtual void RemoveSuffixes(PreProcText* text) const;
  virtual void SelectiveTrueCase(absl::string_view source_sentence, bool is_partial_sentence,
                                 bool is_title_or_headline, PreProcText* text) const;
  virtual void SelectiveTitleCase(absl::string_view source_sentence, bool is_partial_sentence,
                                  bool is_title_or_headline, PreProcText* text) const;
  virtual void Glue(PreProcText* text) const;
  virtual void ApplyUnicodeMapping(PreProcText* text) const;
  virtual void MapCharactersInToken(const Language& language, std::string* s) const;
  virtual void MergeSpecialCharacters(PreProcText* text) const;
  virtual void Transliterate(PreProcText* text) const;
  virtual void MergeCompoundParts(Language language, PreProcText* text) const;
  virtual void MergeContractions(Language language, PreProcText* text) const;
  virtual bool FinishPostProcessing(Token* token) const;
  virtual bool Finish(PreProcText* text) const;

  // MapCharactersInToken over the text and raw text of every token.
  void MapCharacters(const Language& language, PreProcText* text) const;
  const Language& GetLanguage() const { return language_; }
  // Whether the unit has an odd number of tokens that are exactly "'".
  static bool OddNumberApostrophes(TextUnit* unit);

 protected:
  // A script punctuation map of ASCIIUTF8Utils, shared and never freed.
  const PunctuationMap* unicode_map_ = nullptr;
  Language language_;
};

}  // namespace legacy_postproc
}  // namespace nlp

#endif  // TOLVA_NLP_POSTPROC_LEGACY_BASE_POSTPROCESSOR_H_
