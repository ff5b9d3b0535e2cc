/*
 * Converts between Hangul text, jamo indexes and jamo spellings, using arithmetic on Unicode's
 * contiguous ranges and constant tables that share one index order. Text is decoded to code
 * points, classified by range and turned into an index; the way back reads a table or adds the
 * index origin. Syllables are split by division into lead, vowel and tail, and the word and
 * alternative spellings are built on that split. Nothing here keeps state between calls, so the
 * functions can be called in any order, but the tables and the index origins must change together.
 */
#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_join.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr int kKoreanSyllablesPerLead = 588;  // 21 vowels x 28 tails
constexpr int kKoreanTailsPerVowel = 28;
constexpr int kKoreanLeadCount = 19;
constexpr int kKoreanVowelCount = 21;
// The two fillers lie just outside the modern lead and vowel ranges, so classification has to name
// them separately. They have a type but no index.
constexpr int kLeadFillerCodePoint = 0x115F;
constexpr int kVowelFillerCodePoint = 0x1160;
// Index origins: a jamo's index is its code point minus these.
constexpr int kLeadIndexOrigin = 0x10FF;
// This is the vowel filler's own code point, so the first vowel, U+1161, gets index 1 and 0 stays
// free for "none".
constexpr int kVowelIndexOrigin = 0x1160;
// One before the first tail: U+11A8 gets 1 and U+11C2 gets 27, the same numbers the syllable
// arithmetic yields as remainders.
constexpr int kTailIndexOrigin = 0x11A7;
// Compatibility vowel minus conjoining vowel.
constexpr int kCompatVowelOffset = 8174;

bool InRange(int c, int first, int last) { return c >= first && c <= last; }

std::string KoreanCodePointString(int code_point) {
  std::string out;
  string_utils::AppendUTF8Char(static_cast<char32_t>(code_point), &out);
  return out;
}

// Old letters keep their code point within the conjoining block through a
// 16-bit index, whichever side of the origin they lie.
int KoreanIndexCodePoint(uint16_t index, int origin) {
  // The cast undoes the wrap of a letter below the origin. U+113C on the tail side is stored as
  // 0x113C - 0x11A7, which wraps to 0xFF95; adding 0x11A7 gives 0x1113C, and cutting to 16 bits
  // restores 0x113C.
  return static_cast<uint16_t>(index + origin);
}

}  // namespace

const char* const KoreanDataUtils::kCombinedLeadJamos[] = {
    "", "\u1100", "\u1101", "\u1102", "\u1103", "\u1104", "\u1105", "\u1106", "\u1107", "\u1108",
    "\u1109", "\u110A", "\u110B", "\u110C", "\u110D", "\u110E", "\u110F", "\u1110", "\u1111", "\u1112",
};
// Must stay parallel to kCombinedLeadJamos: index 2 is U+1101 there and U+1100 twice here.
const char* const KoreanDataUtils::kLeadJamos[] = {
    "", "\u1100", "\u1100\u1100", "\u1102", "\u1103", "\u1103\u1103", "\u1105",
    "\u1106", "\u1107", "\u1107\u1107", "\u1109", "\u1109\u1109", "\u110B", "\u110C",
    "\u110C\u110C", "\u110E", "\u110F", "\u1110", "\u1111", "\u1112",
};
const char* const KoreanDataUtils::kCombinedVowelJamos[] = {
    "", "\u1161", "\u1162", "\u1163", "\u1164", "\u1165", "\u1166", "\u1167", "\u1168", "\u1169",
    "\u116A", "\u116B", "\u116C", "\u116D", "\u116E", "\u116F", "\u1170", "\u1171", "\u1172", "\u1173",
    "\u1174", "\u1175",
};
// Compounds of two vowels are split, such as index 10, U+116A, into U+1169 and U+1161. Vowels like
// U+1162 and U+1166 stay whole.
const char* const KoreanDataUtils::kVowelJamos[] = {
    "", "\u1161", "\u1162", "\u1163", "\u1164", "\u1165", "\u1166",
    "\u1167", "\u1168", "\u1169", "\u1169\u1161", "\u1169\u1162", "\u1169\u1175", "\u116D",
    "\u116E", "\u116E\u1165", "\u116E\u1166", "\u116E\u1175", "\u1172", "\u1173", "\u1173\u1175",
    "\u1175",
};
const char* const KoreanDataUtils::kCombinedTailJamos[] = {
    "", "\u11A8", "\u11A9", "\u11AA", "\u11AB", "\u11AC", "\u11AD", "\u11AE", "\u11AF", "\u11B0",
    "\u11B1", "\u11B2", "\u11B3", "\u11B4", "\u11B5", "\u11B6", "\u11B7", "\u11B8", "\u11B9", "\u11BA",
    "\u11BB", "\u11BC", "\u11BD", "\u11BE", "\u11BF", "\u11C0", "\u11C1", "\u11C2",
};
// Doubled tails are split here as well as clusters: index 2 is U+11A8 twice and index 20 is U+11BA
// twice.
const char* const KoreanDataUtils::kTailJamos[] = {
    "", "\u11A8", "\u11A8\u11A8", "\u11A8\u11BA", "\u11AB", "\u11AB\u11BD", "\u11AB\u11C2",
    "\u11AE", "\u11AF", "\u11AF\u11A8", "\u11AF\u11B7", "\u11AF\u11B8", "\u11AF\u11BA", "\u11AF\u11C0",
    "\u11AF\u11C1", "\u11AF\u11C2", "\u11B7", "\u11B8", "\u11B8\u11BA", "\u11BA", "\u11BA\u11BA",
    "\u11BC", "\u11BD", "\u11BE", "\u11BF", "\u11C0", "\u11C1", "\u11C2",
};
// Serves both as the combined and as the spelled-out form, because doubled leads stay one letter
// in compatibility spelling. Clusters that occur only as tails, such as U+3133, are left out, so
// the code points are not contiguous.
const char* const KoreanDataUtils::kCompatLeadJamos[] = {
    "", "\u3131", "\u3132", "\u3134", "\u3137", "\u3138", "\u3139", "\u3141", "\u3142", "\u3143",
    "\u3145", "\u3146", "\u3147", "\u3148", "\u3149", "\u314A", "\u314B", "\u314C", "\u314D", "\u314E",
};
const char* const KoreanDataUtils::kCompatCombinedVowelJamos[] = {
    "", "\u314F", "\u3150", "\u3151", "\u3152", "\u3153", "\u3154", "\u3155", "\u3156", "\u3157",
    "\u3158", "\u3159", "\u315A", "\u315B", "\u315C", "\u315D", "\u315E", "\u315F", "\u3160", "\u3161",
    "\u3162", "\u3163",
};
const char* const KoreanDataUtils::kCompatVowelJamos[] = {
    "", "\u314F", "\u3150", "\u3151", "\u3152", "\u3153", "\u3154",
    "\u3155", "\u3156", "\u3157", "\u3157\u314F", "\u3157\u3150", "\u3157\u3163", "\u315B",
    "\u315C", "\u315C\u3153", "\u315C\u3154", "\u315C\u3163", "\u3160", "\u3161", "\u3161\u3163",
    "\u3163",
};
// U+3138, U+3143 and U+3149 are skipped because they cannot end a syllable. From index 8 on, the
// index therefore no longer follows from the code point by subtraction.
const char* const KoreanDataUtils::kCompatCombinedTailJamos[] = {
    "", "\u3131", "\u3132", "\u3133", "\u3134", "\u3135", "\u3136", "\u3137", "\u3139", "\u313A",
    "\u313B", "\u313C", "\u313D", "\u313E", "\u313F", "\u3140", "\u3141", "\u3142", "\u3144", "\u3145",
    "\u3146", "\u3147", "\u3148", "\u314A", "\u314B", "\u314C", "\u314D", "\u314E",
};
// Differs from kTailJamos in the doubled consonants: indexes 2 and 20 stay whole as U+3132 and
// U+3146, while clusters such as index 3 are split.
const char* const KoreanDataUtils::kCompatTailJamos[] = {
    "", "\u3131", "\u3132", "\u3131\u3145", "\u3134", "\u3134\u3148", "\u3134\u314E",
    "\u3137", "\u3139", "\u3139\u3131", "\u3139\u3141", "\u3139\u3142", "\u3139\u3145", "\u3139\u314C",
    "\u3139\u314D", "\u3139\u314E", "\u3141", "\u3142", "\u3142\u3145", "\u3145", "\u3146",
    "\u3147", "\u3148", "\u314A", "\u314B", "\u314C", "\u314D", "\u314E",
};
// Searched from old letter to compatibility form only. The other way would be ambiguous, since
// U+1140 and U+11EB share U+317F; some letters simply map to themselves.
const char* const KoreanDataUtils::kSingleJamo[] = {
    "\u111A", "\u3140", "\u113C", "\u113C", "\u113E", "\u113E", "\u1140", "\u317F",
    "\u114C", "\u3181", "\u114E", "\u114E", "\u1150", "\u1150", "\u1154", "\u1154",
    "\u1155", "\u1155", "\u1159", "\u3186", "\u115D", "\u3136", "\u1183", "\u1183",
    "\u1194", "\u318C", "\u119E", "\u318D", "\u11EB", "\u317F", "\u11F0", "\u3181",
    "\u11F9", "\u3186", "\u11CE", "\u316A",
};

// U+3132, at offset 1, is lead 2; U+3133, at offset 2, is a cluster that cannot lead and gets 0.
const int32_t KoreanDataUtils::kLetterToLeadConsonant[] = {
    1, 2, 0, 3, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// Offsets 7, 18 and 24 hold 0 for the doubled consonants that cannot be tails.
const int32_t KoreanDataUtils::kLetterToTailConsonant[] = {
    1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 18, 19, 20, 21, 22, 0, 23, 24, 25, 26, 27};

bool KoreanDataUtils::GetUnicodeValue(absl::string_view text, int* value) {
  if (text.empty()) return false;
  size_t pos = 0;
  const char32_t c = string_utils::DecodeUTF8Char(text, &pos);
  // Bytes left over mean more than one character, which is refused; *value is written only on
  // success.
  if (pos != text.size()) return false;
  // The decoder answers U+FFFD for ill-formed bytes.
  if (c == 0xFFFD && text != "\xEF\xBF\xBD") return false;
  *value = static_cast<int>(c);
  return true;
}

// Covers precomposed syllables only; a lone jamo such as U+1100 or U+3131 does not count.
bool KoreanDataUtils::IsHangul(absl::string_view text) {
  int c = 0;
  return GetUnicodeValue(text, &c) && InRange(c, kHangulMinUnicodeValue, kHangulMaxUnicodeValue);
}

bool KoreanDataUtils::StartWithHangul(absl::string_view text) {
  if (text.empty()) return false;
  size_t pos = 0;
  const int c = static_cast<int>(string_utils::DecodeUTF8Char(text, &pos));
  return InRange(c, kHangulMinUnicodeValue, kHangulMaxUnicodeValue);
}

bool KoreanDataUtils::ContainHangul(absl::string_view text) {
  size_t pos = 0;
  // Ends only because each decode moves pos forward. Ill-formed bytes decode to U+FFFD, outside
  // the syllable range, and are passed over.
  while (pos < text.size()) {
    const int c = static_cast<int>(string_utils::DecodeUTF8Char(text, &pos));
    if (InRange(c, kHangulMinUnicodeValue, kHangulMaxUnicodeValue)) return true;
  }
  return false;
}

// The order of the tests matters: leads and vowels are taken out first, so tail_side can claim all
// that remains in the block. U+11A8 is TAIL_JAMO or, with tail_side, OTHER_JAMO; U+113C is
// SINGLE_JAMO or OTHER_JAMO.
KoreanDataUtils::JamoType KoreanDataUtils::GetHangulJamoType(absl::string_view text,
                                                             bool tail_side) {
  int c = 0;
  if (!GetUnicodeValue(text, &c)) return INVALID_JAMO;
  if (!InRange(c, kFirstHangulJamo, kLastHangulJamo)) {
    if (InRange(c, kFirstCompatConsonant, kLastCompatConsonant)) return COMPAT_CONSONANT_JAMO;
    if (InRange(c, kFirstCompatVowel, kLastCompatVowel)) return COMPAT_VOWEL_JAMO;
    return INVALID_JAMO;
  }
  if (InRange(c, kFirstLeadJamo, kLastLeadJamo) || c == kLeadFillerCodePoint) return LEAD_JAMO;
  if (InRange(c, kFirstVowelJamo, kLastVowelJamo) || c == kVowelFillerCodePoint) {
    return VOWEL_JAMO;
  }
  if (tail_side) return OTHER_JAMO;
  return InRange(c, kFirstTailJamo, kLastTailJamo) ? TAIL_JAMO : SINGLE_JAMO;
}

// Each case leaves found at 0 when the letter has no place in the requested index space, and the
// shared check at the end turns that into false. *index is not touched on failure.
bool KoreanDataUtils::GetJamoIndex(absl::string_view text, JamoType type, uint16_t* index) {
  int c = 0;
  if (!GetUnicodeValue(text, &c)) return false;
  int found = 0;
  switch (type) {
    case COMPAT_LEAD_JAMO:
    case COMPAT_TAIL_JAMO:
      // This range check also keeps the table subscript within its 30 entries.
      if (!InRange(c, kFirstCompatConsonant, kLastCompatConsonant)) return false;
      found = (type == COMPAT_LEAD_JAMO ? kLetterToLeadConsonant
                                        : kLetterToTailConsonant)[c - kFirstCompatConsonant];
      break;
    case LEAD_JAMO:
      if (InRange(c, kFirstLeadJamo, kLastLeadJamo)) found = c - kLeadIndexOrigin;
      break;
    case TAIL_JAMO:
      if (InRange(c, kFirstTailJamo, kLastTailJamo)) found = c - kTailIndexOrigin;
      break;
    case VOWEL_JAMO:
      if (InRange(c, kFirstVowelJamo, kLastVowelJamo)) found = c - kVowelIndexOrigin;
      break;
    case SINGLE_JAMO:
      // Modern tails classify as TAIL_JAMO and are refused here. An old letter is counted from the
      // lead origin: U+113C gives 0x3D.
      if (GetHangulJamoType(text, false) == SINGLE_JAMO) found = c - kLeadIndexOrigin;
      break;
    case OTHER_JAMO:
      // Old letters below the tail origin give a negative difference that wraps to 16 bits;
      // GetJamoString reverses it. Such an index must not be used to subscript the tail tables.
      if (GetHangulJamoType(text, true) == OTHER_JAMO) {
        *index = static_cast<uint16_t>(c - kTailIndexOrigin);
        return true;
      }
      break;
    default:
      break;
  }
  if (found == 0) return false;
  *index = static_cast<uint16_t>(found);
  return true;
}

// The combined flag matters only for modern leads, vowels and tails; for the other two types the
// index leads straight back to a single code point.
std::string KoreanDataUtils::GetJamoString(uint16_t index, JamoType type, bool combined) {
  switch (type) {
    case LEAD_JAMO:
      return index < kCompatLeadJamosSize ? (combined ? kCombinedLeadJamos : kLeadJamos)[index]
                                          : "";
    case TAIL_JAMO:
      return index < kCompatTailJamosSize ? (combined ? kCombinedTailJamos : kTailJamos)[index]
                                          : "";
    case VOWEL_JAMO:
      return index < kCompatVowelJamosSize
                 ? (combined ? kCombinedVowelJamos : kVowelJamos)[index]
                 : "";
    case SINGLE_JAMO:
      return index == 0 ? "" : KoreanCodePointString(KoreanIndexCodePoint(index, kLeadIndexOrigin));
    case OTHER_JAMO:
      return index == 0 ? "" : KoreanCodePointString(KoreanIndexCodePoint(index, kTailIndexOrigin));
    default:
      return "";
  }
}

std::string KoreanDataUtils::GetCompatJamoString(uint16_t index, JamoType type) {
  switch (type) {
    case LEAD_JAMO:
      return index < kCompatLeadJamosSize ? kCompatLeadJamos[index] : "";
    case TAIL_JAMO:
      return index < kCompatTailJamosSize ? kCompatCombinedTailJamos[index] : "";
    case VOWEL_JAMO:
      return index < kCompatVowelJamosSize ? kCompatCombinedVowelJamos[index] : "";
    case SINGLE_JAMO: {
      if (index == 0) return "";
      const std::string letter = KoreanCodePointString(KoreanIndexCodePoint(index, kLeadIndexOrigin));
      // Steps over pairs, comparing the old letter and returning its partner. Index 0x5A is
      // U+1159, which yields U+3186; a letter not listed yields an empty string.
      for (int i = 0; i + 1 < kSingleJamoSize; i += 2) {
        if (letter == kSingleJamo[i]) return kSingleJamo[i + 1];
      }
      return "";
    }
    default:
      return "";
  }
}

bool KoreanDataUtils::GetJamoIndexOfHangul(int code_point, uint16_t* lead, uint16_t* vowel,
                                           uint16_t* tail) {
  if (!InRange(code_point, kHangulMinUnicodeValue, kHangulMaxUnicodeValue)) return false;
  // Syllables are ordered by lead, then vowel, then tail. U+AD6D has offset 365: 365 / 588 = 0
  // gives lead 1, 365 / 28 = 13 gives vowel 14, and 365 % 28 = 1 gives tail 1. The tail gets no +
  // 1 because remainder 0 already means none.
  const int s = code_point - kHangulMinUnicodeValue;
  *lead = static_cast<uint16_t>(s / kKoreanSyllablesPerLead + 1);
  *vowel = static_cast<uint16_t>(s / kKoreanTailsPerVowel % kKoreanVowelCount + 1);
  *tail = static_cast<uint16_t>(s % kKoreanTailsPerVowel);
  return true;
}

bool KoreanDataUtils::GetJamoIndexOfHangul(absl::string_view text, uint16_t* lead,
                                           uint16_t* vowel, uint16_t* tail) {
  int c = 0;
  return GetUnicodeValue(text, &c) && GetJamoIndexOfHangul(c, lead, vowel, tail);
}

std::string KoreanDataUtils::GetHangulString(uint16_t lead, uint16_t vowel, uint16_t tail) {
  if (!InRange(lead, 1, kKoreanLeadCount) || !InRange(vowel, 1, kKoreanVowelCount) ||
      tail > kMaxTailIndex) {
    return "";
  }
  // Inverse of GetJamoIndexOfHangul: 1, 14, 1 gives 0 + 13 * 28 + 1 = 365, which is U+AD6D again.
  // Tail 0 is valid and makes an open syllable.
  return KoreanCodePointString(kHangulMinUnicodeValue + (lead - 1) * kKoreanSyllablesPerLead +
                               (vowel - 1) * kKoreanTailsPerVowel + tail);
}

bool KoreanDataUtils::GetHangulToken(int code_point, bool compat, std::string* token) {
  uint16_t lead, vowel, tail;
  if (!GetJamoIndexOfHangul(code_point, &lead, &vowel, &tail)) return false;
  // Appends without clearing the token. U+AE4C has indexes 2, 1, 0 and becomes U+1100 U+1100
  // U+1161, or U+3132 U+314F when compat is set; tail 0 adds nothing.
  token->append(compat ? kCompatLeadJamos[lead] : kLeadJamos[lead]);
  token->append(compat ? kCompatVowelJamos[vowel] : kVowelJamos[vowel]);
  token->append(compat ? kCompatTailJamos[tail] : kTailJamos[tail]);
  return true;
}

// Appends to the list, and the spellings pushed before a failing character stay in it. An empty
// word succeeds and adds nothing.
bool KoreanDataUtils::GetHangulWordToken(absl::string_view word, std::vector<std::string>* tokens,
                                         bool compat) {
  size_t pos = 0;
  while (pos < word.size()) {
    const int c = static_cast<int>(string_utils::DecodeUTF8Char(word, &pos));
    std::string token;
    if (!GetHangulToken(c, compat, &token)) return false;
    tokens->push_back(std::move(token));
  }
  return true;
}

bool KoreanDataUtils::GetHangulWordToken(absl::string_view word, absl::string_view separator,
                                         std::string* token, bool compat) {
  std::vector<std::string> tokens;
  // The join happens even on failure, so the token then holds the syllables before the first other
  // character; callers must look at the result.
  const bool ok = GetHangulWordToken(word, &tokens, compat);
  *token = absl::StrJoin(tokens, separator);
  return ok;
}

// U+3131 yields both U+1100 and U+11A8, U+3138 only its lead spelling, and U+3133 only its tail
// spelling. The result is false when neither exists.
bool KoreanDataUtils::GetConsonantJamoFromCompatConsonantJamo(absl::string_view text,
                                                              std::vector<std::string>* jamos) {
  bool produced = false;
  uint16_t index = 0;
  if (GetJamoIndex(text, COMPAT_LEAD_JAMO, &index)) {
    jamos->push_back(kLeadJamos[index]);
    produced = true;
  }
  if (GetJamoIndex(text, COMPAT_TAIL_JAMO, &index)) {
    jamos->push_back(kTailJamos[index]);
    produced = true;
  }
  return produced;
}

// Rewrites in place, which a constant offset allows because both blocks list the 21 vowels in the
// same order: 0x314F - 8174 = 0x1161. Other text is left as it was.
bool KoreanDataUtils::ConvertCompatVowelJamoToVowelJamo(std::string* text) {
  int c = 0;
  if (!GetUnicodeValue(*text, &c) || !InRange(c, kFirstCompatVowel, kLastCompatVowel)) {
    return false;
  }
  *text = KoreanCodePointString(c - kCompatVowelOffset);
  return true;
}

bool KoreanDataUtils::GetTokens(bool compat, absl::string_view text,
                                std::vector<std::string>* alternatives) {
  alternatives->clear();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t begin = pos;
    const int c = static_cast<int>(string_utils::DecodeUTF8Char(text, &pos));
    const absl::string_view letter = text.substr(begin, pos - begin);
    std::vector<std::string> options;
    if (InRange(c, kHangulMinUnicodeValue, kHangulMaxUnicodeValue)) {
      // The range test above already guarantees a syllable, so the result needs no check.
      GetHangulToken(c, compat, &options.emplace_back());
    } else if (c < 0x80 && (absl::ascii_isalnum(static_cast<unsigned char>(c)))) {
      options.emplace_back(letter);
    } else if (InRange(c, kJamoMinUnicodeValue, kJamoMaxUnicodeValue)) {
      if (compat) {
        options.emplace_back(letter);
      } else {
        // A consonant that can both begin and end a syllable adds two options here, and that is
        // where the alternatives branch.
        GetConsonantJamoFromCompatConsonantJamo(letter, &options);
      }
    } else {
      return false;
    }
    // Fails when the character produced no option. After any failure the list still holds the
    // spellings of the characters before it.
    if (!PushToken(alternatives, options)) return false;
  }
  return true;
}

bool KoreanDataUtils::PushToken(std::vector<std::string>* alternatives,
                                const std::vector<std::string>& options) {
  if (options.empty()) return false;
  // An empty list means nothing has been spelled yet, so the options become the first alternatives
  // without a leading space.
  if (alternatives->empty()) {
    *alternatives = options;
    return true;
  }
  std::vector<std::string> grown;
  // The list multiplies with each ambiguous character: three U+3131 in a row give 2 * 2 * 2 = 8
  // spellings.
  grown.reserve(alternatives->size() * options.size());
  // Options form the outer loop, so alternatives a, b with options x, y give "a x", "b x", "a y",
  // "b y". The results go to a separate list because the old one is read again for each option.
  for (const std::string& option : options) {
    for (const std::string& alternative : *alternatives) {
      grown.push_back(alternative + " " + option);
    }
  }
  alternatives->swap(grown);
  return true;
}

}  // namespace i18n_input::engine::hmm
