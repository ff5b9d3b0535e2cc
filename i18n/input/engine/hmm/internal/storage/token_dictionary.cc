/*
 * Answers token lookups in both directions from a trie and two id tables. Text to id goes through
 * the nested Iterator, which reads the id stored in the trie and has UpdateEncodedString write its
 * code. The way back, in GetTokenStringsFromEncodedString, decodes each code, rebuilds the id and
 * asks GetToken for the text. Iterators and lookups by id need loaded_, which the constructor
 * takes from the consistency of the tables and LoadFromMemoryChunk sets once a load has succeeded.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionary.h"

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/ascii.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/string_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/lib/coding_utils.h"

namespace i18n_input::engine::hmm {

using token_dictionary_parts::TrieTokenTables;

class TokenDictionary::Iterator : public token_dictionary_parts::TrieTokenIterator {
 public:
  Iterator(const TokenDictionary* dictionary, TrieInterface::Iterator* trie_it)
      : TrieTokenIterator(dictionary, trie_it), case_sensitive_(dictionary->case_sensitive_) {}

 private:
  // Folds ASCII letters only, so "AB" is looked up as "ab" while bytes of non-ASCII characters
  // stay as they are.
  std::string SourceKey(absl::string_view segment) const override {
    return case_sensitive_ ? std::string(segment) : absl::AsciiStrToLower(segment);
  }
  bool GetKeyTokenValue(const TrieInterface::Iterator& trie_it, TokenValue* value) const override {
    MemoryChunk stored;
    uint64_t token_id;
    if (!trie_it.GetValue(&stored) || !token_dictionary_parts::TokenIdFromValue(stored, &token_id)) {
      return false;
    }
    // The id has to be in place before UpdateEncodedString runs, since that derives the encoded
    // string from value->token_id().
    value->set_token_id(token_id);
    value->set_language(static_cast<int16_t>(dictionary_->GetLanguage()));
    return dictionary_->UpdateEncodedString(value);
  }

  bool case_sensitive_;
};

TokenDictionary::TokenDictionary(int category, bool case_sensitive, int language,
                                 TrieInterface* trie, FlatVector<64>* token_ids,
                                 FlatVector<32>* token_node_ids)
    : category_(category),
      case_sensitive_(case_sensitive),
      language_(language),
      tables_(trie, token_ids, token_node_ids) {
  loaded_ = tables_.Consistent();
  // Runs after loaded_ is set, because the search works through this dictionary, whose GetIterator
  // and GetToken give nothing while loaded_ is false.
  empty_token_id_ = token_dictionary_parts::FindEmptyTokenId(*this);
}

absl::StatusOr<uint64_t> TokenDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                              const std::string&) {
  // Loading into a local object leaves the members untouched until the whole body has been read.
  TrieTokenTables tables;
  int32_t words[3];
  absl::StatusOr<uint64_t> consumed =
      TrieTokenTables::Load(chunk, "[TokenDictionary]", "case_sensitive", &tables, words);
  if (!consumed.ok()) return consumed.status();
  tables_ = std::move(tables);
  // The order of the words must match the array that Persist writes: category, language, case
  // sensitivity.
  category_ = words[0];
  language_ = words[1];
  case_sensitive_ = words[2] != 0;
  loaded_ = true;
  empty_token_id_ = token_dictionary_parts::FindEmptyTokenId(*this);
  return consumed;
}

bool TokenDictionary::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  const int32_t words[3] = {category_, language_, case_sensitive_ ? 1 : 0};
  return tables_.Persist(words, persister);
}

uint64_t TokenDictionary::GetSerializedSizeInBytes() const {
  return loaded_ ? tables_.GetSerializedSizeInBytes() : 0;
}

// The caller owns the result. The iterator keeps a pointer to this dictionary and calls it for
// each value it reads, so the dictionary must outlive it. Null means not loaded, or no iterator
// from the trie.
TokenDictionaryIterator* TokenDictionary::GetIterator() const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* trie_it = tables_.trie()->GetKeyIterator(TrieInterface::kExactMatch);
  if (trie_it == nullptr) return nullptr;
  return new Iterator(this, trie_it);
}

bool TokenDictionary::UpdateEncodedString(TokenValue* value) const {
  if (value == nullptr) return false;
  value->mutable_string()->clear();
  // The empty token is encoded as the empty string. An empty_token_id_ of 0 means there is none,
  // so an id of 0 is not mistaken for it.
  if (empty_token_id_ != 0 && empty_token_id_ == value->token_id()) return true;
  token_dictionary_parts::AppendTokenCode(value->token_id(), value->mutable_string());
  return true;
}

bool TokenDictionary::GetToken(const TokenValue& value, std::string* token) const {
  if (!loaded_ || token == nullptr) return false;
  const uint64_t id = value.token_id();
  // These ids carry their character in the index part, so the text is built from the id without a
  // table lookup.
  if (token_utils::IsCharacterToken(id) || token_utils::IsUnknown(id)) {
    token->clear();
    string_utils::AppendUTF8Char(token_utils::GetIndex(id), token);
    return true;
  }
  return tables_.GetKeyByTokenId(id, token);
}

// Appends one token and one language per code, starting at *position. On a code that cannot be
// read or has no token, *position goes back to the start of that code and the tokens found before
// it stay. True means that the input was used up to its end.
bool TokenDictionary::GetTokenStringsFromEncodedString(int, const std::string& encoded,
                                                       int* position,
                                                       std::vector<std::string>* tokens,
                                                       std::vector<int>* languages) const {
  if (position == nullptr || tokens == nullptr || languages == nullptr || *position < 0) {
    return false;
  }
  while (true) {
    const int start = *position;
    uint32_t code;
    if (!coding_utils::DecodeUint32FromString(encoded, position, &code)) {
      *position = start;
      break;
    }
    // The id as a 32-bit number: the category takes bits 29-31.
    const uint64_t id = static_cast<uint32_t>(
        (code >> 1) | (code & 1) << 24 | static_cast<uint32_t>(GetCategory()) << 29);
    std::string token;
    if (!GetToken(TokenValue(std::string(), id), &token)) {
      *position = start;
      break;
    }
    tokens->push_back(std::move(token));
    languages->push_back(GetLanguage());
  }
  return static_cast<size_t>(*position) == encoded.size();
}

bool TokenDictionary::GetNodeIdByTokenId(uint64_t token_id, unsigned* node_id) const {
  return loaded_ && tables_.GetNodeIdByTokenId(token_id, node_id);
}

// Answers -1 while nothing is loaded, as 0 could be a real position.
int TokenDictionary::GetPosByTokenId(uint64_t token_id) const {
  return loaded_ ? tables_.GetPosByTokenId(token_id) : -1;
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, TokenDictionary, "TokenDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "TrieTokenDictionary", "TokenDictionary");

}  // namespace i18n_input::engine::hmm
