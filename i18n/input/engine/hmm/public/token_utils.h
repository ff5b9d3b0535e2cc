// token_utils: one helper per bit of a 64-bit token id.
//
//   bits 0-20  index; for unknown and character tokens the code point
//   21 initial-type token          22 partial syllable
//   23 complete syllable            24 character token (a code point)
//   25 dropped by token expansion   26 not joinable
//   28 unknown token                29-31 token category (0-7)
//   32-36 corrections: misorder, missing, redundancy, replacement, fuzzy
//
//   token_utils::IsUnknown(0xF4000061);    // true
//   token_utils::GetCategory(0xF4000061);  // 7
//   token_utils::GetIndex(0xF4000061);     // 0x61
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_UTILS_H_

#include <stdint.h>

namespace i18n_input::engine::hmm::token_utils {

inline constexpr uint64_t kIndexMask = 0x1FFFFF;
inline constexpr uint64_t kInitialBit = uint64_t{1} << 21;
inline constexpr uint64_t kPartialSyllableBit = uint64_t{1} << 22;
inline constexpr uint64_t kCompleteSyllableBit = uint64_t{1} << 23;
inline constexpr uint64_t kCharacterTokenBit = uint64_t{1} << 24;
inline constexpr uint64_t kNotExpandableBit = uint64_t{1} << 25;
inline constexpr uint64_t kNotJoinableBit = uint64_t{1} << 26;
inline constexpr uint64_t kUnknownBit = uint64_t{1} << 28;
inline constexpr int kCategoryShift = 29;
inline constexpr uint64_t kCategoryMask = uint64_t{7} << kCategoryShift;
inline constexpr uint64_t kMisorderCorrectionBit = uint64_t{1} << 32;
inline constexpr uint64_t kMissingCorrectionBit = uint64_t{1} << 33;
inline constexpr uint64_t kRedundancyCorrectionBit = uint64_t{1} << 34;
inline constexpr uint64_t kReplacementCorrectionBit = uint64_t{1} << 35;
inline constexpr uint64_t kFuzzyCorrectionBit = uint64_t{1} << 36;
// An unknown token: category 7, unknown and not joinable; the code point of
// its first character goes in the index bits.
inline constexpr uint64_t kUnknownTokenIdBase = 0xF4000000;

inline constexpr uint32_t GetIndex(uint64_t id) { return static_cast<uint32_t>(id & kIndexMask); }
inline constexpr bool IsInitial(uint64_t id) { return id & kInitialBit; }
inline constexpr bool IsPartialSyllable(uint64_t id) { return id & kPartialSyllableBit; }
inline constexpr bool IsCompleteSyllable(uint64_t id) { return id & kCompleteSyllableBit; }
inline constexpr bool IsCharacterToken(uint64_t id) { return id & kCharacterTokenBit; }
inline constexpr bool IsNotExpandable(uint64_t id) { return id & kNotExpandableBit; }
inline constexpr bool IsNotJoinable(uint64_t id) { return id & kNotJoinableBit; }
inline constexpr bool IsUnknown(uint64_t id) { return id & kUnknownBit; }
inline constexpr int GetCategory(uint64_t id) {
  return static_cast<int>((id & kCategoryMask) >> kCategoryShift);
}
// `id` with the low three bits of `category` in bits 29-31.
inline constexpr uint64_t WithCategory(uint64_t id, int category) {
  return (id & ~kCategoryMask) |
         ((static_cast<uint64_t>(static_cast<uint32_t>(category)) << kCategoryShift) &
          kCategoryMask);
}
// The character token of a code point, as dictionaries yield targets.
inline constexpr uint64_t MakeCharacterTokenId(uint32_t code_point, int category) {
  return WithCategory((code_point & kIndexMask) | kCharacterTokenBit, category);
}
// The number encoded strings carry for a token: the index shifted up, the
// character-token flag in bit 0.
inline constexpr uint32_t GetTokenCode(uint64_t id) {
  return GetIndex(id) << 1 | (IsCharacterToken(id) ? 1u : 0u);
}
inline constexpr bool IsMisorderCorrection(uint64_t id) { return id & kMisorderCorrectionBit; }
inline constexpr bool IsMissingCorrection(uint64_t id) { return id & kMissingCorrectionBit; }
inline constexpr bool IsRedundancyCorrection(uint64_t id) { return id & kRedundancyCorrectionBit; }
inline constexpr bool IsReplacementCorrection(uint64_t id) {
  return id & kReplacementCorrectionBit;
}
inline constexpr bool IsFuzzyCorrection(uint64_t id) { return id & kFuzzyCorrectionBit; }

}  // namespace i18n_input::engine::hmm::token_utils

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_UTILS_H_
