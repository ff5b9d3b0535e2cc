// The codec of the reading dictionary: keys are surface forms (stored with
// the internal codec's value bytes), values are readings (kana mapped into
// low code points), and every token carries an accent number and stores its
// value by id.
//
//   ReverseDictionaryCodec codec;
//   std::string key;
//   codec.EncodeKey("日本", &key);  // "\xC8\xE5\xCA\x2C"
#ifndef I18N_CJK_JA_I18N_KENRO_TOKENIZER_REVERSE_DICTIONARY_CODEC_H_
#define I18N_CJK_JA_I18N_KENRO_TOKENIZER_REVERSE_DICTIONARY_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_token.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec_interface.h"

namespace i18n_kenro {
namespace tokenizer {

class ReverseDictionaryCodec : public dictionary::SystemDictionaryCodecInterface {
 public:
  ReverseDictionaryCodec() = default;

  std::string GetSectionNameForKey() const override { return "key"; }
  std::string GetSectionNameForValue() const override { return "value"; }
  std::string GetSectionNameForTokens() const override { return "tokens"; }
  std::string GetSectionNameForPos() const override { return "freq_pos"; }

  void EncodeValue(absl::string_view value, std::string* out) const override;
  void DecodeValue(absl::string_view encoded, std::string* out) const override;
  void EncodeKey(absl::string_view key, std::string* out) const override;
  void DecodeKey(absl::string_view encoded, std::string* out) const override;
  size_t GetEncodedKeyLength(absl::string_view key) const override;
  size_t GetDecodedKeyLength(absl::string_view encoded) const override;

  void EncodeTokens(const std::vector<dictionary::TokenInfo>& tokens,
                    std::string* out) const override;
  void DecodeTokens(const uint8_t* ptr, std::vector<dictionary::TokenInfo>* tokens) const override;
  bool DecodeToken(const uint8_t* ptr, dictionary::TokenInfo* info,
                   int* read_bytes) const override;
  // Not supported: stops the process.
  bool ReadTokenForReverseLookup(const uint8_t* ptr, int* value_id,
                                 int* read_bytes) const override;
  uint8_t GetTokensTerminationFlag() const override { return 0xFF; }

  static int GetCrammedAccentMax() { return 7; }

 private:
  void EncodeToken(const std::vector<dictionary::TokenInfo>& tokens, size_t index,
                   std::string* out) const;

  dictionary::InternalSystemDictionaryCodec key_codec_;
};

}  // namespace tokenizer
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_TOKENIZER_REVERSE_DICTIONARY_CODEC_H_
