// The two system dictionary codecs, which differ in section names, in the
// one-byte ranges of their value encoding and in the order of a token's
// fields, and the factory of the process-wide default.
//
//   const SystemDictionaryCodecInterface* codec = SystemDictionaryCodecFactory::GetCodec();
//   std::string key;
//   codec->EncodeKey("あい", &key);  // "\x02\x04"
#ifndef I18N_CJK_JA_I18N_KENRO_DICTIONARY_SYSTEM_DICTIONARY_CODEC_H_
#define I18N_CJK_JA_I18N_KENRO_DICTIONARY_SYSTEM_DICTIONARY_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_token.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec_interface.h"

namespace i18n_kenro {
namespace dictionary {

class SystemDictionaryCodec : public SystemDictionaryCodecInterface {
 public:
  SystemDictionaryCodec() : SystemDictionaryCodec(false) {}

  std::string GetSectionNameForKey() const override;
  std::string GetSectionNameForValue() const override;
  std::string GetSectionNameForTokens() const override;
  std::string GetSectionNameForPos() const override;

  void EncodeValue(absl::string_view value, std::string* out) const override;
  void DecodeValue(absl::string_view encoded, std::string* out) const override;
  void EncodeKey(absl::string_view key, std::string* out) const override;
  void DecodeKey(absl::string_view encoded, std::string* out) const override;
  size_t GetEncodedKeyLength(absl::string_view key) const override;
  size_t GetDecodedKeyLength(absl::string_view encoded) const override;

  void EncodeTokens(const std::vector<TokenInfo>& tokens, std::string* out) const override;
  void DecodeTokens(const uint8_t* ptr, std::vector<TokenInfo>* tokens) const override;
  bool DecodeToken(const uint8_t* ptr, TokenInfo* info, int* read_bytes) const override;
  bool ReadTokenForReverseLookup(const uint8_t* ptr, int* value_id,
                                 int* read_bytes) const override;
  uint8_t GetTokensTerminationFlag() const override { return 0xFF; }

 protected:
  // `internal`: the section names, value bytes and field order of
  // InternalSystemDictionaryCodec.
  explicit SystemDictionaryCodec(bool internal) : internal_(internal) {}

 private:
  void EncodeToken(const std::vector<TokenInfo>& tokens, size_t index, std::string* out) const;

  const bool internal_;
};

class InternalSystemDictionaryCodec : public SystemDictionaryCodec {
 public:
  InternalSystemDictionaryCodec() : SystemDictionaryCodec(true) {}
};

// Decodes every token of a list with the codec's DecodeToken into fresh
// infos with fresh tokens that the caller owns.
void DecodeTokenList(const SystemDictionaryCodecInterface& codec, const uint8_t* ptr,
                     std::vector<TokenInfo>* tokens);

class SystemDictionaryCodecFactory {
 public:
  // The codec given to SetCodec, else a process-wide
  // InternalSystemDictionaryCodec.
  static const SystemDictionaryCodecInterface* GetCodec();
  // Not owned; not synchronised: call it, if at all, before any look-up.
  static void SetCodec(const SystemDictionaryCodecInterface* codec);
};

}  // namespace dictionary
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_DICTIONARY_SYSTEM_DICTIONARY_CODEC_H_
