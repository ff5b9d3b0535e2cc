/*
 * Splits text into UTF-8 characters, turns them into the tokens of a Sentence, and tells whether a
 * character is a break, how strong a break it is, and whether a token spans whole characters.
 * SetCharsAsTokens needs the text that GetUTF8Chars split, because it finds byte offsets by
 * pointer distance. The lookup tables are built on first use and then only read, so threads can
 * share them.
 */
#include "nlp/pomar/components/segmentation/mobile/segmenter_utils.h"

#include <functional>

#include "absl/log/log.h"
#include "strings/encoding/log_excerpt.h"
#include "util/utf8/unicode/lead_byte.h"
#include "util/utf8/unicode/rune.h"

namespace nlp_pomar {
namespace mobile {
namespace {

std::string Utf8Of(int code_point) {
  char buf[UTFmax];
  const Rune rune = code_point;
  return std::string(buf, runetochar(buf, &rune));
}

// Lead bytes of the members of the break set: anything else is no break,
// without a hash lookup.
bool MayBeBreakLead(unsigned char lead) {
  // Must cover the lead byte of each code point in GetBreakCharSet: U+00A0 is C2 A0, U+3000 is E3
  // 80 80 and U+E5E5 is EE 97 A5. A new member with another lead needs a case here, or IsBreakChar
  // says no while BreakLevel says 1.
  switch (lead) {
    case 0x20:
    case 0xC2:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xEE:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool internal::LogRateLimiter::Allow(absl::Time now) {
  const int64_t t = absl::ToUnixNanos(now);
  int64_t next = next_allowed_.load(std::memory_order_relaxed);
  // A failed exchange reloads next, so a thread that lost the race tests again and gives up if the
  // winner moved the time on. With a period of 60 s, a yes at 100 s blocks until 160 s.
  while (t >= next) {
    if (next_allowed_.compare_exchange_weak(next, t + period_, std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

void SegmenterUtils::GetUTF8Chars(absl::string_view text, std::vector<absl::string_view>* chars) {
  chars->clear();
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = static_cast<size_t>(UniLib::LeadByteLength(text[i]));
    // A NUL or a character cut off at the end empties the result, so callers get all the
    // characters or none: for the bytes 61 E6 BC, E6 needs 3 bytes and only 2 are left.
    if (lead == 0 || length > text.size() - i) {
      static internal::LogRateLimiter* const limiter =
          new internal::LogRateLimiter(absl::Seconds(60));
      // The text may be private: its length says enough at ERROR.
      if (limiter->Allow(absl::Now())) {
        LOG(ERROR) << "Input text not valid utf8: " << text.size() << " bytes";
      }
      VLOG(1) << "Input text not valid utf8: " << TOLVAx_strings::LogExcerpt(text);
      chars->clear();
      return;
    }
    chars->push_back(text.substr(i, length));
    i += length;
  }
}

void SegmenterUtils::SetCharsAsTokens(absl::string_view text,
                                      const std::vector<absl::string_view>& chars,
                                      Sentence* sentence) {
  sentence->clear_token();
  sentence->set_sentence_text(text.data(), text.size());
  // A view may come from another buffer, and std::less orders unrelated pointers where the
  // built-in < gives no guarantee.
  const std::less<const char*> before;
  for (absl::string_view ch : chars) {
    Token* token = sentence->add_token();
    token->set_word(ch.data(), ch.size());
    const bool inside = !before(ch.data(), text.data()) &&
                        !before(text.data() + text.size(), ch.data() + ch.size());
    if (inside && !ch.empty()) {
      const int first = static_cast<int>(ch.data() - text.data());
      token->set_first_byte(first);
      token->set_last_byte(first + static_cast<int>(ch.size()) - 1);
    } else {
      // The token is kept even without a real position, so token i still stands for chars[i].
      token->set_first_byte(0);
      token->set_last_byte(0);
    }
  }
}

bool SegmenterUtils::IsBreakChar(absl::string_view ch) {
  if (ch.empty()) return false;
  const unsigned char lead = static_cast<unsigned char>(ch[0]);
  if (lead == '\t' || lead == '\n') return true;
  if (!MayBeBreakLead(lead)) return false;
  return GetBreakCharSet().contains(ch);
}

int SegmenterUtils::BreakLevel(absl::string_view ch) {
  if (ch.empty()) return 0;
  if (ch[0] == '\n') return 2;
  // Both separators are also in the break set, so they must be tested before it or they would get
  // level 1.
  if (ch == Utf8Of(kLineSeparator)) return 2;
  if (ch == Utf8Of(kParagraphSeparator)) return 3;
  if (ch[0] == '\t' || GetBreakCharSet().contains(ch)) return 1;
  return 0;
}

bool SegmenterUtils::IsValidSegment(const Sentence& sentence, const Token& token) {
  const std::string& text = sentence.sentence_text();
  const int64_t size = static_cast<int64_t>(text.size());
  const int64_t first = token.first_byte();
  const int64_t last = token.last_byte();
  if (token.word().empty() || first < 0 || first > last || last >= size) return false;
  if (UniLib::IsTrailByte(text[first])) return false;
  // Comparing with size first avoids looking for a byte after the text. In a漢b, bytes 1 to 3 pass,
  // while 1 to 2 fail because byte 3 is a trail byte.
  return last + 1 == size || !UniLib::IsTrailByte(text[last + 1]);
}

const absl::flat_hash_set<std::string>& SegmenterUtils::GetBreakCharSet() {
  static const absl::flat_hash_set<std::string>* const set = [] {
    auto* s = new absl::flat_hash_set<std::string>;
    for (int c : {kLineSeparator, kParagraphSeparator, 0x0020, 0x00A0, 0x1680, 0x180E, 0x202F,
                  0x205F, 0x3000, 0xE5E5}) {
      AddChar(c, s);
    }
    for (int c = 0x2000; c <= 0x200A; ++c) AddChar(c, s);
    return s;
  }();
  return *set;
}

const std::map<std::string, SEGMENT_PROPERTY>& SegmenterUtils::GetSegmentProperties() {
  static const std::map<std::string, SEGMENT_PROPERTY>* const properties = [] {
    auto* p = new std::map<std::string, SEGMENT_PROPERTY>;
    for (int c : {0x0E30, 0x0E34, 0x0E35, 0x0E37, 0x0E36, 0x0E38, 0x0E39, 0x0E31, 0x0E32, 0x0E33,
                  0x0E45, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E47, 0x0E4C}) {
      (*p)[Utf8Of(c)] = SEGMENT_PROPERTY_FOLLOWING;
    }
    return p;
  }();
  return *properties;
}

void SegmenterUtils::AddChar(int code_point, absl::flat_hash_set<std::string>* set) {
  set->insert(Utf8Of(code_point));
}

const char* utils::GetSafeEndOfUtf8String(const char* text, size_t length) {
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t char_length = static_cast<size_t>(UniLib::LeadByteLength(text[i]));
    // Stops where GetUTF8Chars would give up but keeps what came before: with 漢漢 cut to length 4,
    // the second lead needs 3 bytes and has 1, so the result is text + 3.
    if (lead == 0 || char_length > length - i) break;
    i += char_length;
  }
  return text + i;
}

}  // namespace mobile
}  // namespace nlp_pomar
