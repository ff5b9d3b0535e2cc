/*
 * Looks up Korean tokens in a trie keyed by jamo, so Hangul text is broken into jamo before a
 * search and the keys found are turned back into token strings. Both iterators share that path:
 * text goes through GetJamoFromHangul to the trie, and a match yields a token id and a key, which
 * EncodeKeyToken turns into the encoded string. The trie may hold its keys reversed, in which case
 * ReadingOrder restores them on the way out. The breadth-first iterator also offers target edges,
 * which bypass the trie. Look-ups by trie key need a loaded dictionary, while character tokens are
 * encoded from their id alone.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/korean_token_dictionary.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using token_dictionary_parts::TrieTokenTables;
using token_dictionary_parts::TargetEdges;

}  // namespace

// The base class walks the trie; the two overrides supply what is special to Korean, namely how
// text becomes a trie key and how a trie entry becomes a token value.
class KoreanTokenDictionary::Iterator : public token_dictionary_parts::TrieTokenIterator {
 public:
  Iterator(const KoreanTokenDictionary* dictionary, TrieInterface::Iterator* trie_it)
      : TrieTokenIterator(dictionary, trie_it), korean_(dictionary) {}

 private:
  // When the trie stores its keys reversed, the jamo are turned round as well, by whole UTF-8
  // characters so that no multi-byte sequence is broken. Text that does not decompose is used as
  // it stands.
  std::string SourceKey(absl::string_view segment) const override {
    std::string jamo;
    if (!GetJamoFromHangul(segment, &jamo)) return std::string(segment);
    return korean_->reversed() ? string_utils::ReverseUTF8String(jamo) : jamo;
  }
  bool GetKeyTokenValue(const TrieInterface::Iterator& trie_it, TokenValue* value) const override {
    MemoryChunk stored;
    uint64_t token_id;
    std::string key;
    if (!trie_it.GetValue(&stored) || !token_dictionary_parts::TokenIdFromValue(stored, &token_id) ||
        !trie_it.GetKey(&key)) {
      return false;
    }
    // The id has to be set before EncodeKeyToken, which reads it from `value` to choose between
    // the empty, character and ordinary forms.
    value->set_token_id(token_id);
    value->set_language(static_cast<int16_t>(korean_->GetLanguage()));
    return korean_->EncodeKeyToken(std::move(key), value);
  }

  // Not owned, so the dictionary must outlive the iterator.
  const KoreanTokenDictionary* korean_;
};

// Target edges of the prepared vertex come first, then the trie's entries.
class KoreanTokenDictionary::BFSIterator : public TokenDictionaryBFSIterator {
 public:
  // Takes ownership of `trie_it`; the dictionary is only borrowed and must outlive this object.
  BFSIterator(const KoreanTokenDictionary* dictionary, TrieInterface::BFSIterator* trie_it)
      : dictionary_(dictionary), trie_it_(trie_it) {}

  void Add(const TokenDictBFSIteratorInput& input) override {
    if (!CategoryMatches(dictionary_->GetCategory(), input.category) ||
        !LanguageMatches(dictionary_->GetLanguage(), input.language)) {
      return;
    }
    // Targets are already output text, so they are set aside here and neither decomposed nor
    // searched for in the trie.
    if (input.input_type == kTargetInput) {
      targets_.Add(input);
      return;
    }
    std::string jamo;
    if (!GetJamoFromHangul(input.text, &jamo)) {
      trie_it_->Add(input);
      return;
    }
    // Only the text changes in the copy. All jamo of a syllable stay on the one edge that was
    // typed, with its vertices and weight, so paths still refer to the caller's edges.
    BFSIteratorInput decomposed = input;
    decomposed.text = jamo;
    trie_it_->Add(decomposed);
  }
  // Both sources must be set to the same vertex, because Done and Next treat them as one sequence.
  void PrepareEntries(int position) override {
    trie_it_->PrepareEntries(position);
    targets_.Prepare(position);
  }
  void ResetFrom(int position) override {
    trie_it_->ResetFrom(position);
    targets_.ResetFrom(position);
  }
  bool GetStatusId(uint64_t* status_id) const override {
    if (status_id == nullptr || Done()) return false;
    if (targets_.Done()) {
      // The trie's ids are of type unsigned and are widened to the 64-bit status id.
      unsigned id;
      if (!trie_it_->GetStatusId(&id)) return false;
      *status_id = id;
      return true;
    }
    *status_id = targets_.StatusId();
    return true;
  }
  // A status id may come from the trie or from a target, so this and the next two look-ups hand
  // the trie iterator to `targets_`, which deals with both kinds.
  bool GetReversedLatticeEdgePath(uint64_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    return targets_.GetReversedLatticeEdgePath(*trie_it_, status_id, path);
  }
  bool GetPathRange(uint64_t status_id, lib::lattice::Range* range) const override {
    return targets_.GetPathRange(*trie_it_, status_id, range);
  }
  bool GetPathWeight(uint64_t status_id, float* weight) const override {
    return targets_.GetPathWeight(*trie_it_, status_id, weight);
  }
  bool GetTokenValue(TokenValue* value) const override {
    if (value == nullptr || Done()) return false;
    if (targets_.Done()) {
      MemoryChunk stored;
      uint64_t token_id;
      std::string key;
      if (!trie_it_->GetValue(&stored) ||
          !token_dictionary_parts::TokenIdFromValue(stored, &token_id)) {
        return false;
      }
      // As in the other iterator, the id must be in place before EncodeKeyToken reads it.
      value->set_token_id(token_id);
      value->set_language(static_cast<int16_t>(dictionary_->GetLanguage()));
      if (!trie_it_->GetKey(&key)) return false;
      return dictionary_->EncodeKeyToken(std::move(key), value);
    }
    return token_dictionary_parts::TargetTokenValue(*dictionary_, targets_.Current().text,
                                                    dictionary_->GetLanguage(), value);
  }
  float GetScore() const override { return 0; }
  void Next() override {
    // The trie stays on its first entry until the targets are used up, so none of its entries is
    // skipped.
    if (targets_.Done()) {
      trie_it_->Next();
    } else {
      targets_.Next();
    }
  }
  bool Done() const override { return targets_.Done() && trie_it_->Done(); }
  // The pruner acts on the trie's search only; target edges are not passed through it.
  void SetPruner(BFSPrunerInterface* pruner) override { trie_it_->SetPruner(pruner); }

 private:
  const KoreanTokenDictionary* dictionary_;
  scoped_destroyable_ptr<TrieInterface::BFSIterator> trie_it_;
  TargetEdges targets_;
};

// Delegates to the default constructor first, then fills the object; the direction of the keys is
// kept as a flag.
KoreanTokenDictionary::KoreanTokenDictionary(int category, int language, bool reversed,
                                             TrieInterface* trie, FlatVector<64>* token_ids,
                                             FlatVector<32>* token_node_ids)
    : KoreanTokenDictionary() {
  Adopt(category, language, reversed ? kReversedFlag : 0,
        TrieTokenTables(trie, token_ids, token_node_ids));
}

TokenDictionaryIterator* KoreanTokenDictionary::NewIterator(
    TrieInterface::Iterator* trie_it) const {
  return new Iterator(this, trie_it);
}

// The result is null before a load or when the trie offers no breadth-first iterator. Otherwise
// the caller owns it.
TokenDictionaryBFSIterator* KoreanTokenDictionary::GetBFSIterator() const {
  if (!loaded()) return nullptr;
  TrieInterface::BFSIterator* trie_it = tables().trie()->GetBFSIterator(
      token_dictionary_parts::ExactMatchBFSOptions(DictionaryIteratorOptions::Defaults()));
  if (trie_it == nullptr) return nullptr;
  return new BFSIterator(this, trie_it);
}

// Turns a key from stored order into reading order: a reversed trie holds "abc" as "cba". Since
// reversing twice restores the text, this must be applied exactly once to each key.
std::string KoreanTokenDictionary::ReadingOrder(std::string key) const {
  return reversed() ? string_utils::ReverseUTF8String(key) : std::move(key);
}

bool KoreanTokenDictionary::GetJamoFromHangul(absl::string_view text, std::string* jamo) {
  if (jamo == nullptr) return false;
  // Cleared first so that earlier text does not mix with the result. On false, callers go on with
  // the original text and ignore `jamo`.
  jamo->clear();
  return KoreanDataUtils::GetHangulWordToken(text, "", jamo, true);
}

// Puts the separator before the key unless the id is a character token. `key` must not view the
// string inside `value`, as that is cleared before the key is read.
bool KoreanTokenDictionary::UpdateEncodedStringFromToken(absl::string_view key,
                                                         TokenValue* value) {
  std::string* out = value->mutable_string();
  out->clear();
  if (!token_utils::IsCharacterToken(value->token_id())) out->append(kTokenSeparator);
  out->append(key.data(), key.size());
  return true;
}

bool KoreanTokenDictionary::UpdateEncodedString(TokenValue* value) const {
  if (value == nullptr) return false;
  const uint64_t id = value->token_id();
  // The index part of a character token's id is its code point, so no trie is needed and this
  // branch works without loaded tables.
  if (token_utils::IsCharacterToken(id)) {
    value->mutable_string()->clear();
    string_utils::AppendUTF8Char(token_utils::GetIndex(id), value->mutable_string());
    return true;
  }
  std::string key;
  if (!GetTokenByTokenId(id, &key)) return false;
  return EncodeKeyToken(std::move(key), value);
}

bool KoreanTokenDictionary::EncodeKeyToken(std::string key, TokenValue* value) const {
  // An `empty_token_id()` of 0 means that no empty token is defined. The token itself is encoded
  // as an empty string, without even a separator, so it must be caught before the general case
  // adds one.
  if (empty_token_id() != 0 && empty_token_id() == value->token_id()) {
    value->mutable_string()->clear();
    return true;
  }
  return UpdateEncodedStringFromToken(ReadingOrder(std::move(key)), value);
}

bool KoreanTokenDictionary::GetToken(const TokenValue& value, std::string* token) const {
  if (!loaded() || token == nullptr) return false;
  const uint64_t id = value.token_id();
  // Ids that stand for a code point are answered from the id alone; the rest need their trie key.
  // The string held in `value` is not consulted, and the result carries no separator.
  if (token_dictionary_parts::CodePointToken(id, token)) return true;
  std::string key;
  if (!GetTokenByTokenId(id, &key)) return false;
  *token = ReadingOrder(std::move(key));
  return true;
}

// Splits the whole string whatever `*position` is on entry, then sets it to the end. Empty pieces
// are skipped, so the separator in front of the first token yields no empty token. All three
// output pointers are required.
bool KoreanTokenDictionary::GetTokenStringsFromEncodedString(int, const std::string& encoded,
                                                             int* position,
                                                             std::vector<std::string>* tokens,
                                                             std::vector<int>* languages) const {
  if (position == nullptr || tokens == nullptr || languages == nullptr) return false;
  *tokens = absl::StrSplit(encoded, kTokenSeparator[0], absl::SkipEmpty());
  languages->assign(tokens->size(), GetLanguage());
  *position = static_cast<int>(encoded.size());
  return true;
}

// Gives the key in the order the trie stores it; callers apply ReadingOrder themselves.
bool KoreanTokenDictionary::GetTokenByTokenId(uint64_t token_id, std::string* token) const {
  return loaded() && token != nullptr && tables().GetKeyByTokenId(token_id, token);
}

// Registers the class so that it can be created by name, empty, and then loaded.
TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, KoreanTokenDictionary,
                     "KoreanTokenDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "KoreanTokenDictionary",
                     "KoreanTokenDictionary");

}  // namespace i18n_input::engine::hmm
