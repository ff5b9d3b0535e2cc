// KoreanDataUtils: static helpers and tables over Unicode Hangul: the kind
// of a jamo, its index within its kind, the jamo for an index, syllable
// composition and decomposition, and spelling texts as jamo.
//
//   KoreanDataUtils::GetHangulString(19, 1, 4);  // U+D55C
//   uint16_t lead, vowel, tail;
//   KoreanDataUtils::GetJamoIndexOfHangul(0xD55C, &lead, &vowel, &tail);  // 19, 1, 4
//   KoreanDataUtils::GetHangulJamoType("\u3131", false);  // COMPAT_CONSONANT_JAMO
//
// Jamo indexes are 1-based in Unicode order, 0 meaning none: leads 1-19,
// vowels 1-21, tails 1-27. Tables are indexed by jamo index; entry 0 is "".
// "Combined" tables hold one code point per jamo; the others spell double
// leads, compound vowels and compound tails as their two parts.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_DATA_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_DATA_UTILS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace i18n_input::engine::hmm {

class KoreanDataUtils {
 public:
  enum JamoType : int32_t {
    COMPAT_CONSONANT_JAMO = 0,
    COMPAT_LEAD_JAMO = 1,  // a compatibility consonant in the index space of leads
    COMPAT_TAIL_JAMO = 2,  // a compatibility consonant in the index space of tails
    COMPAT_VOWEL_JAMO = 3,
    LEAD_JAMO = 4,    // conjoining lead or the lead filler
    TAIL_JAMO = 5,    // conjoining modern tail
    VOWEL_JAMO = 6,   // conjoining modern vowel or the vowel filler
    SINGLE_JAMO = 7,  // any other conjoining letter, standing alone
    OTHER_JAMO = 8,   // tail side: any conjoining letter not lead nor vowel
    INVALID_JAMO = 9,
  };

  static constexpr int kHangulMinUnicodeValue = 0xAC00;
  static constexpr int kHangulMaxUnicodeValue = 0xD7A3;
  static constexpr int kFirstLeadJamo = 0x1100;
  static constexpr int kLastLeadJamo = 0x1112;
  static constexpr int kFirstVowelJamo = 0x1161;
  static constexpr int kLastVowelJamo = 0x1175;
  static constexpr int kFirstTailJamo = 0x11A8;
  static constexpr int kLastTailJamo = 0x11C2;
  static constexpr int kFirstHangulJamo = 0x1100;
  static constexpr int kLastHangulJamo = 0x11FF;
  static constexpr int kFirstCompatConsonant = 0x3131;
  static constexpr int kLastCompatConsonant = 0x314E;
  static constexpr int kConsonantNum = 30;
  static constexpr int kFirstCompatVowel = 0x314F;
  static constexpr int kLastCompatVowel = 0x3163;
  static constexpr int kJamoMinUnicodeValue = 0x3131;
  static constexpr int kJamoMaxUnicodeValue = 0x3163;
  static constexpr char kLeadJamoFiller[] = "\u115F";
  static constexpr char kVowelJamoFiller[] = "\u1160";
  static constexpr int kMaxTailIndex = 27;
  static constexpr int kInvalidIndex = 0;

  static constexpr int kCompatLeadJamosSize = 20;
  static constexpr int kCompatVowelJamosSize = 22;
  static constexpr int kCompatTailJamosSize = 28;
  static constexpr int kSingleJamoSize = 36;

  static const char* const kCombinedLeadJamos[kCompatLeadJamosSize];
  static const char* const kLeadJamos[kCompatLeadJamosSize];
  static const char* const kCombinedVowelJamos[kCompatVowelJamosSize];
  static const char* const kVowelJamos[kCompatVowelJamosSize];
  static const char* const kCombinedTailJamos[kCompatTailJamosSize];
  static const char* const kTailJamos[kCompatTailJamosSize];
  static const char* const kCompatLeadJamos[kCompatLeadJamosSize];
  static const char* const kCompatCombinedVowelJamos[kCompatVowelJamosSize];
  static const char* const kCompatVowelJamos[kCompatVowelJamosSize];
  static const char* const kCompatCombinedTailJamos[kCompatTailJamosSize];
  static const char* const kCompatTailJamos[kCompatTailJamosSize];
  // Pairs: an old conjoining letter, then its compatibility form.
  static const char* const kSingleJamo[kSingleJamoSize];
  // By compatibility consonant minus U+3131; 0 where the letter cannot stand there.
  static const int32_t kLetterToLeadConsonant[kConsonantNum];
  static const int32_t kLetterToTailConsonant[kConsonantNum];

  // True and the code point when `text` is exactly one well-formed code point.
  static bool GetUnicodeValue(absl::string_view text, int* value);
  static bool IsHangul(absl::string_view text);
  static bool StartWithHangul(absl::string_view text);
  static bool ContainHangul(absl::string_view text);

  // `tail_side` asks for OTHER_JAMO in place of TAIL_JAMO and SINGLE_JAMO.
  static JamoType GetHangulJamoType(absl::string_view text, bool tail_side);
  static bool GetJamoIndex(absl::string_view text, JamoType type, uint16_t* index);
  // Empty for an index or type without a jamo.
  static std::string GetJamoString(uint16_t index, JamoType type, bool combined);
  static std::string GetCompatJamoString(uint16_t index, JamoType type);

  static bool GetJamoIndexOfHangul(int code_point, uint16_t* lead, uint16_t* vowel,
                                   uint16_t* tail);
  static bool GetJamoIndexOfHangul(absl::string_view text, uint16_t* lead, uint16_t* vowel,
                                   uint16_t* tail);
  // The precomposed syllable; empty when an index is out of its range (or
  // lead or vowel is missing).
  static std::string GetHangulString(uint16_t lead, uint16_t vowel, uint16_t tail);
  // Appends the syllable's lead, vowel and tail spellings.
  static bool GetHangulToken(int code_point, bool compat, std::string* token);
  // One spelling per syllable; false at the first character that is none.
  static bool GetHangulWordToken(absl::string_view word, std::vector<std::string>* tokens,
                                 bool compat);
  // The spellings joined by `separator`, replacing `token`.
  static bool GetHangulWordToken(absl::string_view word, absl::string_view separator,
                                 std::string* token, bool compat);
  // Appends the letter's lead spelling, then its tail spelling, where it has them.
  static bool GetConsonantJamoFromCompatConsonantJamo(absl::string_view text,
                                                      std::vector<std::string>* jamos);
  static bool ConvertCompatVowelJamoToVowelJamo(std::string* text);
  // Every alternative jamo spelling of `text`, pieces joined by " ".
  static bool GetTokens(bool compat, absl::string_view text, std::vector<std::string>* alternatives);
  // Extends every alternative by every option; false (list kept) for no options.
  static bool PushToken(std::vector<std::string>* alternatives,
                        const std::vector<std::string>& options);
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_DATA_UTILS_H_
