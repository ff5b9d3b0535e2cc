// SimpleMappingTokenDictionary: a token dictionary without a trie that maps
// each input character through a table to a token id, and writes tokens as
// base-128 varints of their codes (token_utils::GetTokenCode). A text of
// several characters gets a fresh private-use token value.
//
//   SimpleMappingTokenDictionary dict(meta, new FlatVector<32>(code_points),
//                                     new FlatVector<64>(token_ids));
//   scoped_destroyable_ptr<TokenDictionaryIterator> it(dict.GetIterator());
//   it->PushTarget(-1, kUnknownLanguage, "\u00E9");  // encoded "\xD3\x03"
//
// Body: the 16-byte metadata, the code points and their token ids (flat
// vectors, each padded to 8). Tables that are empty or differ in length
// load without error but leave the dictionary unloaded.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_parts.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"

namespace i18n_input::engine::hmm {

class SimpleMappingTokenDictionary : public token_dictionary_parts::FlatTokenDictionary<64> {
 public:
  class Iterator;
  class BFSIterator;

  SimpleMappingTokenDictionary() = default;
  // Takes ownership of the tables; loaded when they are non-empty and of one
  // length.
  SimpleMappingTokenDictionary(const MetaData& meta_data, FlatVector<32>* mapping_keys,
                               FlatVector<64>* mapping_values);

  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  std::string GetClassName() const override { return "SimpleMappingTokenDictionary"; }
  TokenDictionaryIterator* GetIterator() const override;
  // GetBFSIterator(options) keeps the interface's null.
  TokenDictionaryBFSIterator* GetBFSIterator() const override;
  using TokenDictionaryInterface::GetBFSIterator;
  bool UpdateEncodedString(TokenValue* value) const override;
  bool GetToken(const TokenValue& value, std::string* token) const override;
  bool GetTokenStringsFromEncodedString(int category, const std::string& encoded, int* position,
                                        std::vector<std::string>* tokens,
                                        std::vector<int>* languages) const override;

  // From a code (`from_code`): the value is x >> 1, the character flag
  // x & 1; from a token id: the index bits and bit 24. With the flag the
  // token is the character of the value, else the mapped character.
  bool DecodeSingleCharTokenString(uint64_t x, bool from_code, std::string* token) const;
  // The characters of all varint codes of the string; false (token empty)
  // when one does not decode.
  bool GetTokenStringFromEncodedString(const std::string& encoded, std::string* token) const;

 private:
  // Builds the maps; loaded only when the tables agree.
  void Initialize();
  // Maps every character of the (lowered) source text: the codes into
  // `encoded`, the last character's id, or a private-use id for any other
  // number of characters, into `token_id`.
  bool MapSourceText(absl::string_view text, std::string* encoded, uint64_t* token_id) const;

  absl::flat_hash_map<uint32_t, uint64_t> token_of_code_point_;
  absl::flat_hash_map<uint32_t, std::string> string_of_token_;
  // The base's tables: first_ holds the code points, second_ their token ids.
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_
