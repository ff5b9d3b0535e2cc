// What every dictionary codec writes and checks the same way: costs of one
// or two bytes, the part-of-speech field, value ids of two or three bytes,
// and the limits of a token list.
#ifndef I18N_CJK_JA_I18N_KENRO_DICTIONARY_TOKEN_FIELDS_H_
#define I18N_CJK_JA_I18N_KENRO_DICTIONARY_TOKEN_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_token.h"

namespace i18n_kenro {
namespace dictionary {
namespace token_fields {

constexpr int kCostMax = 0x7FFF;
constexpr int kPosMax = 0x0FFF;

// Clears `out`, encodes every token with `encode_one(index)` and checks
// that the list cannot be taken for its terminator.
template <typename EncodeOne>
void EncodeTokenList(const std::vector<TokenInfo>& tokens, uint8_t termination, std::string* out,
                     EncodeOne encode_one) {
  out->clear();
  for (size_t i = 0; i < tokens.size(); ++i) encode_one(i);
  CHECK(out->empty() || static_cast<uint8_t>((*out)[0]) != termination)
      << "(*output)[0] != GetTokensTerminationFlag()";
}

// The token at `index`, after the checks every encoder makes.
inline const Token& TokenToEncode(const std::vector<TokenInfo>& tokens, size_t index) {
  CHECK(index < tokens.size()) << "index < tokens.size()";
  const Token* token = tokens[index].token;
  CHECK(token) << "token";
  CHECK(token->lid <= kPosMax && token->rid <= kPosMax)
      << "Too large pos id: lid " << token->lid << ", rid " << token->rid;
  return *token;
}

// A one-byte cost keeps its high byte, marked by 0x80. Returns the bytes.
inline int WriteCost(int cost, bool one_byte, uint8_t* p) {
  CHECK(cost <= kCostMax) << "token->cost <= kCostMax: Assuming cost is within 15bits.";
  if (one_byte) {
    p[0] = static_cast<uint8_t>((cost >> 8) | 0x80);
    return 1;
  }
  p[0] = static_cast<uint8_t>(cost >> 8);
  p[1] = static_cast<uint8_t>(cost & 0xFF);
  return 2;
}

inline int ReadCost(const uint8_t* p, int32_t* cost) {
  if (p[0] & 0x80) {
    *cost = (p[0] & 0x7F) << 8;
    return 1;
  }
  *cost = (p[0] << 8) + p[1];
  return 2;
}

// The four forms of the part-of-speech field, in the order of the codecs'
// flag values.
enum PosField { kFrequentPos = 0, kExplicitPos = 1, kEqualPos = 2, kPreviousPos = 3 };

inline PosField PosFieldOf(const TokenInfo& info, size_t index) {
  if (info.pos_type == TokenInfo::POS_AS_PREVIOUS) {
    CHECK(index != 0) << "flags & kPosTypeFlagMask != kSameAsPrevPosFlag: "
                      << "First token cannot become the SameAsPrevPos.";
    return kPreviousPos;
  }
  if (info.pos_type == TokenInfo::POS_FREQUENT) return kFrequentPos;
  return info.token->lid == info.token->rid ? kEqualPos : kExplicitPos;
}

// Frequent: the table index in one byte; explicit: lid bits 0-7, lid bits
// 8-11 with rid bits 0-3, rid bits 4-11; equal: the id little-endian.
inline int WritePos(PosField field, const TokenInfo& info, uint8_t* p) {
  const int lid = info.token->lid, rid = info.token->rid;
  switch (field) {
    case kFrequentPos:
      CHECK(info.pos_index >= 0) << "id >= 0";
      CHECK(info.pos_index <= 0xFF) << "frequent POS index " << info.pos_index
                                    << " does not fit one byte";
      p[0] = static_cast<uint8_t>(info.pos_index);
      return 1;
    case kExplicitPos:
      p[0] = static_cast<uint8_t>(lid & 0xFF);
      p[1] = static_cast<uint8_t>(((lid >> 8) & 0x0F) | ((rid & 0x0F) << 4));
      p[2] = static_cast<uint8_t>((rid >> 4) & 0xFF);
      return 3;
    case kEqualPos:
      p[0] = static_cast<uint8_t>(lid & 0xFF);
      p[1] = static_cast<uint8_t>((lid >> 8) & 0xFF);
      return 2;
    default:
      return 0;
  }
}

inline int ReadPos(PosField field, const uint8_t* p, TokenInfo* info) {
  Token* token = info->token;
  switch (field) {
    case kFrequentPos:
      info->pos_index = p[0];
      info->pos_type = TokenInfo::POS_FREQUENT;
      return 1;
    case kExplicitPos:
      token->lid = static_cast<uint16_t>(p[0] | ((p[1] & 0x0F) << 8));
      token->rid = static_cast<uint16_t>((p[1] >> 4) | (p[2] << 4));
      return 3;
    case kEqualPos:
      token->lid = token->rid = static_cast<uint16_t>(p[0] | (p[1] << 8));
      return 2;
    default:
      info->pos_type = TokenInfo::POS_AS_PREVIOUS;
      return 0;
  }
}

inline int PosFieldBytes(PosField field) {
  static constexpr int kBytes[] = {1, 3, 2, 0};
  return kBytes[field];
}

// The low 16 bits little-endian, then the bits above as a third byte unless
// `in_flags` (they are stored elsewhere, or 0). Returns the bytes.
inline int WriteValueId(int id, bool in_flags, uint8_t* p) {
  p[0] = static_cast<uint8_t>(id & 0xFF);
  p[1] = static_cast<uint8_t>((id >> 8) & 0xFF);
  if (in_flags) return 2;
  p[2] = static_cast<uint8_t>(id >> 16);
  return 3;
}

// `high`: the bits above 16 when stored elsewhere, or -1 for a third byte.
inline int ReadValueId(const uint8_t* p, int high, int32_t* id) {
  const int low = p[0] | (p[1] << 8);
  if (high >= 0) {
    *id = low | (high << 16);
    return 2;
  }
  *id = low | (p[2] << 16);
  return 3;
}

}  // namespace token_fields
}  // namespace dictionary
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_DICTIONARY_TOKEN_FIELDS_H_
