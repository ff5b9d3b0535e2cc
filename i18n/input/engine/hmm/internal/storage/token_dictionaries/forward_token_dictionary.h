// ForwardTokenDictionary: the scored token dictionary. A marisa trie holds
// token source strings in reading order; a key's 4-byte value names a run of
// token positions (low 16 bits the first, high 16 bits the one after the
// last), a key without value the one position equal to its node id. Per
// position the tables hold the token id, a quantized score, the byte length
// of the token's full source string, the token code (ascending) and the
// node id of that string; a key shorter than that string is a prefix match.
// A query yields at most max_num_tokens tokens, best first.
//
//   ForwardTokenDictionary dict;
//   if (!dict.LoadFromMemoryChunk(chunk, "").ok()) ...;
//   scoped_destroyable_ptr<TokenDictionaryIterator> it(dict.GetIterator());
//   it->PushSource(-1, kUnknownLanguage, "b");   // segments come last first
//   it->PushSource(-1, kUnknownLanguage, "a");
//   it->PushSeparator();                          // looks up "ab"
//
// With encoded_token_trie set the keys are written in the language's
// Unicode block encoding and only GetTraversableLexiconInterface serves.
// Body (each item padded to 8): trie, metadata message (u32 length), the
// five flat vectors, the custom encoding's name and image (encoding CUSTOM
// only), the prefix scores (u64 length, one byte per traversable node).
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FORWARD_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FORWARD_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_encoding_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace i18n_input::engine::hmm {

class ForwardTokenDictionary : public TokenDictionaryInterface {
 public:
  class DFSIterator;
  class BFSIterator;
  class TraversableLexiconImpl;

  // Generation log-probabilities of a match: ln 0.9 for a full and ln 0.1
  // for a prefix match when the metadata tells them apart, else 0.
  static const float kFullMatchGenerationLogProb;
  static const float kPrefixMatchGenerationLogProb;
  static const float kDefaultGenerationLogProb;

  ForwardTokenDictionary();
  // Takes ownership of the parts (custom_encoding may be null); loaded as
  // given, without checking the parts against each other.
  ForwardTokenDictionary(const proto::ForwardTokenDictionaryMetaData& meta_data,
                         TrieInterface* trie, FlatVector<64>* token_ids,
                         FlatVector<32>* token_scores, FlatVector<32>* token_meta,
                         FlatVector<32>* token_codes, FlatVector<32>* token_node_ids,
                         MemoryChunk prefix_scores, TokenEncodingInterface* custom_encoding);
  ~ForwardTokenDictionary() override;

  void SetMaxNumTokens(int8_t n) { max_num_tokens_ = n; }
  int max_num_tokens() const { return max_num_tokens_; }

  // A failed load keeps the dictionary as it was.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override;
  std::string GetClassName() const override { return "ForwardTokenDictionary"; }
  int GetCategory() const override;
  int GetLanguage() const override;
  TokenDictionaryIterator* GetIterator() const override;
  using TokenDictionaryInterface::GetBFSIterator;
  TokenDictionaryBFSIterator* GetBFSIterator(
      const DictionaryIteratorOptions& options) const override;
  bool UpdateEncodedString(TokenValue* value) const override;
  bool GetToken(const TokenValue& value, std::string* token) const override;
  bool GetTokenStringsFromEncodedString(int category, const std::string& encoded, int* position,
                                        std::vector<std::string>* tokens,
                                        std::vector<int>* languages) const override;
  bool IsTokenStringReversed() const override { return false; }
  // Owned by the caller; null when not loaded or the trie cannot be walked.
  keyboard::decoder::LexiconInterface* GetTraversableLexiconInterface(
      const std::string* name) const override;

  // The source string of the token with this code.
  bool GetSourceTokenFromTokenCode(unsigned code, std::string* token) const;
  bool GetNodeIdByTokenCode(unsigned code, unsigned* node_id) const;
  // Lower-bound search of the code's position; -1 when absent.
  int GetPosByTokenCode(unsigned code) const;
  // The positions [begin, end) a key stands for: from its 4-byte value, or
  // its node id alone when the value is empty.
  static void GetPosRange(int node_id, const MemoryChunk& value, unsigned* begin, unsigned* end);

  bool loaded() const { return loaded_; }
  const proto::ForwardTokenDictionaryMetaData& meta_data() const { return meta_data_; }

 private:
  struct Tables;
  // One match of a query: a token position reached by a key.
  struct SortEntry {
    uint16_t position = 0;
    uint32_t key_length = 0;
    float score = 0;
    uint32_t status_id = 0xFFFFFFFF;
  };
  template <typename TrieIterator>
  class IteratorBase;

  void Adopt(const proto::ForwardTokenDictionaryMetaData& meta_data,
             std::unique_ptr<Tables> tables);
  void InitializeEmptyTokenId();
  // Whether every table a match reads has a row at the position.
  bool PositionInRange(unsigned position) const;
  float CalcTokenScore(unsigned position) const;
  float CalcPrefixScore(uint32_t key_length, unsigned position) const;
  // Appends the matches of the key a trie iterator stands on.
  void AppendMatches(unsigned node_id, const MemoryChunk& value, uint32_t key_length,
                     uint32_t status_id, std::vector<SortEntry>* matched) const;
  // Best first: the first max_num_tokens entries sorted, the rest behind.
  void PartialSortMatches(std::vector<SortEntry>* matched) const;
  // The token value of a match (see UpdateEncodedString).
  bool MatchTokenValue(const SortEntry& entry, TokenValue* value) const;
  // Null after logging when the trie keys are encoded.
  bool IteratorsAllowed() const;

  bool loaded_ = false;
  int32_t max_num_tokens_ = 128;
  proto::ForwardTokenDictionaryMetaData meta_data_;
  std::unique_ptr<Tables> tables_;
  uint64_t empty_token_id_ = 0;
  Quantizer quantizer_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FORWARD_TOKEN_DICTIONARY_H_
