// TokenDictionaryInterface: maps the token strings of one input method to
// 64-bit token ids (bit layout in token_utils.h) and back, and writes token
// ids as encoded strings that serve as keys elsewhere in the engine. Input is
// looked up through a depth-first iterator (pushed segments) or a
// breadth-first iterator (edges of an input lattice).
//
//   scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
//   it->PushSource(/*category=*/-1, kUnknownLanguage, "ab");
//   for (TokenValue value; !it->Done(); it->Next()) it->GetTokenValue(&value);
//
// Category -1 and language 26 (any) in a query match every dictionary; a
// dictionary that is not loaded reports category -2 and language 26.
// Iterators are owned by the caller, released with Destroy() and must not
// outlive their dictionary.
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_DICTIONARY_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_DICTIONARY_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace keyboard::decoder {
class LexiconInterface;
}  // namespace keyboard::decoder

namespace i18n_input::engine::hmm {

namespace proto {
class TokenDictionaryMetaData;
}  // namespace proto

// A query's category that matches every dictionary.
inline constexpr int kAnyCategory = -1;
// The category a dictionary reports while it is not loaded.
inline constexpr int kUnloadedCategory = -2;

// Options of a breadth-first token iterator, handed on to the trie's search
// as its accept_epsilon and accept_duplicate.
struct DictionaryIteratorOptions {
  bool accept_epsilon = true;
  bool accept_duplicate = false;

  static const DictionaryIteratorOptions& Defaults();
};

class TokenDictionaryIterator {
 public:
  virtual bool PushSource(int category, int language, const absl::string_view& segment) = 0;
  // Asks for the token that yields `target` as output.
  virtual bool PushTarget(int category, int language, const absl::string_view& target) = 0;
  // Ends one token's input.
  virtual bool PushSeparator() = 0;
  virtual bool Pop() = 0;
  virtual uint64_t GetNumQuerySegments() const = 0;
  virtual bool GetTokenValue(TokenValue* value) const = 0;
  // Log-probability of the current match; 0 when the dictionary has none.
  virtual float GetScore() const = 0;
  virtual bool Done() const = 0;
  virtual void Next() = 0;
  virtual void Reset() = 0;
  virtual void Destroy() { delete this; }
  virtual ~TokenDictionaryIterator() = default;
};

class TokenDictionaryBFSIterator {
 public:
  // One input edge; `input_type` kTargetInput marks wanted output text.
  struct TokenDictBFSIteratorInput : BFSIteratorInput {
    int32_t input_type = 0;
    int32_t category = kAnyCategory;
    int32_t language = kUnknownLanguage;
  };
  static constexpr int32_t kTargetInput = 2;

  virtual void Add(const TokenDictBFSIteratorInput& input) = 0;
  // Collects the tokens whose input ends at `position`; the iteration
  // starts on the first.
  virtual void PrepareEntries(int position) = 0;
  // Forgets everything added at or after `position`.
  virtual void ResetFrom(int position) = 0;
  virtual bool GetStatusId(uint64_t* status_id) const = 0;
  // The input edges of the path, last edge first.
  virtual bool GetReversedLatticeEdgePath(uint64_t status_id,
                                          std::vector<lib::lattice::EdgeStub>* path) const = 0;
  virtual bool GetPathRange(uint64_t status_id, lib::lattice::Range* range) const = 0;
  virtual bool GetPathWeight(uint64_t status_id, float* weight) const = 0;
  virtual bool GetTokenValue(TokenValue* value) const = 0;
  virtual float GetScore() const = 0;
  virtual uint64_t GetBitwiseProperty(uint64_t status_id) const { return 0; }
  virtual void Next() = 0;
  virtual bool Done() const = 0;
  virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
  virtual void Destroy() { delete this; }
  virtual ~TokenDictionaryBFSIterator() = default;
};

class TokenDictionaryInterface : public DataModelInterface {
 public:
  // The name written into a model container's name header.
  virtual std::string GetClassName() const = 0;
  virtual bool Persist(StoragePersisterInterface* persister) const = 0;
  // Exactly the bytes Persist writes.
  virtual uint64_t GetSerializedSizeInBytes() const = 0;
  virtual int GetCategory() const = 0;
  virtual int GetLanguage() const = 0;
  // New iterators owned by the caller, or null.
  virtual TokenDictionaryIterator* GetIterator() const = 0;
  virtual TokenDictionaryBFSIterator* GetBFSIterator() const {
    return GetBFSIterator(DictionaryIteratorOptions::Defaults());
  }
  virtual TokenDictionaryBFSIterator* GetBFSIterator(
      const DictionaryIteratorOptions& options) const {
    return nullptr;
  }
  // Rewrites the value's string as the encoded string of its token id.
  virtual bool UpdateEncodedString(TokenValue* value) const = 0;
  // The token string of the value's token id, in stored order.
  virtual bool GetToken(const TokenValue& value, std::string* token) const = 0;
  // Decodes tokens from `*position` on, appending one string and one
  // language per token, and advances `*position`; true when the whole
  // string was consumed.
  virtual bool GetTokenStringsFromEncodedString(int category, const std::string& encoded,
                                                int* position, std::vector<std::string>* tokens,
                                                std::vector<int>* languages) const = 0;
  // Whether token strings are stored with their characters reversed; then
  // callers reverse what they push and what GetToken returns.
  virtual bool IsTokenStringReversed() const { return true; }
  virtual const proto::TokenDictionaryMetaData* GetTokenDictionaryMetaData() const {
    return nullptr;
  }
  // A node-by-node view owned by the caller, or null.
  virtual keyboard::decoder::LexiconInterface* GetTraversableLexiconInterface(
      const std::string* name) const {
    return nullptr;
  }
};

// Whether a query's category and language reach a dictionary's: -1 and 26
// on either side match anything.
inline bool CategoryMatches(int dictionary_category, int category) {
  return dictionary_category == kAnyCategory || category == kAnyCategory ||
         dictionary_category == category;
}
inline bool LanguageMatches(int dictionary_language, int language) {
  return dictionary_language == kUnknownLanguage || language == kUnknownLanguage ||
         dictionary_language == language;
}

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_DICTIONARY_INTERFACE_H_
