// The token fields that every dictionary codec writes the same way: costs
// of one or two bytes and the explicit part-of-speech pair.
#ifndef I18N_CJK_JA_I18N_KENRO_DICTIONARY_TOKEN_FIELDS_H_
#define I18N_CJK_JA_I18N_KENRO_DICTIONARY_TOKEN_FIELDS_H_

#include <cstdint>

namespace i18n_kenro {
namespace dictionary {
namespace token_fields {

constexpr int kCostMax = 0x7FFF;
constexpr int kPosMax = 0x0FFF;

// A one-byte cost keeps its high byte, marked by 0x80. Returns the bytes.
inline int WriteCost(int cost, bool one_byte, uint8_t* p) {
  if (one_byte) {
    p[0] = static_cast<uint8_t>((cost >> 8) | 0x80);
    return 1;
  }
  p[0] = static_cast<uint8_t>(cost >> 8);
  p[1] = static_cast<uint8_t>(cost & 0xFF);
  return 2;
}

inline int ReadCost(const uint8_t* p, int* cost) {
  if (p[0] & 0x80) {
    *cost = (p[0] & 0x7F) << 8;
    return 1;
  }
  *cost = (p[0] << 8) + p[1];
  return 2;
}

// lid bits 0-7; lid bits 8-11 and rid bits 0-3; rid bits 4-11.
inline int WritePosPair(int lid, int rid, uint8_t* p) {
  p[0] = static_cast<uint8_t>(lid & 0xFF);
  p[1] = static_cast<uint8_t>(((lid >> 8) & 0x0F) | ((rid & 0x0F) << 4));
  p[2] = static_cast<uint8_t>((rid >> 4) & 0xFF);
  return 3;
}

inline int ReadPosPair(const uint8_t* p, uint16_t* lid, uint16_t* rid) {
  *lid = static_cast<uint16_t>(p[0] | ((p[1] & 0x0F) << 8));
  *rid = static_cast<uint16_t>((p[1] >> 4) | (p[2] << 4));
  return 3;
}

// lid = rid, little-endian.
inline int WritePosEqual(int id, uint8_t* p) {
  p[0] = static_cast<uint8_t>(id & 0xFF);
  p[1] = static_cast<uint8_t>((id >> 8) & 0xFF);
  return 2;
}

inline int ReadPosEqual(const uint8_t* p, uint16_t* lid, uint16_t* rid) {
  *lid = *rid = static_cast<uint16_t>(p[0] | (p[1] << 8));
  return 2;
}

}  // namespace token_fields
}  // namespace dictionary
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_DICTIONARY_TOKEN_FIELDS_H_
