// The records of the Japanese tokenizer's dictionary: a token (one entry
// under a reading) and how its fields are stored by a codec.
#ifndef I18N_CJK_JA_I18N_KENRO_DICTIONARY_DICTIONARY_TOKEN_H_
#define I18N_CJK_JA_I18N_KENRO_DICTIONARY_DICTIONARY_TOKEN_H_

#include <cstdint>
#include <string>

namespace i18n_kenro {
namespace dictionary {

struct Token {
  std::string key;    // reading
  std::string value;  // surface form
  int32_t cost = 0;   // 0 ... 32767 in a dictionary
  uint16_t lid = 0;   // 0 ... 4095 in a dictionary
  uint16_t rid = 0;
  uint8_t extra_flag = 0;
};

struct TokenInfo {
  enum PosType { POS_EXPLICIT = 0, POS_FREQUENT = 1, POS_AS_PREVIOUS = 2 };
  enum ValueType {
    VALUE_BY_ID = 0,
    VALUE_AS_PREVIOUS = 1,
    VALUE_IS_KEY = 2,
    VALUE_IS_KEY_KATAKANA = 3,
  };
  enum CostType { COST_TWO_BYTES = 0, COST_ONE_BYTE = 1 };

  explicit TokenInfo(Token* t = nullptr) : token(t) {}

  void Clear() {
    value_id = -1;
    pos_index = -1;
    pos_type = POS_EXPLICIT;
    value_type = VALUE_BY_ID;
    cost_type = COST_TWO_BYTES;
    has_accent = false;
    accent_type = -1;
  }

  Token* token;  // not owned
  int32_t value_id = -1;
  int32_t pos_index = -1;
  PosType pos_type = POS_EXPLICIT;
  ValueType value_type = VALUE_BY_ID;
  CostType cost_type = COST_TWO_BYTES;
  bool has_accent = false;
  int32_t accent_type = -1;
};

}  // namespace dictionary
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_DICTIONARY_DICTIONARY_TOKEN_H_
