/*
 * Turns trie entries into token values, and token values back into text or encoded strings. The
 * iterator supplies how a source segment is spelled as a key and how the data stored under a key
 * becomes a TokenValue. For the encoded string it calls back into its dictionary, so values found
 * by iteration and values updated directly get the same encoding.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary.h"

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {

using token_dictionary_parts::TrieTokenTables;

class TokenDictionary::Iterator : public token_dictionary_parts::TrieTokenIterator {
 public:
  Iterator(const TokenDictionary* dictionary, TrieInterface::Iterator* trie_it)
      : TrieTokenIterator(dictionary, trie_it), case_sensitive_(dictionary->case_sensitive()) {}

 private:
  // Only ASCII letters are folded, so "AbC" is looked up as "abc" while bytes of multi-byte
  // characters pass through unchanged.
  std::string SourceKey(absl::string_view segment) const override {
    return case_sensitive_ ? std::string(segment) : absl::AsciiStrToLower(segment);
  }
  // Fails before touching `value` when the trie entry has no value or no token id can be read from
  // it. The language is the dictionary's own, which is what the manager later uses to route the
  // value back here.
  bool GetKeyTokenValue(const TrieInterface::Iterator& trie_it, TokenValue* value) const override {
    MemoryChunk stored;
    uint64_t token_id;
    if (!trie_it.GetValue(&stored) || !token_dictionary_parts::TokenIdFromValue(stored, &token_id)) {
      return false;
    }
    value->set_token_id(token_id);
    value->set_language(static_cast<int16_t>(dictionary_->GetLanguage()));
    return dictionary_->UpdateEncodedString(value);
  }

  bool case_sensitive_;
};

TokenDictionary::TokenDictionary(int category, bool case_sensitive, int language,
                                 TrieInterface* trie, FlatVector<64>* token_ids,
                                 FlatVector<32>* token_node_ids)
    : TokenDictionary() {
  // The case flag travels as the last word, 1 or 0, and case_sensitive() reads it back from there.
  Adopt(category, language, case_sensitive ? 1 : 0,
        TrieTokenTables(trie, token_ids, token_node_ids));
}

TokenDictionaryIterator* TokenDictionary::NewIterator(TrieInterface::Iterator* trie_it) const {
  return new Iterator(this, trie_it);
}

bool TokenDictionary::UpdateEncodedString(TokenValue* value) const {
  if (value == nullptr) return false;
  value->mutable_string()->clear();
  // The empty token succeeds with an empty encoded string. An empty_token_id() of 0 switches this
  // case off, so a value with token id 0 is encoded like the rest.
  if (empty_token_id() != 0 && empty_token_id() == value->token_id()) return true;
  token_dictionary_parts::AppendTokenCode(value->token_id(), value->mutable_string());
  return true;
}

bool TokenDictionary::GetToken(const TokenValue& value, std::string* token) const {
  if (!loaded() || token == nullptr) return false;
  const uint64_t id = value.token_id();
  // Ids that stand for a code point yield their text directly; the tables are searched only for
  // the others.
  if (token_dictionary_parts::CodePointToken(id, token)) return true;
  return tables().GetKeyByTokenId(id, token);
}

// The category is ignored here; the manager compares it with GetCategory() before it calls a
// member.
bool TokenDictionary::GetTokenStringsFromEncodedString(int, const std::string& encoded,
                                                       int* position,
                                                       std::vector<std::string>* tokens,
                                                       std::vector<int>* languages) const {
  return token_dictionary_parts::DecodeTokenCodes(*this, encoded, position, tokens, languages);
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, TokenDictionary, "TokenDictionary");
// GetClassName returns this alias, so the two strings must stay the same.
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "TrieTokenDictionary", "TokenDictionary");

}  // namespace i18n_input::engine::hmm
