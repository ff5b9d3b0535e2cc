/*
 * Regroups white-space-separated pieces of text into sentences. Break walks the input units in
 * order and, for each neighbouring pair, either opens a new output unit or adds the tokens to the
 * current one; with letter checking on, pairs holding a letter of the covered scripts are decided
 * by ShouldBeBroken. That method reduces both sides to lengths and edge characters and combines
 * them by the rule the strategy string selects. The letter set is built in the constructor and
 * only read afterwards.
 */
#include "nlp/preproc/segmentation/thai_sentence_breaker.h"

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "i18n/utf8/unicodeset.h"
#include "util/utf8/unicode/unicodetext.h"
#include "util/utf8/unicode/unilib.h"

namespace {

constexpr int kThaiShortPieceChars = 13;

char32_t ThaiLastChar(const UnicodeText& text) { return *--text.end(); }

// Symbols such as $, + and = count too, and so do the four sentence ends, so a caller that means
// other punctuation has to exclude those itself.
bool ThaiIsPunctuation(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || c == 0x5B ||
         (c >= 0x5D && c <= 0x60) || (c >= 0x7B && c <= 0x7E) || (c >= 0xA1 && c <= 0xBF) ||
         c == 0xD7 || c == 0xF7 || (c >= 0x2018 && c <= 0x201F) || c == 0x2039 || c == 0x203A;
}

bool ThaiEndsSentence(absl::string_view coerced) {
  if (coerced.empty()) return false;
  // One byte is enough: in UTF-8 the bytes of a multi-byte character are 0x80 or above, so an
  // ASCII value here is a whole character.
  char c = coerced.back();
  return c == '.' || c == '!' || c == ';' || c == '?';
}

std::string ThaiJoinedTokens(const TextUnit& unit) { return unit.GetString(""); }

}  // namespace

ThaiSentenceBreaker::ThaiSentenceBreaker() {
  const i18n_utils::UnicodeSet lao(absl::string_view("[:Lao:]"));
  const i18n_utils::UnicodeSet khmer(absl::string_view("[:Khmer:]"));
  const i18n_utils::UnicodeSet myanmar(absl::string_view("[:Myanmar:]"));
  auto set = i18n_utils::UnicodeSet::UnionOf({&i18n_utils::ThaiLetter(), &lao, &khmer, &myanmar});
  CHECK(set.ok()) << set.status();
  applicable_letters_ = new i18n_utils::UnicodeSet(*set);
}

ThaiSentenceBreaker::~ThaiSentenceBreaker() { delete applicable_letters_; }

bool ThaiSentenceBreaker::HasStrategy(absl::string_view name, absl::string_view strategy) const {
  return absl::StrContains(strategy, name);
}

bool ThaiSentenceBreaker::ContainsApplicableLetter(absl::string_view text) const {
  // SpanNot gives the length of the leading stretch without a letter of the set; if that is
  // shorter than the text, a letter follows. Empty text gives 0 < 0, false.
  return applicable_letters_->SpanNot(text.data(), static_cast<int>(text.size())) <
         static_cast<int>(text.size());
}

bool ThaiSentenceBreaker::IsShort(const UnicodeText& text) {
  return text.size() < kThaiShortPieceChars;
}

bool ThaiSentenceBreaker::IsParen(const UnicodeText& text) {
  if (text.empty()) return false;
  char32_t c = *text.begin();
  return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

bool ThaiSentenceBreaker::EndsWithSentenceEnd(const UnicodeText& text) {
  if (text.empty()) return false;
  char32_t c = ThaiLastChar(text);
  return c == '.' || c == '!' || c == ';' || c == '?';
}

bool ThaiSentenceBreaker::EndsWithPunctuation(const UnicodeText& text) {
  return !text.empty() && ThaiIsPunctuation(ThaiLastChar(text));
}

bool ThaiSentenceBreaker::EndsWithPeriod(const UnicodeText& text) {
  return !text.empty() && ThaiLastChar(text) == '.';
}

bool ThaiSentenceBreaker::ShouldBeBroken(const std::string& left, const std::string& right,
                                         const std::string& strategy) {
  if (left.empty() || right.empty()) return false;
  // Invalid text is repaired in copies. PointToUTF8 refers to their bytes without copying, so they
  // must stay unchanged while left_text and right_text are in use.
  std::string left_copy = left;
  std::string right_copy = right;
  UniLib::CoerceToInterchangeValid(&left_copy, ' ');
  UniLib::CoerceToInterchangeValid(&right_copy, ' ');
  UnicodeText left_text;
  UnicodeText right_text;
  left_text.PointToUTF8(left_copy.data(), static_cast<int>(left_copy.size()));
  right_text.PointToUTF8(right_copy.data(), static_cast<int>(right_copy.size()));

  const bool left_short = IsShort(left_text);
  const bool right_short = IsShort(right_text);
  const bool right_paren = IsParen(right_text);
  const bool left_ends_sentence = EndsWithSentenceEnd(left_text);
  const bool left_punct = EndsWithPunctuation(left_text);
  const bool left_period = EndsWithPeriod(left_text);
  VLOG(2) << "left_ends_sentence: " << left_ends_sentence
          << "; left_ends_with_punctuation: " << left_punct;

  bool answer;
  if (HasStrategy("noneshort", strategy)) {
    if (left_short || right_short) {
      // Beside a short piece a break needs a sentence end, and a period after a short left side
      // does not count: "No." stays joined, "No!" breaks.
      answer = left_ends_sentence && !(left_short && left_period);
    } else {
      answer = left_ends_sentence || !left_punct;
    }
  } else {
    CHECK(HasStrategy("after25ng", strategy))
        << "Unrecognized Thai reordering strategy: " << strategy;
    if ((left_punct && !left_ends_sentence) || right_paren) {
      answer = false;
    } else {
      // At least 9 characters are needed even after a sentence end, so "Stop!" with 5 does not
      // break. The length of the right side plays no part.
      answer = left_text.size() > 8;
    }
  }
  VLOG(2) << "ShouldBeBroken(" << left << ", " << right << ", " << strategy << "): " << answer;
  return answer;
}

bool ThaiSentenceBreaker::ShouldBeBroken(const TextUnit& left, const TextUnit& right,
                                         const std::string& strategy) {
  return ShouldBeBroken(ThaiJoinedTokens(left), ThaiJoinedTokens(right), strategy);
}

bool ThaiSentenceBreaker::ShouldAddPeriodAfter(const TextUnit& unit, const std::string& strategy) {
  if (!HasStrategy("add_periods", strategy)) return false;
  std::string text = ThaiJoinedTokens(unit);
  if (text.empty()) return false;
  UniLib::CoerceToInterchangeValid(&text, ' ');
  return !ThaiEndsSentence(text);
}

void ThaiSentenceBreaker::Break(const PreProcText& input, const std::string& strategy,
                                bool check_letters, PreProcText* output) {
  output->Clear();
  VLOG(2) << "Break: " << input.GetString(" ", " | ");
  TextUnit* current = nullptr;
  for (int i = 0; i < input.NUnits(); ++i) {
    const TextUnit* unit = input.GetUnit(i);
    if (i == 0) {
      current = output->AppendNewUnit();
    } else {
      const TextUnit* previous = input.GetUnit(i - 1);
      bool new_sentence = true;
      if (check_letters && (ContainsApplicableLetter(ThaiJoinedTokens(*previous)) ||
                            ContainsApplicableLetter(ThaiJoinedTokens(*unit)))) {
        new_sentence = ShouldBeBroken(*previous, *unit, strategy);
      }
      if (new_sentence) {
        VLOG(2) << "Break.";
        // The previous unit supplied the last tokens of current, so its ending decides about the
        // period, which must be added before current moves on.
        if (ShouldAddPeriodAfter(*previous, strategy)) current->AppendToken(".");
        current = output->AppendNewUnit();
      } else {
        VLOG(2) << "No break.";
      }
    }
    for (int t = 0; t < unit->NTokens(); ++t) {
      const std::string& text = unit->GetConstToken(t)->text;
      current->AppendToken(Token(text, text, /*space_before=*/true));
    }
    VLOG(2) << "After finishing segment " << i << ": " << output->GetString(" ", " | ");
  }
  // No later unit closes the last sentence in the loop. The count is tested first, because empty
  // input leaves current null.
  if (input.NUnits() > 0 && ShouldAddPeriodAfter(*input.GetUnit(input.NUnits() - 1), strategy)) {
    current->AppendToken(".");
  }
}
