// TokenDictionary: the trie token dictionary. A marisa trie maps token
// strings, stored with their characters reversed, to 64-bit token ids; two
// flat vectors lead from a token index back to its key. Encoded strings are
// base-128 varints of the token code (token_utils::GetTokenCode).
//
//   TokenDictionary dict(/*category=*/2, /*case_sensitive=*/false, proto::ENGLISH,
//                        trie, token_ids, token_node_ids);
//   scoped_destroyable_ptr<TokenDictionaryIterator> it(dict.GetIterator());
//   it->PushSource(-1, kUnknownLanguage, "cba");  // the token "abc"
//
// Registered as "TokenDictionary", with the alias "TrieTokenDictionary",
// the class name its persisted form carries.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_parts.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"

namespace i18n_input::engine::hmm {

// Body: trie, token ids, token node ids (each padded to 8), then category,
// language and case_sensitive as 32-bit words.
class TokenDictionary : public token_dictionary_parts::TrieTokenDictionaryBase {
 public:
  class Iterator;

  TokenDictionary() : TrieTokenDictionaryBase("[TokenDictionary]", "case_sensitive") {}
  // Takes ownership of the parts; loaded only when the tables and the trie
  // have one size.
  TokenDictionary(int category, bool case_sensitive, int language, TrieInterface* trie,
                  FlatVector<64>* token_ids, FlatVector<32>* token_node_ids);

  std::string GetClassName() const override { return "TrieTokenDictionary"; }
  using TokenDictionaryInterface::GetBFSIterator;
  bool UpdateEncodedString(TokenValue* value) const override;
  bool GetToken(const TokenValue& value, std::string* token) const override;
  bool GetTokenStringsFromEncodedString(int category, const std::string& encoded, int* position,
                                        std::vector<std::string>* tokens,
                                        std::vector<int>* languages) const override;

  bool case_sensitive() const { return last_word() != 0; }

 private:
  TokenDictionaryIterator* NewIterator(TrieInterface::Iterator* trie_it) const override;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_H_
