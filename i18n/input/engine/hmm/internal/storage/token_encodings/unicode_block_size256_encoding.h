// UnicodeBlock256Encoding: the 256-character Arabic block used for Urdu,
// one byte per character in groups of up to eight, each group led by an
// indicator byte whose bit k says that data byte k is literal (ASCII, or the
// terminator that ends every token) rather than an offset from U+0600.
//
//   UnicodeBlock256Encoding encoding;
//   encoding.SetLanguage(proto::URDU);
//   encoding.Encode("\u0627\u0628a", &out);  // "\x0C\x27\x28\x61\xFF"
//
// Encoded tokens are concatenated; a token whose last group is full gets a
// group of its own for the terminator (0x01 0xFF).
// Image (16 bytes): language (32-bit), terminator byte, each padded to 8.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_SIZE256_ENCODING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_SIZE256_ENCODING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/token_encoding_interface.h"

namespace i18n_input::engine::hmm {

class UnicodeBlock256Encoding : public TokenEncodingInterface {
 public:
  UnicodeBlock256Encoding() = default;

  // Knows only Urdu; other languages log an error and keep the block.
  bool SetLanguage(int language) override;
  // One token: false with no block set, for an empty text, an ill-formed
  // character or one outside the block.
  bool Encode(absl::string_view text, std::string* out) const override;
  // False, logging the string, for a literal byte of 0x80 or above that is
  // not the terminator.
  bool Decode(absl::string_view encoded, std::string* out) const override;
  bool DecodeToTokens(absl::string_view encoded,
                      std::vector<std::string>* tokens) const override;
  std::string GetClassName() const override { return "UnicodeBlock256Encoding"; }
  uint64_t Load(const MemoryChunk& chunk) override;
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override { return kImageSize; }

  int language() const { return language_; }
  uint8_t terminator() const { return terminator_; }

 private:
  static constexpr uint64_t kImageSize = 16;

  // Decodes groups into `out`, or with `tokens` into a new token after
  // each terminator that two more bytes follow.
  bool DecodeGroups(absl::string_view encoded, std::string* out,
                    std::vector<std::string>* tokens) const;

  int32_t language_ = 26;
  // 0: no block set.
  int32_t base_ = 0;
  uint8_t terminator_ = 0xFF;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_SIZE256_ENCODING_H_
