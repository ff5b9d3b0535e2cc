// Character-level helpers of the segmenter: splitting UTF-8 text into
// characters, the character sentence, break characters and span checks.
//
//   std::vector<absl::string_view> chars;
//   SegmenterUtils::GetUTF8Chars(text, &chars);   // none for invalid text
//   SegmenterUtils::SetCharsAsTokens(text, chars, &sentence);
//   if (SegmenterUtils::IsBreakChar(chars[0])) ...
//
// A character's length comes from its lead byte alone (a stray
// continuation byte counts as one byte); a NUL byte or a character cut off
// at the end makes the whole text invalid. All functions may be called
// from several threads.
#ifndef NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_SEGMENTER_UTILS_H_
#define NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_SEGMENTER_UTILS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "nlp/pomar/components/common/mobile/sentence.pb.h"

namespace nlp_pomar {
namespace mobile {

// What a character does to a segment; nothing consults it yet.
enum SEGMENT_PROPERTY {
  SEGMENT_PROPERTY_NONE = 0,
  // A Thai following vowel or tone mark.
  SEGMENT_PROPERTY_FOLLOWING = 1,
};

class SegmenterUtils {
 public:
  static constexpr int kLineSeparator = 0x2028;
  static constexpr int kParagraphSeparator = 0x2029;

  // Views of the characters of `text` (cleared first). An invalid text gives
  // none: its byte length is logged at ERROR at most once a minute, the
  // text itself only at VLOG(1).
  static void GetUTF8Chars(absl::string_view text, std::vector<absl::string_view>* chars);

  // One token per character: its word, first and last (inclusive) byte
  // offsets; a view outside `text` gets 0 for both. The sentence's text is
  // `text`.
  static void SetCharsAsTokens(absl::string_view text, const std::vector<absl::string_view>& chars,
                               Sentence* sentence);

  // TAB, LF and the characters of GetBreakCharSet(); not CR.
  static bool IsBreakChar(absl::string_view ch);
  // 2 for LF and U+2028, 3 for U+2029, 1 for other break characters, else 0.
  static int BreakLevel(absl::string_view ch);

  // Whether the token's offsets are a non-empty span of the sentence text
  // that starts and ends on character boundaries.
  static bool IsValidSegment(const Sentence& sentence, const Token& token);

  // The spaces and separators that always end a word (built once).
  static const absl::flat_hash_set<std::string>& GetBreakCharSet();
  // The Thai following vowels and tone marks (built once).
  static const std::map<std::string, SEGMENT_PROPERTY>& GetSegmentProperties();
  // Adds the UTF-8 form of a code point (one to four bytes).
  static void AddChar(int code_point, absl::flat_hash_set<std::string>* set);
};

namespace utils {

// The end of the longest prefix of whole characters, stopping before a NUL
// byte or a character that would run past `length`.
const char* GetSafeEndOfUtf8String(const char* text, size_t length);

}  // namespace utils

namespace internal {

// Lets one event through per period; the first always passes. Lock-free.
class LogRateLimiter {
 public:
  explicit LogRateLimiter(absl::Duration period) : period_(absl::ToInt64Nanoseconds(period)) {}
  bool Allow(absl::Time now);

 private:
  const int64_t period_;
  std::atomic<int64_t> next_allowed_{INT64_MIN};
};

}  // namespace internal
}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_SEGMENTATION_MOBILE_SEGMENTER_UTILS_H_
