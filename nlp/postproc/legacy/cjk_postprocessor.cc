/*
 * Spaces text in scripts that write words together, by sorting tokens into ASCII-like ones and the
 * script's own. TokenIsASCIILike makes that choice, and SetSpaceToken hands ASCII-like tokens to
 * the base rules and settles the places where the two kinds meet. The constructors choose the
 * punctuation map and whether ASCII runs attach to the script. The Finish overrides then walk the
 * tokens again, to curl quotes in Chinese or to add separators around particular words in the Thai
 * family.
 */
#include "nlp/postproc/legacy/cjk_postprocessor.h"

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "nlp/common/unicode_normalizer.h"
#include "strings/pieces/cstring_search.h"

namespace nlp {
namespace legacy_postproc {
namespace {

constexpr char kLeftDoubleQuotation[] = "\u201C";
constexpr char kRightDoubleQuotation[] = "\u201D";

bool IsAsciiString(absl::string_view s) {
  return IsAscii(s.data(), static_cast<int>(s.size()));
}

}  // namespace

CJKPostProcessor::CJKPostProcessor(const Language& language, bool attach_ascii_to_cjk)
    : BasePostProcessor(language), attach_ascii_to_cjk_(attach_ascii_to_cjk) {}

bool CJKPostProcessor::SpacePrecedesDefault() const { return false; }
bool CJKPostProcessor::SpaceFollowsASCIIDefault() const { return true; }

// Writes `form` on every path: the text itself if it is ASCII, otherwise its normalised form. In
// Chinese the fullwidth comma normalises to ",", which maps back to the fullwidth comma, so the
// result is false with form ",".
bool CJKPostProcessor::TokenIsASCIILike(Token* token, std::string* form) const {
  *form = token->text;
  // Comes before the map lookup, so a plain "," is ASCII-like even when the map has an entry for
  // it.
  if (IsAsciiString(*form)) return true;
  *form = UnicodeNormalizer::NormalizeString(token->text);
  if (unicode_map_ != nullptr) {
    auto it = unicode_map_->find(*form);
    // A token that already is the script's mark is not ASCII-like.
    if (it != unicode_map_->end()) return token->text != it->second;
  }
  if (IsAsciiString(*form)) return true;
  // A token that normalisation changes counts as ASCII-like even if the result is not ASCII; an
  // unchanged script word does not.
  return *form != token->text;
}

// Returns true for an ASCII-like token, and for a script token after an ASCII-like one when the
// two do not attach and a space was asked for. It records the current kind in `prev_ascii_like`
// for the next call, so tokens must be passed in order.
bool CJKPostProcessor::SetSpaceToken(bool odd_apostrophes, bool* space_precedes,
                                     bool* space_follows, int* apostrophe_count,
                                     int* quote_count, bool* cur_ascii_like,
                                     bool* prev_ascii_like, std::string* cur_form,
                                     std::string* prev_form, Token* prev, Token* cur,
                                     Token* next) const {
  bool result = false;
  if (*cur_ascii_like) {
    *space_follows = true;
    // A token glued to its successor wins over the run rules. Where script meets ASCII without
    // attachment, no branch applies and the caller's `space_precedes` stands.
    if (prev != nullptr && prev->no_space_after) {
      *space_precedes = false;
    } else if (*prev_ascii_like) {
      *space_precedes = true;
    } else if (attach_ascii_to_cjk_) {
      *space_precedes = false;
    }
    // Runs after the defaults are set, so the base rules can still override them, for example for
    // punctuation inside an ASCII run.
    BasePostProcessor::SetSpaceToken(odd_apostrophes, space_precedes, space_follows,
                                     apostrophe_count, quote_count, cur_ascii_like,
                                     prev_ascii_like, cur_form, prev_form, prev, cur, next);
    result = true;
  } else if (*prev_ascii_like && *space_precedes && !attach_ascii_to_cjk_) {
    // A glued previous token contradicts the requested space; this is logged and the result stays
    // true.
    if (prev != nullptr && prev->no_space_after) {
      LOG(ERROR) << "prevtoken should not be attached to next token: " << prev->text;
    }
    result = true;
  }
  *prev_ascii_like = *cur_ascii_like;
  return result;
}

ChinesePostProcessor::ChinesePostProcessor(const Language& language)
    : CJKPostProcessor(language, true) {
  unicode_map_ = ASCIIUTF8Utils::ChineseAsciiToUTF8Map();
}

bool ChinesePostProcessor::SpacePrecedesQuote(int) const { return false; }
bool ChinesePostProcessor::SpaceFollowsQuote(int) const { return false; }
// Changes nothing, and returns true because false would end the walk over the tokens.
bool ChinesePostProcessor::FinishPostProcessing(Token*) const { return true; }

bool ChinesePostProcessor::Finish(PreProcText* text) const {
  for (int u = 0; u < text->NUnits(); ++u) {
    TextUnit* unit = text->GetUnit(u);
    // Counted afresh in each unit, so an unpaired quote in one unit does not flip the quotes of
    // the next. Three quotes in a unit become left, right, left.
    int count = 0;
    for (int i = 0; i < unit->NTokens(); ++i) {
      Token* token = unit->GetToken(i);
      if (token->text != "\"") continue;
      const char* quote = count++ % 2 == 0 ? kLeftDoubleQuotation : kRightDoubleQuotation;
      // Both forms are set so that GetString and GetRawString agree.
      token->SetString(quote);
      token->SetRawString(quote);
    }
  }
  return true;
}

JapanesePostProcessor::JapanesePostProcessor(const Language& language)
    : CJKPostProcessor(language, true) {
  unicode_map_ = ASCIIUTF8Utils::JapaneseAsciiToUTF8Map();
}

// Passing false keeps the separators around ASCII words, as in "ผมชอบ Apple มาก". The word sets
// are the same for each language served; only the map depends on it.
ThaiPostProcessor::ThaiPostProcessor(const Language& language)
    : CJKPostProcessor(language, false),
      space_offset_set_({"\u0E46", "\u0EC6", "\u17D7", "\u0E2F\u0E25\u0E2F",
                         "\u0E2F\u0EA5\u0E2F", "\u17D4\u179B\u17D4 ", "\u17D4\u1794\u17D4",
                         "\u0E2F\u0E1E\u0E13\u0E2F", "\u0E13", "\u0E18", "บริษัท", "จำกัด",
                         "ได้แก่"}),
      space_before_set_({"\u0E41\u0E15\u0E48"}),
      space_after_set_({"\u0E2F", "\u0EAF", "\u17D4", "\u104B", "\u104A"}) {
  // Thai and Lao get no map here, so TokenIsASCIILike judges their tokens by normalisation alone.
  if (language == i18n::languages::BURMESE) {
    unicode_map_ = ASCIIUTF8Utils::BurmeseAsciiToUTF8Map();
  } else if (language == i18n::languages::KHMER) {
    unicode_map_ = ASCIIUTF8Utils::KhmerAsciiToUTF8Map();
  }
}

bool ThaiPostProcessor::SpaceOffset(absl::string_view s) const {
  // The length test keeps a lone "." out, while an abbreviation such as "พ.ศ." passes without
  // being in the set.
  return (s.size() > 1 && absl::EndsWith(s, ".")) || space_offset_set_.contains(s);
}
bool ThaiPostProcessor::SpaceBefore(absl::string_view s) const {
  return space_before_set_.contains(s);
}
bool ThaiPostProcessor::SpaceAfter(absl::string_view s) const {
  return space_after_set_.contains(s);
}

// Only adds separators and never removes one that spacing has set. In "ไป ๆ มา" the middle token
// gets a space on both sides; in "ดี แต่ ไม่" the word "แต่" gets one only before it.
bool ThaiPostProcessor::Finish(PreProcText* text) const {
  VLOG(2) << "ThaiPostProcessor, After CJK postproc: '" << text->GetString(" ", "\n") << "'";
  const bool zero_width = language_ == i18n::languages::KHMER ||
                          language_ == i18n::languages::LAOTHIAN;
  for (int u = 0; u < text->NUnits(); ++u) {
    TextUnit* unit = text->GetUnit(u);
    for (int i = 0; i < unit->NTokens(); ++i) {
      Token* prev = i > 0 ? unit->GetToken(i - 1) : nullptr;
      Token* cur = unit->GetToken(i);
      if (prev != nullptr && SpaceOffset(prev->text)) {
        prev->space_before = true;
        cur->space_before = true;
      }
      if (SpaceOffset(cur->text)) cur->space_before = true;
      if (SpaceBefore(cur->text)) cur->space_before = true;
      if (prev != nullptr) {
        if (SpaceAfter(prev->text)) cur->space_before = true;
        // Must follow the other rules, because the zero-width space goes only where none of them
        // left a visible one. A unit's first token never gets it.
        if (zero_width && !cur->space_before) cur->zero_width_space_before = true;
      }
    }
  }
  return true;
}

}  // namespace legacy_postproc
}  // namespace nlp
