// How a dictionary stores its keys (readings), values (surface forms) and
// the token list of every key, and the names of its four sections.
#ifndef I18N_CJK_JA_I18N_KENRO_DICTIONARY_SYSTEM_DICTIONARY_CODEC_INTERFACE_H_
#define I18N_CJK_JA_I18N_KENRO_DICTIONARY_SYSTEM_DICTIONARY_CODEC_INTERFACE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_token.h"

namespace i18n_kenro {
namespace dictionary {

class SystemDictionaryCodecInterface {
 public:
  // A token takes at most this many bytes in every codec.
  static constexpr int kMaxTokenBytes = 9;

  virtual ~SystemDictionaryCodecInterface() = default;

  virtual std::string GetSectionNameForKey() const = 0;
  virtual std::string GetSectionNameForValue() const = 0;
  virtual std::string GetSectionNameForTokens() const = 0;
  virtual std::string GetSectionNameForPos() const = 0;

  // Append the mapped text to `out`.
  virtual void EncodeValue(absl::string_view value, std::string* out) const = 0;
  virtual void DecodeValue(absl::string_view encoded, std::string* out) const = 0;
  virtual void EncodeKey(absl::string_view key, std::string* out) const = 0;
  virtual void DecodeKey(absl::string_view encoded, std::string* out) const = 0;
  virtual size_t GetEncodedKeyLength(absl::string_view key) const = 0;
  virtual size_t GetDecodedKeyLength(absl::string_view encoded) const = 0;

  // Replaces `out` with the token list of one key; encoding limits are
  // fatal checks.
  virtual void EncodeTokens(const std::vector<TokenInfo>& tokens, std::string* out) const = 0;
  // Appends one info per token, each pointing to a new Token the caller
  // owns. Trusts the bytes: give it only what the encoder wrote.
  virtual void DecodeTokens(const uint8_t* ptr, std::vector<TokenInfo>* tokens) const = 0;
  // Decodes one token (at most kMaxTokenBytes bytes); true when more tokens
  // of the key follow.
  virtual bool DecodeToken(const uint8_t* ptr, TokenInfo* info, int* read_bytes) const = 0;
  virtual bool ReadTokenForReverseLookup(const uint8_t* ptr, int* value_id,
                                         int* read_bytes) const = 0;
  virtual uint8_t GetTokensTerminationFlag() const = 0;
};

}  // namespace dictionary
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_DICTIONARY_SYSTEM_DICTIONARY_CODEC_INTERFACE_H_
