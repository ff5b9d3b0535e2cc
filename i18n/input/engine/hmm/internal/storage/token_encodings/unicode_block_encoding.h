// UnicodeBlockEncoding: one byte per character for scripts whose letters
// lie in one 128-character Unicode block (the Indic scripts, Hangul
// compatibility jamo, Bopomofo): a block character is written as its offset
// from the block's base (0x80-0xFF), ASCII as itself, and a few characters
// outside the block as reserved bytes below 0x80. With a separator, the
// characters of one token are joined by the separator byte, so that tokens
// can be told apart in a concatenation.
//
//   UnicodeBlockEncoding encoding;          // with the separator 0x09
//   encoding.SetLanguage(proto::BENGALI);
//   encoding.Encode("\u0995\u09CD", &out);  // "\x95\x09\xCD"
//   encoding.DecodeToTokens("\x95\x09\xCD\x96", &tokens);  // two tokens
//
// Image (24 bytes): language (32-bit), separator byte, use_separator byte,
// each padded with zero bytes to 8.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_ENCODING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_ENCODING_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/token_encoding_interface.h"

namespace i18n_input::engine::hmm {

class UnicodeBlockEncoding : public TokenEncodingInterface {
 public:
  UnicodeBlockEncoding() : UnicodeBlockEncoding(true) {}
  explicit UnicodeBlockEncoding(bool use_separator);

  // Unknown languages log an error, answer false and keep the block.
  bool SetLanguage(int language) override;
  // False with no block set, for the separator byte or a reserved byte
  // written as ASCII, an ill-formed character, or one outside the block
  // without a reserved byte.
  bool Encode(absl::string_view text, std::string* out) const override;
  // Separator bytes are skipped.
  bool Decode(absl::string_view encoded, std::string* out) const override;
  // Needs the separator; false for a separator first, last or doubled.
  bool DecodeToTokens(absl::string_view encoded,
                      std::vector<std::string>* tokens) const override;
  std::string GetClassName() const override { return "UnicodeBlockEncoding"; }
  // Takes an image of a language it does not know; every Encode and Decode
  // then fails unless a block was set before.
  uint64_t Load(const MemoryChunk& chunk) override;
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override { return kImageSize; }

  int language() const { return language_; }
  // The character one encoded byte stands for (the byte itself while no
  // block is set).
  char32_t CodePointOfByte(uint8_t byte) const {
    return byte >= 0x80 ? static_cast<char32_t>(base_ + byte) : byte_to_code_point_[byte];
  }
  uint8_t separator() const { return separator_; }
  bool use_separator() const { return use_separator_; }

 private:
  static constexpr uint64_t kImageSize = 24;

  void ClearIndividualUnicodeEncoding();
  void AddIndividualUnicodeEncoding(char32_t code_point, uint8_t byte);
  // The character a byte stands for, appended.
  void AppendDecoded(uint8_t byte, std::string* out) const;

  int32_t language_ = 26;
  // A byte b >= 0x80 stands for base_ + b; 0: no block set.
  int32_t base_ = 0;
  uint8_t separator_ = '\t';
  bool use_separator_;
  absl::flat_hash_map<char32_t, uint8_t> individual_codes_;
  std::array<std::string, 128> individual_strings_;
  std::array<char32_t, 128> byte_to_code_point_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_ENCODING_H_
