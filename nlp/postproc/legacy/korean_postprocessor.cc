/*
 * Spaces Korean text in a single pass that decides, token by token, whether a separator stands
 * before it. PostProcess calls SetSpace, which hands each unit to SetSpaceUnit along with quote
 * counts that run on through the whole text. Listed suffixes, closing marks and hyphens join the
 * word before them, while opening marks join the word after. The suffix list is compiled in and
 * split once, in the constructor.
 */
#include "nlp/postproc/legacy/korean_postprocessor.h"

#include "absl/strings/str_split.h"
#include "i18n/utf8/letter.h"
#include "nlp/postproc/internal/char_classes.h"

namespace nlp {
namespace legacy_postproc {
namespace {

constexpr char kKoreanSuffixText[] =
#include "nlp/postproc/legacy/korean_suffixes.inc"
    ;

// These marks are in both quote classes; in Korean text they open a quotation
// and keep the separator before them, as the straight quotes that open do.
bool IsKoreanOpeningQuoteMark(absl::string_view t) {
  return t == "\u201C" || t == "\u2018" || t == "\u00AB" || t == "\u2039";
}

}  // namespace

KoreanPostProcessor::KoreanPostProcessor(const Language& language)
    : BasePostProcessor(language) {
  for (absl::string_view s : absl::StrSplit(kKoreanSuffixText, '\n')) suffixes_.emplace(s);
}

absl::Status KoreanPostProcessor::PostProcess(const Language&, absl::string_view, bool, bool,
                                              PreProcText* text) const {
  SetSpace(text);
  return absl::OkStatus();
}

void KoreanPostProcessor::SetSpace(PreProcText* text) const {
  int apostrophe_count = 0;
  int double_quote_count = 0;
  for (int u = 0; u < text->NUnits(); ++u) {
    SetSpaceUnit(text->GetUnit(u), &apostrophe_count, &double_quote_count);
  }
}

// `carry` says whether the current token gets a separator before it, and `follows` becomes `carry`
// for the next. In "나 는 사과", "는" is a suffix and clears it, then "사과" receives the default true.
void KoreanPostProcessor::SetSpaceUnit(TextUnit* unit, int* apostrophe_count,
                                       int* double_quote_count) const {
  bool carry = false;
  for (int i = 0; i < unit->NTokens(); ++i) {
    Token* prev = i > 0 ? unit->GetToken(i - 1) : nullptr;
    Token* cur = unit->GetToken(i);
    bool follows = true;
    if (cur->text == "-") {
      follows = false;
      carry = false;
    } else if (cur->text == "--") {
      // Only the text changes: unlike a single hyphen, this one keeps the separators around it.
      cur->SetString("-");
      cur->SetRawString("-");
    }
    const std::string& t = cur->text;
    bool suffix_test = true;
    const int width = t.empty() ? 0 : UTF8FirstLetterNumBytes(t.data(), static_cast<int>(t.size()));
    // Holds for a token of one letter, whatever its byte length. Longer tokens skip the mark tests
    // and go straight to the suffix lookup.
    if (!t.empty() && width == static_cast<int>(t.size())) {
      suffix_test = false;
      if (t == "\"" || t == "'") {
        int* count = t == "\"" ? double_quote_count : apostrophe_count;
        ++*count;
        follows = false;
        // An odd count opens, so the separator before it stays; an even count closes and joins the
        // word before.
        carry = *count % 2 == 1;
      } else if (CharClasses::IsCloseQuote(t) && !IsKoreanOpeningQuoteMark(t)) {
        follows = false;
        carry = false;
      } else if (CharClasses::IsOpenQuote(t)) {
        // The open quote keeps its separator and leaves the word before alone.
        cur->space_before = true;
        carry = false;  // the word after joins the quote
        // Skips the shared tail, which would otherwise mark the previous token as joined.
        continue;
      } else if (CharClasses::IsEndSentencePunctuation(t) ||
                 CharClasses::IsCloseExpressionPunctuation(t) || t == "," || t == ";") {
        carry = false;
      } else if (CharClasses::IsOpenExpressionPunctuation(t)) {
        follows = false;
      } else {
        suffix_test = true;
      }
    }
    // An empty token matches the empty entry and so gets no separator.
    if (suffix_test && suffixes_.find(t) != suffixes_.end()) carry = false;
    cur->space_before = carry;
    if (prev != nullptr && !carry) prev->no_space_after = true;
    carry = follows;
  }
  // An opening quote may have asked for a separator even at the start of a unit.
  if (unit->NTokens() > 0) unit->GetToken(0)->space_before = false;
}

}  // namespace legacy_postproc
}  // namespace nlp
