// KoreanTokenDictionary: the token dictionary of Korean input. Tokens are
// spelled in compatibility jamo; a source segment or input edge made only of
// Hangul syllables is decomposed into jamo (compound vowels and final
// clusters as two letters) before the trie look-up. Encoded strings are
// readable: a space, then the token's jamo key (a character token: the
// character alone).
//
//   std::string jamo;
//   KoreanTokenDictionary::GetJamoFromHangul("\uAC01", &jamo);  // U+3131 U+314F U+3131
//
// The persisted body is the trie token dictionary's, with a flags word
// (bit 0: keys stored reversed) in place of the case flag; the other bits
// are kept as read.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_parts.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"

namespace i18n_input::engine::hmm {

class KoreanTokenDictionary : public token_dictionary_parts::TrieTokenDictionaryBase {
 public:
  class Iterator;
  class BFSIterator;

  static constexpr char kTokenSeparator[] = " ";

  KoreanTokenDictionary() : TrieTokenDictionaryBase("[KoreanTokenDictionary]", "flags") {}
  // Takes ownership of the parts; loaded only when the tables and the trie
  // have one size.
  KoreanTokenDictionary(int category, int language, bool reversed, TrieInterface* trie,
                        FlatVector<64>* token_ids, FlatVector<32>* token_node_ids);

  std::string GetClassName() const override { return "KoreanTokenDictionary"; }
  // With the dictionary's own search options; GetBFSIterator(options) keeps
  // the interface's null.
  TokenDictionaryBFSIterator* GetBFSIterator() const override;
  using TokenDictionaryInterface::GetBFSIterator;
  bool UpdateEncodedString(TokenValue* value) const override;
  bool GetToken(const TokenValue& value, std::string* token) const override;
  // Splits the whole string at spaces (empty pieces dropped), replacing
  // `tokens` and `languages`.
  bool GetTokenStringsFromEncodedString(int category, const std::string& encoded, int* position,
                                        std::vector<std::string>* tokens,
                                        std::vector<int>* languages) const override;
  bool IsTokenStringReversed() const override { return false; }

  // Jamo of a text made only of Hangul syllables (U+AC00-U+D7A3); false
  // for any other character. An empty text gives an empty result.
  static bool GetJamoFromHangul(absl::string_view text, std::string* jamo);
  // A space and the key, the key alone for a character token.
  static bool UpdateEncodedStringFromToken(absl::string_view key, TokenValue* value);
  // The stored key of the id's node.
  bool GetTokenByTokenId(uint64_t token_id, std::string* token) const;
  bool reversed() const { return (last_word() & kReversedFlag) != 0; }

 private:
  static constexpr int32_t kReversedFlag = 1;

  TokenDictionaryIterator* NewIterator(TrieInterface::Iterator* trie_it) const override;
  // The key in reading order.
  std::string ReadingOrder(std::string key) const;
  // The encoded string of the value's token, whose stored key is `key`: the
  // empty token's is empty, whichever way its value was found.
  bool EncodeKeyToken(std::string key, TokenValue* value) const;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_TOKEN_DICTIONARY_H_
