// DirectTokenDictionary: a token dictionary without a trie for input methods
// whose tokens are single characters. A character inside one of its valid
// code-point ranges is its own token (the code point in the index bits); a
// text of several characters gets a fresh private-use token value.
//
//   DirectTokenDictionary dict(meta, new FlatVector<32>(starts), new FlatVector<32>(lengths));
//   dict.IsValidCodepoint(0x3041);  // with a range [0x3041, 0x3041 + 86)
//   scoped_destroyable_ptr<TokenDictionaryIterator> it(dict.GetIterator());
//   it->PushSource(-1, kUnknownLanguage, "\u3042");  // 0x3042 | 1 << 23 | category << 29
//
// Body: the 16-byte metadata, the range starts and the range lengths (flat
// vectors, each padded to 8).
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_parts.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"

namespace i18n_input::engine::hmm {

class DirectTokenDictionary : public token_dictionary_parts::FlatTokenDictionary<32> {
 public:
  class Iterator;
  class BFSIterator;

  DirectTokenDictionary() = default;
  // Takes ownership of the tables; loaded when both are present, non-empty
  // and of one length.
  DirectTokenDictionary(const MetaData& meta_data, FlatVector<32>* range_starts,
                        FlatVector<32>* range_lengths);

  // Range tables that are empty or differ in length are refused.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  std::string GetClassName() const override { return "DirectTokenDictionary"; }
  TokenDictionaryIterator* GetIterator() const override;
  TokenDictionaryBFSIterator* GetBFSIterator() const override;
  // The options are not used.
  TokenDictionaryBFSIterator* GetBFSIterator(
      const DictionaryIteratorOptions& options) const override;
  bool UpdateEncodedString(TokenValue* value) const override;
  bool GetToken(const TokenValue& value, std::string* token) const override;
  bool GetTokenStringsFromEncodedString(int category, const std::string& encoded, int* position,
                                        std::vector<std::string>* tokens,
                                        std::vector<int>* languages) const override;

  bool IsValidCodepoint(uint32_t c) const;
  // Every character valid; an empty text is.
  bool IsValidString(absl::string_view text) const;
  // A source text must be valid; ASCII letters are lowered first unless the
  // dictionary is case-sensitive or the text is a target.
  bool GetTokenIdByString(absl::string_view text, bool is_target, uint64_t* token_id) const;

 private:
  // The text as looked up: lowered for a source unless case-sensitive.
  std::string QueryText(absl::string_view text, bool is_target) const;
  // The base's tables: first_ holds the range starts, second_ their lengths.
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_TOKEN_DICTIONARY_H_
