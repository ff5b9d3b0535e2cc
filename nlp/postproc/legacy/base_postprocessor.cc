/*
 * Runs the default post-processing pipeline over a PreProcText in place and supplies the spacing
 * rules its subclasses build on. PostProcess calls the steps in a fixed order, each one seeing the
 * tokens as the previous step left them. SetSpace does the main work: it walks the units and
 * tokens, and SetSpaceToken turns each token's first character and neighbours into space_before
 * and no_space_after. Quote counts travel through that walk by pointer, so the object itself holds
 * no per-call state. Several other steps are empty hooks that do nothing unless overridden.
 */
#include "nlp/postproc/legacy/base_postprocessor.h"

#include <vector>

#include "absl/log/log.h"
#include "absl/strings/str_split.h"
#include "i18n/utf8/encodingutils.h"
#include "i18n/utf8/letter.h"
#include "nlp/common/unicode_normalizer.h"
#include "nlp/postproc/internal/char_classes.h"

namespace nlp {
namespace legacy_postproc {
namespace {

// "\n" between units: each unit on its own line.
std::string PostProcessorDebugString(const PreProcText& text) {
  return text.GetRawString(" ", "\n");
}

// Neither a separator after `cur` nor before the next token.
void GlueAfter(bool* space_follows, Token* cur) {
  *space_follows = false;
  // The flag records the join on this token, while the cleared *space_follows becomes the next
  // token's space_precedes in SetSpaceUnit.
  cur->no_space_after = true;
}

}  // namespace

bool IsDigits(absl::string_view s) {
  if (s.empty()) return false;
  for (int cp : EncodingUtils::DecodeUTF8(s)) {
    if (!CharClasses::IsDigit(cp)) return false;
  }
  return true;
}

BasePostProcessor::BasePostProcessor(const Language& language) : language_(language) {}

BasePostProcessor::~BasePostProcessor() = default;

absl::Status BasePostProcessor::PostProcessString(const Language& language,
                                                  absl::string_view input,
                                                  absl::string_view source_sentence,
                                                  bool is_partial_sentence,
                                                  bool is_title_or_headline,
                                                  PreProcText* text) const {
  // Earlier content of the text is dropped, so an input of spaces alone leaves one unit without
  // tokens.
  text->Clear();
  TextUnit* unit = text->AppendNewUnit();
  // SkipEmpty keeps doubled, leading and trailing spaces from producing empty tokens. Only ' '
  // splits; a tab stays inside its token.
  for (absl::string_view piece : absl::StrSplit(input, ' ', absl::SkipEmpty())) {
    unit->AppendToken(Token(piece, piece, true));
  }
  return PostProcess(language, source_sentence, is_partial_sentence, is_title_or_headline, text);
}

// The language argument reaches only the mapping and merging steps. SetSpaceToken consults
// language_ from the constructor instead, so the English and Afrikaans apostrophe rules follow the
// object and not the call.
absl::Status BasePostProcessor::PostProcess(const Language& language,
                                            absl::string_view source_sentence,
                                            bool is_partial_sentence, bool is_title_or_headline,
                                            PreProcText* text) const {
  constexpr char kPrefix[] = "BasePostProcessor::PostProcess() ";
  VLOG(3) << kPrefix << "Input: " << PostProcessorDebugString(*text);
  RemoveSuffixes(text);
  VLOG(3) << kPrefix << "After RemoveSuffixes(): " << PostProcessorDebugString(*text);
  SelectiveTrueCase(source_sentence, is_partial_sentence, is_title_or_headline, text);
  VLOG(3) << kPrefix << "After SelectiveTrueCase(): " << PostProcessorDebugString(*text);
  ApplyUnicodeMapping(text);
  VLOG(3) << kPrefix << "After ApplyUnicodeMapping(): " << PostProcessorDebugString(*text);
  // Runs after the whole-token mapping, so it also edits any replacement that step has put in.
  MapCharacters(language, text);
  MergeCompoundParts(language, text);
  VLOG(3) << kPrefix << "After MergeCompoundParts(): " << PostProcessorDebugString(*text);
  // Spacing comes after compound parts are merged because the rules look at neighbouring tokens.
  SetSpace(text);
  VLOG(3) << kPrefix << "After SetSpace(): " << PostProcessorDebugString(*text);
  Glue(text);
  VLOG(3) << kPrefix << "After Glue(): " << PostProcessorDebugString(*text);
  MergeContractions(language, text);
  VLOG(3) << kPrefix << "After MergeContractions(): " << PostProcessorDebugString(*text);
  // Must follow SetSpace, which assigns space_before on each token and would undo the joins made
  // around a hyphen.
  DeHyphenate(text);
  VLOG(3) << kPrefix << "After DeHyphenate(): " << PostProcessorDebugString(*text);
  Transliterate(text);
  VLOG(3) << kPrefix << "After Transliterate(): " << PostProcessorDebugString(*text);
  SelectiveTitleCase(source_sentence, is_partial_sentence, is_title_or_headline, text);
  VLOG(3) << kPrefix << "After SelectiveTitleCase(): " << PostProcessorDebugString(*text);
  Finish(text);  // an early stop is no failure
  VLOG(3) << kPrefix << "After Finish(): " << PostProcessorDebugString(*text);
  return absl::OkStatus();
}

bool BasePostProcessor::SpacePrecedesDefault() const { return true; }
bool BasePostProcessor::SpaceFollowsASCIIDefault() const { return true; }
// The count n starts at 1 for the first mark. Mark 1 opens, with a space before and none after;
// mark 2 closes, with none before and a space after; mark 3 opens again.
bool BasePostProcessor::SpacePrecedesQuote(int n) const { return n > 0 && n % 2 == 1; }
bool BasePostProcessor::SpaceFollowsQuote(int n) const { return n % 2 == 0; }

void BasePostProcessor::SetSpace(PreProcText* text) const {
  // Shared by all units: a quotation opened in one unit closes in the next.
  int apostrophe_count = 0;
  int quote_count = 0;
  for (int u = 0; u < text->NUnits(); ++u) {
    SetSpaceUnit(text->GetUnit(u), &apostrophe_count, &quote_count);
  }
}

void BasePostProcessor::SetSpaceUnit(TextUnit* unit, int* apostrophe_count,
                                     int* quote_count) const {
  // Parity is taken over the whole unit before the walk, since the first apostrophe must already
  // know whether a partner follows. Unlike the running counts, it starts afresh for each unit.
  const bool odd_apostrophes = OddNumberApostrophes(unit);
  bool prev_ascii_like = true;
  std::string prev_form;
  std::string cur_form;
  bool space_precedes = SpacePrecedesDefault();
  for (int i = 0; i < unit->NTokens(); ++i) {
    Token *prev, *cur, *next;
    unit->GetTokenContext(i, &prev, &cur, &next);
    bool space_follows = SpaceFollowsASCIIDefault();
    bool cur_ascii_like = TokenIsASCIILike(cur, &cur_form);
    // A false result means the token's spacing was not settled, and space_before is then cleared
    // if the default is no space. The version below returns true, so this matters only to
    // overrides.
    if (!SetSpaceToken(odd_apostrophes, &space_precedes, &space_follows, apostrophe_count,
                       quote_count, &cur_ascii_like, &prev_ascii_like, &cur_form, &prev_form,
                       prev, cur, next) &&
        !SpacePrecedesDefault()) {
      cur->space_before = false;
    }
    // One token's right side becomes the next one's left side: after "(" this is false, so "word"
    // starts out without a space before it.
    space_precedes = space_follows;
    prev_ascii_like = cur_ascii_like;
    prev_form = cur_form;
  }
  // A unit has no leading separator, whatever the default or an opening quote asked for.
  if (unit->NTokens() > 0) unit->GetToken(0)->space_before = false;
}

bool BasePostProcessor::SetSpaceToken(bool odd_apostrophes, bool* space_precedes,
                                      bool* space_follows, int* apostrophe_count,
                                      int* quote_count, bool* cur_ascii_like,
                                      bool* prev_ascii_like, std::string* cur_form,
                                      std::string* prev_form, Token* prev, Token* cur,
                                      Token* next) const {
  const std::string& f = *cur_form;
  // Comparing the form's size with w tells a single character from a longer token, whatever its
  // UTF-8 length. An empty form leaves b at 0 and c at -1, so it matches none of the literal
  // characters below.
  const int w = UTF8FirstLetterNumBytes(f.data(), static_cast<int>(f.size()));
  const unsigned char b = f.empty() ? 0 : static_cast<unsigned char>(f[0]);
  int c = -1;
  if (!f.empty()) EncodingUtils::DecodeUTF8Char(f.data(), static_cast<int>(f.size()), &c);

  // Each quote (apostrophe or quotation mark) alternates between opening
  // and closing by its count.
  auto count_quote = [&](int* count) {
    // The increment comes first because the two predicates expect a count starting at 1.
    ++*count;
    *space_precedes = SpacePrecedesQuote(*count);
    *space_follows = SpaceFollowsQuote(*count);
    if (!*space_follows) cur->no_space_after = true;
  };

  // Longer tokens keep the incoming spacing unless an apostrophe rule applies, so "hello," is not
  // treated as punctuation here.
  if (static_cast<int>(f.size()) > w) {
    // 's, 're and 'll join the word before; '90s and a word in single
    // quotes ('house') keep their space.
    if (b == '\'' && !(f[1] >= '0' && f[1] <= '9') && f.find('\'', 1) == std::string::npos) {
      *space_precedes = false;
    }
    // l', d' and s' join the word after.
    if (static_cast<int>(f.size()) == w + 1 && f.back() == '\'' && b != '\'') {
      // A size of w + 1 means one letter of any byte length plus the apostrophe. Two apostrophes
      // in a row are excluded by the test on b.
      GlueAfter(space_follows, cur);
    }
  } else if (c == '/') {
    if (prev != nullptr && next != nullptr && IsDigits(prev->text) && IsDigits(next->text)) {
      // The previous token has already been processed, so its flag is set from here. "1", "/", "2"
      // comes out as "1/2", while "and / or" keeps its default spacing.
      prev->no_space_after = true;
      *space_precedes = false;
      GlueAfter(space_follows, cur);
    }
  } else if (c == '\'') {
    // An odd total means one apostrophe has no partner. Treating it as a possessive leaves the
    // running count alone, so it does not flip the spacing of later quotes.
    if (prev != nullptr && odd_apostrophes && language_ == i18n::languages::ENGLISH &&
        !prev->text.empty() && prev->text.back() == 's') {
      *space_precedes = false;  // plural possessive: the dogs' toys
      *space_follows = true;
    } else if (next != nullptr && language_ == i18n::languages::AFRIKAANS &&
               next->text == "n") {
      *space_precedes = true;  // the article 'n
      // The article is not counted as a quote either; it keeps a space before and joins the "n"
      // after it.
      GlueAfter(space_follows, cur);
    } else {
      count_quote(apostrophe_count);
    }
  } else if (CharClasses::IsOpenQuote(c) || CharClasses::IsCloseQuote(c)) {
    // The base TokenIsASCIILike copies the text unchanged, so the two sizes differ only when an
    // override shortens the form.
    if (static_cast<int>(cur->text.size()) > w) {
      // The form was normalised from a longer token: not a bare quote.
      *space_precedes = SpacePrecedesDefault();
      *space_follows = SpaceFollowsASCIIDefault();
    } else {
      // Opening and closing marks share one count, and spacing follows its parity and not the
      // direction of the mark.
      count_quote(quote_count);
    }
  } else if (CharClasses::IsEndSentencePunctuation(c) ||
             CharClasses::IsCloseExpressionPunctuation(c) ||
             CharClasses::IsClosePunctuation(c) || CharClasses::IsTrailingSentencePunctuation(c) ||
             (w == 1 && (b == '%' || b == ',' || b == ':' || b == ';'))) {
    *space_precedes = false;
    *space_follows = true;
  } else if (CharClasses::IsStartSentencePunctuation(c) ||
             CharClasses::IsOpenExpressionPunctuation(c) || CharClasses::IsOpenPunctuation(c) ||
             CharClasses::IsLeadingSentencePunctuation(c)) {
    // Only the right side is joined; the space before an opening bracket stays as the previous
    // token left it.
    GlueAfter(space_follows, cur);
  } else {
    *space_follows = SpaceFollowsASCIIDefault();
  }
  cur->space_before = *space_precedes;
  // The flag is set but not cleared in this function, so a value of true from an earlier step
  // survives.
  if (!*space_follows) cur->no_space_after = true;
  return true;
}

bool BasePostProcessor::TokenIsASCIILike(Token* token, std::string* form) const {
  *form = token->text;
  return true;
}

void BasePostProcessor::DeHyphenate(PreProcText* text) const {
  for (int u = 0; u < text->NUnits(); ++u) {
    TextUnit* unit = text->GetUnit(u);
    for (int i = 0; i < unit->NTokens(); ++i) {
      Token* token = unit->GetToken(i);
      if (token->text == "-") {
        token->space_before = false;
        token->no_space_after = true;
        // The separator depends on both neighbours, so the next token must give up its space too:
        // "well", "-", "known" becomes "well-known".
        if (i + 1 < unit->NTokens()) unit->GetToken(i + 1)->space_before = false;
      } else if (token->text == "--") {
        // Each token is visited once, so the new "-" keeps the spacing SetSpace gave it and stands
        // as a dash instead of joining its neighbours.
        token->SetString("-");
        token->SetRawString("-");
      }
    }
  }
}

void BasePostProcessor::RemoveSuffixes(PreProcText*) const {}
void BasePostProcessor::SelectiveTrueCase(absl::string_view, bool, bool, PreProcText*) const {}
void BasePostProcessor::SelectiveTitleCase(absl::string_view, bool, bool, PreProcText*) const {}
void BasePostProcessor::Glue(PreProcText*) const {}

void BasePostProcessor::ApplyUnicodeMapping(PreProcText* text) const {
  // The map pointer is null unless a subclass sets it, which makes this step a no-op by default.
  if (unicode_map_ == nullptr || unicode_map_->empty()) return;
  for (int u = 0; u < text->NUnits(); ++u) {
    TextUnit* unit = text->GetUnit(u);
    for (int i = 0; i < unit->NTokens(); ++i) {
      Token* token = unit->GetToken(i);
      // The key is the whole token after normalisation, so a mark inside a longer token is not
      // replaced. Tokens without an entry keep their original text, not the normalised one.
      auto it = unicode_map_->find(UnicodeNormalizer::NormalizeString(token->text));
      if (it == unicode_map_->end()) continue;
      token->SetString(it->second);
      // Text and raw text both take the mapped value, which discards any difference between them.
      token->SetRawString(it->second);
    }
  }
}

void BasePostProcessor::MapCharactersInToken(const Language&, std::string*) const {}
void BasePostProcessor::MergeSpecialCharacters(PreProcText*) const {}
void BasePostProcessor::Transliterate(PreProcText*) const {}
void BasePostProcessor::MergeCompoundParts(Language, PreProcText*) const {}
void BasePostProcessor::MergeContractions(Language, PreProcText*) const {}
bool BasePostProcessor::FinishPostProcessing(Token*) const { return true; }

bool BasePostProcessor::Finish(PreProcText* text) const {
  for (int u = 0; u < text->NUnits(); ++u) {
    TextUnit* unit = text->GetUnit(u);
    for (int i = 0; i < unit->NTokens(); ++i) {
      // The first false ends the walk over the remaining tokens and units alike; changes already
      // made to earlier tokens stay.
      if (!FinishPostProcessing(unit->GetToken(i))) return false;
    }
  }
  return true;
}

void BasePostProcessor::MapCharacters(const Language& language, PreProcText* text) const {
  for (int u = 0; u < text->NUnits(); ++u) {
    TextUnit* unit = text->GetUnit(u);
    for (int i = 0; i < unit->NTokens(); ++i) {
      Token* token = unit->GetToken(i);
      // Text and raw text may differ, so each is mapped separately, on a copy that is then stored
      // through the setter.
      std::string copy = token->text;
      MapCharactersInToken(language, &copy);
      token->SetString(copy);
      copy = token->raw_text;
      MapCharactersInToken(language, &copy);
      token->SetRawString(copy);
    }
  }
}

bool BasePostProcessor::OddNumberApostrophes(TextUnit* unit) {
  int n = 0;
  // Each comparison adds 0 or 1: "dogs", "'", "toys" gives 1, which is odd, while a quoted word
  // between two apostrophe tokens gives 2. An "'s" token is not counted.
  for (int i = 0; i < unit->NTokens(); ++i) n += unit->GetToken(i)->text == "'";
  return n % 2 == 1;
}

}  // namespace legacy_postproc
}  // namespace nlp
