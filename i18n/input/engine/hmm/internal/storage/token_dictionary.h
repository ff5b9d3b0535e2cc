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

#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionary_parts.h"
#include "i18n/input/engine/hmm/internal/storage/trie_interface.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"

namespace i18n_input::engine::hmm {

class TokenDictionary : public TokenDictionaryInterface {
 public:
  class Iterator;

  TokenDictionary() = default;
  // Takes ownership of the parts; loaded only when the tables and the trie
  // have one size.
  TokenDictionary(int category, bool case_sensitive, int language, TrieInterface* trie,
                  FlatVector<64>* token_ids, FlatVector<32>* token_node_ids);

  // Body: trie, token ids, token node ids (each padded to 8), then category,
  // language and case_sensitive as 32-bit words. A failed load keeps the
  // dictionary as it was.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  std::string GetClassName() const override { return "TrieTokenDictionary"; }
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override;
  int GetCategory() const override { return loaded_ ? category_ : kUnloadedCategory; }
  int GetLanguage() const override { return loaded_ ? language_ : kUnknownLanguage; }
  TokenDictionaryIterator* GetIterator() const override;
  using TokenDictionaryInterface::GetBFSIterator;
  bool UpdateEncodedString(TokenValue* value) const override;
  bool GetToken(const TokenValue& value, std::string* token) const override;
  bool GetTokenStringsFromEncodedString(int category, const std::string& encoded, int* position,
                                        std::vector<std::string>* tokens,
                                        std::vector<int>* languages) const override;

  bool GetNodeIdByTokenId(uint64_t token_id, unsigned* node_id) const;
  int GetPosByTokenId(uint64_t token_id) const;
  uint64_t empty_token_id() const { return empty_token_id_; }

 private:
  bool loaded_ = false;
  int32_t category_ = 0;
  bool case_sensitive_ = true;
  int32_t language_ = 0;
  token_dictionary_parts::TrieTokenTables tables_;
  uint64_t empty_token_id_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_H_
