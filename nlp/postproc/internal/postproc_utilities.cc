/*
 * Decides and records what goes between two output tokens, and answers small questions about
 * segments and text. Token annotations are first folded into a UserOutputToken, from which
 * GetSeparator picks the separator by fixed precedence; SetSeparator writes the same annotations,
 * so the two must be changed together. Segment flags are stored as the mere presence of an
 * annotation. The text checks look at whole marks or at the first relevant character.
 */
#include "nlp/postproc/internal/postproc_utilities.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "i18n/utf8/encodingutils.h"
#include "i18n/utf8/letter.h"
#include "nlp/postproc/internal/char_classes.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "unicode/uchar.h"
#include "unicode/utf8.h"

namespace nlp {
namespace {

// Does nothing when the type is already there, so an existing entry keeps its labels; a caller
// that wants a fresh one removes it first.
void AddTokenAnnotation(TokenAnnotation::AnnotationTypes type, Token* token) {
  CHECK(token != nullptr);
  if (PreprocUtilities::GetTokenAnnotationIndex(*token, type) < 0) {
    token->add_annotation()->set_type(type);
  }
}

void RemoveTokenAnnotation(TokenAnnotation::AnnotationTypes type, Token* token) {
  CHECK(token != nullptr);
  const int index = PreprocUtilities::GetTokenAnnotationIndex(*token, type);
  if (index < 0) return;
  token->mutable_annotation()->DeleteSubrange(index, 1);
}

void SetSegmentFlag(SegmentAnnotation::AnnotationTypes type, bool value, Segment* segment) {
  CHECK(segment != nullptr);
  const int index = PreprocUtilities::GetSegmentAnnotationIndex(*segment, type);
  if (value && index < 0) segment->add_annotation()->set_type(type);
  if (!value && index >= 0) segment->mutable_annotation()->DeleteSubrange(index, 1);
}

bool IsGeorgianCodePoint(int cp) {
  return (cp >= 0x10A0 && cp <= 0x10FF) || (cp >= 0x2D00 && cp <= 0x2D2F);
}

// Gives -1 for empty text, which lies outside the Georgian ranges, so callers need no separate
// check.
int FirstCodePoint(absl::string_view text) {
  if (text.empty()) return -1;
  int cp = 0;
  EncodingUtils::DecodeUTF8Char(text.data(), static_cast<int>(text.size()), &cp);
  return cp;
}

}  // namespace

// The text has three sources, later ones winning: the token's surface, the legacy raw text, then a
// user-output annotation. Without a legacy token the two legacy flags keep their declared
// defaults.
UserOutputToken::UserOutputToken(const ::Token* legacy, const Token& token, int index)
    : index(index), text(token.surface()) {
  if (legacy != nullptr) {
    legacy_space_before = legacy->space_before;
    legacy_no_space_after = legacy->no_space_after;
    text = legacy->raw_text;
  }
  for (const TokenAnnotation& annotation : token.annotation()) {
    switch (annotation.type()) {
      case TokenAnnotation::RIFT_GROUPS:
        if (annotation.label_size() == 0) {
          LOG(WARNING) << "TokenAnnotation::RIFT_GROUP is defined, "
                       << "but no value is specified";
        } else {
          rift_group = annotation.label(0).value();
        }
        break;
      case TokenAnnotation::POSTPROC_ATTACH_TO_NEXT_TOKEN:
        attach_to_next = true;
        break;
      case TokenAnnotation::POSTPROC_HAS_PRECEDING_SPACE:
        has_preceding_space = true;
        // Without a label the separator stays as it was; GetSeparator reads an empty one as a
        // single space.
        if (annotation.label_size() > 0) separator = annotation.label(0).data();
        break;
      case TokenAnnotation::POSTPROC_USER_OUTPUT: {
        if (annotation.label_size() == 0) {
          LOG(WARNING) << "TokenAnnotation::POSTPROC_USER_OUTPUT is defined, "
                       << "but no data is specified";
          break;
        }
        const std::string& data = annotation.label(0).data();
        // Data with one of these endings is not taken as output: "ab~~POS=TRUNC" leaves the raw
        // text or surface in place.
        if (!absl::EndsWith(data, "~~POS=TRUNC") && !absl::EndsWith(data, "~~POS=HEADCOMP")) {
          text = data;
        }
        break;
      }
      default:
        break;
    }
  }
}

// The first matching rule wins. Leaving a rift group gives a space even if the left token
// attaches: group 2 followed by 3 yields " ". A left token in no group (-1) skips that rule,
// whatever the right one has.
std::string PostprocUtilities::GetSeparator(const UserOutputToken& left,
                                            const UserOutputToken& right) {
  if (left.rift_group != -1 && left.rift_group != right.rift_group) return " ";
  if (left.attach_to_next && !right.has_preceding_space) return "";
  // Reached with attach_to_next set as well, so a preceding space on the right beats attachment on
  // the left.
  if (right.has_preceding_space) return right.separator.empty() ? " " : right.separator;
  // With no annotation deciding, the legacy flags must agree on a space: either side can suppress
  // it.
  if (left.legacy_no_space_after || !right.legacy_space_before) return "";
  return " ";
}

std::string PostprocUtilities::GetSeparator(const Token& left, const Token& right) {
  return GetSeparator(UserOutputToken(nullptr, left, 0), UserOutputToken(nullptr, right, 0));
}

// Stores the separator so that GetSeparator reads it back, unless the rift-group rule decides
// first. An empty one becomes an attach mark on the left, a default one an unlabelled mark on the
// right, and any other a mark labelled with its text.
void PostprocUtilities::SetSeparator(absl::string_view separator, Token* left_token,
                                     Token* right_token) {
  CHECK(left_token != nullptr);
  CHECK(right_token != nullptr);
  Token* left = left_token;
  Token* right = right_token;
  // Both old marks go first. A leftover preceding-space mark on the right would override a new
  // attach mark, and its old label would survive a change to the default separator, because adding
  // skips existing types.
  RemoveTokenAnnotation(TokenAnnotation::POSTPROC_ATTACH_TO_NEXT_TOKEN, left);
  RemoveTokenAnnotation(TokenAnnotation::POSTPROC_HAS_PRECEDING_SPACE, right);
  if (separator.empty()) {
    AddTokenAnnotation(TokenAnnotation::POSTPROC_ATTACH_TO_NEXT_TOKEN, left);
    return;
  }
  AddTokenAnnotation(TokenAnnotation::POSTPROC_HAS_PRECEDING_SPACE, right);
  if (IsDefaultSeparator(separator)) return;
  // The index is valid because the mark was added just above.
  TokenAnnotation* annotation = right->mutable_annotation(PreprocUtilities::GetTokenAnnotationIndex(
      *right, TokenAnnotation::POSTPROC_HAS_PRECEDING_SPACE));
  annotation->clear_label();
  annotation->add_label()->set_data(std::string(separator));
}

bool PostprocUtilities::IsTitleOrHeadline(const Segment& segment) {
  return PreprocUtilities::GetSegmentAnnotation(segment,
                                                SegmentAnnotation::POSTPROC_TITLE_OR_HEADLINE) !=
         nullptr;
}

void PostprocUtilities::SetTitleOrHeadline(bool value, Segment* segment) {
  SetSegmentFlag(SegmentAnnotation::POSTPROC_TITLE_OR_HEADLINE, value, segment);
}

bool PostprocUtilities::IsPartialSentence(const Segment& segment) {
  return PreprocUtilities::GetSegmentAnnotation(segment,
                                                SegmentAnnotation::POSTPROC_PARTIAL_SENTENCE) !=
         nullptr;
}

void PostprocUtilities::SetPartialSentence(bool value, Segment* segment) {
  SetSegmentFlag(SegmentAnnotation::POSTPROC_PARTIAL_SENTENCE, value, segment);
}

bool PostprocUtilities::IsPunctuation(absl::string_view text) {
  if (text.size() == 1 && absl::string_view("!,-./:;=?").find(text[0]) != absl::string_view::npos) {
    return true;
  }
  for (absl::string_view mark : {"\u060C", "\uFF0C", "\u3001", "\uFF01", "\uFF1F", "\u3002"}) {
    if (text == mark) return true;
  }
  // Accepts a few marks padded with one space on each side: " , " has the inner text "," and
  // passes, while " . " does not. The minimum of 3 keeps " " and "  " out.
  if (text.size() >= 3 && text.front() == ' ' && text.back() == ' ') {
    const absl::string_view inner = text.substr(1, text.size() - 2);
    for (absl::string_view mark : {",", "-", ";", "\u060C", "\uFF0C", "\u3001"}) {
      if (inner == mark) return true;
    }
  }
  return CharClasses::IsOpenQuote(text) || CharClasses::IsCloseQuote(text) ||
         CharClasses::IsStartSentencePunctuation(text) ||
         CharClasses::IsEndSentencePunctuation(text) ||
         CharClasses::IsOpenExpressionPunctuation(text) ||
         CharClasses::IsCloseExpressionPunctuation(text) ||
         CharClasses::IsOpenPunctuation(text) || CharClasses::IsClosePunctuation(text) ||
         CharClasses::IsLeadingSentencePunctuation(text) ||
         CharClasses::IsTrailingSentencePunctuation(text);
}

// Looks only at the first character; null and empty text give false.
bool PostprocUtilities::IsGeorgian(const char* text) {
  if (text == nullptr) return false;
  return IsGeorgianCodePoint(FirstCodePoint(text));
}

bool PostprocUtilities::StartsWithLowerCase(absl::string_view text) {
  size_t i = 0;
  // U8_NEXT works with 32-bit offsets, so the scanned length is capped.
  const int32_t size = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  while (i < static_cast<size_t>(size)) {
    // U8_NEXT advances this copy, so `i` still points at the character that ends the loop. Spaces,
    // punctuation and symbols are skipped: in "(abc" the test falls on `a`. Malformed bytes give a
    // negative value and stop the scan.
    int32_t next = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(text.data(), next, size, c);
    if (c < 0 || !(u_isUWhiteSpace(c) || (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) != 0)) {
      break;
    }
    i = static_cast<size_t>(next);
  }
  // Empty text, or text of skipped characters only, has no letter to test.
  if (i >= text.size()) return false;
  const absl::string_view rest = text.substr(i);
  // Georgian is ruled out before the general test, so it never counts as lower case here.
  if (IsGeorgianCodePoint(FirstCodePoint(rest))) return false;
  return UTF8IsFirstCharLower(rest.data(), static_cast<int>(rest.size()));
}

}  // namespace nlp
