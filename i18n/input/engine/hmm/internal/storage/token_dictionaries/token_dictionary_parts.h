// Parts the token dictionaries share: the trie of token strings with its
// token-id tables (the trie and Korean dictionaries), the depth-first
// iterator over that trie, input edges kept per lattice vertex, and the
// small codings of token ids.
//
//   TrieTokenTables tables;
//   int32_t words[3];
//   absl::StatusOr<uint64_t> n =
//       TrieTokenTables::Load(chunk, "[TokenDictionary]", "case_sensitive", &tables, words);
//   tables.GetPosByTokenId(id);  // position in the token-id table, or -1
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_PARTS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_PARTS_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm::token_dictionary_parts {

// Appends the base-128 varint of the token's code (token_utils::GetTokenCode).
void AppendTokenCode(uint64_t token_id, std::string* out);
// The token id a trie value holds: its first 8 bytes, little-endian; false
// for a shorter value or the id 0, which stands for no token.
bool TokenIdFromValue(const MemoryChunk& value, uint64_t* token_id);
// For an id whose index is a code point (bit 24 or 28), its character into
// `token`; false for other ids.
bool CodePointToken(uint64_t token_id, std::string* token);
// Whether the text is exactly one well-formed character.
bool IsSingleCharacter(absl::string_view text, char32_t* code_point);
// A fresh private-use token value for a text of several characters:
// 0xF0000 upward, wrapping with the counter.
uint32_t NextPrivateTokenValue(std::atomic<int32_t>* counter);
// The id of the token "%" (the empty token), or 0.
uint64_t FindEmptyTokenId(const TokenDictionaryInterface& dictionary);
// The trie search of a breadth-first token iterator: exact keys over bytes
// 0-255, prefixes offered from one input unit on.
TrieInterface::BFSIteratorOptions ExactMatchBFSOptions(const DictionaryIteratorOptions& options);
// The character token a one-character target stands for, with the
// dictionary's category and `language`, encoded by the dictionary; false
// (logged) for any other text.
bool TargetTokenValue(const TokenDictionaryInterface& dictionary, absl::string_view text,
                      int language, TokenValue* value);
// Decodes base-128 varint token codes (AppendTokenCode) from `*position`
// on, each through the dictionary's GetToken; stops before the first that
// does not decode and answers whether the whole string was read.
bool DecodeTokenCodes(const TokenDictionaryInterface& dictionary, const std::string& encoded,
                      int* position, std::vector<std::string>* tokens,
                      std::vector<int>* languages);

// A trie whose keys are token strings with 8-byte token-id values, the token
// indices of its keys ascending and, for each, its key's node id. Body: the
// trie and both tables, each padded to 8, then three 32-bit words.
class TrieTokenTables {
 public:
  TrieTokenTables() = default;
  // Takes ownership of the parts (any may be null).
  TrieTokenTables(TrieInterface* trie, FlatVector<64>* token_ids, FlatVector<32>* token_node_ids);

  // The trie (a MarisaTrie) and tables at the chunk's start, then the three
  // words, into `words`. Errors are internal, their messages led by `owner`
  // and naming the third word `last_word`; `tables` is replaced only on
  // success.
  static absl::StatusOr<uint64_t> Load(const MemoryChunk& chunk, absl::string_view owner,
                                       absl::string_view last_word, TrieTokenTables* tables,
                                       int32_t words[3]);
  bool Persist(const int32_t words[3], StoragePersisterInterface* persister) const;
  uint64_t GetSerializedSizeInBytes() const;

  // All three parts present and of one size.
  bool Consistent() const;
  const TrieInterface* trie() const { return trie_.get(); }
  // Lower-bound search of the id's index; -1 when absent.
  int GetPosByTokenId(uint64_t token_id) const;
  bool GetNodeIdByTokenId(uint64_t token_id, unsigned* node_id) const;
  // The stored key of the id's node.
  bool GetKeyByTokenId(uint64_t token_id, std::string* key) const;

 private:
  std::unique_ptr<TrieInterface> trie_;
  std::unique_ptr<FlatVector<64>> token_ids_;
  std::unique_ptr<FlatVector<32>> token_node_ids_;
};

// The trie and Korean token dictionaries: a TrieTokenTables body whose
// three words are the category, the language and a word of the class's own.
class TrieTokenDictionaryBase : public TokenDictionaryInterface {
 public:
  // A failed load keeps the dictionary as it was.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override;
  int GetCategory() const override { return loaded_ ? category_ : kUnloadedCategory; }
  int GetLanguage() const override { return loaded_ ? language_ : kUnknownLanguage; }
  TokenDictionaryIterator* GetIterator() const override;

  bool GetNodeIdByTokenId(uint64_t token_id, unsigned* node_id) const;
  int GetPosByTokenId(uint64_t token_id) const;
  // The id of the key "%", or 0.
  uint64_t empty_token_id() const { return empty_token_id_; }

 protected:
  // `owner` leads the load errors, which name the third word `last_word`.
  TrieTokenDictionaryBase(absl::string_view owner, absl::string_view last_word)
      : owner_(owner), last_word_name_(last_word) {}
  // For the derived constructors: loaded when the parts agree.
  void Adopt(int category, int language, int32_t last_word, TrieTokenTables tables);
  // A new iterator over the exact-match trie iterator.
  virtual TokenDictionaryIterator* NewIterator(TrieInterface::Iterator* trie_it) const = 0;

  bool loaded() const { return loaded_; }
  int32_t last_word() const { return last_word_; }
  const TrieTokenTables& tables() const { return tables_; }

 private:
  absl::string_view owner_;
  absl::string_view last_word_name_;
  bool loaded_ = false;
  int32_t category_ = 0;
  int32_t language_ = 0;
  int32_t last_word_ = 0;
  TrieTokenTables tables_;
  uint64_t empty_token_id_ = 0;
};

// The depth-first iterator over a TrieTokenTables dictionary: pushed source
// segments look a key up exactly; a target of one character stands for its
// character token.
class TrieTokenIterator : public TokenDictionaryIterator {
 public:
  // Takes the exact-match trie iterator.
  TrieTokenIterator(const TokenDictionaryInterface* dictionary, TrieInterface::Iterator* trie_it);

  bool PushSource(int category, int language, const absl::string_view& segment) override;
  bool PushTarget(int category, int language, const absl::string_view& target) override;
  bool PushSeparator() override { return false; }
  bool Pop() override;
  uint64_t GetNumQuerySegments() const override;
  bool GetTokenValue(TokenValue* value) const override;
  float GetScore() const override { return 0; }
  bool Done() const override;
  void Next() override;
  void Reset() override;

 protected:
  // The trie key a source segment stands for.
  virtual std::string SourceKey(absl::string_view segment) const = 0;
  // Fills the value of the key the trie iterator stands on.
  virtual bool GetKeyTokenValue(const TrieInterface::Iterator& trie_it,
                                TokenValue* value) const = 0;

  const TokenDictionaryInterface* dictionary_;

 private:
  bool Matches(int category, int language) const;

  scoped_destroyable_ptr<TrieInterface::Iterator> trie_it_;
  bool target_mode_ = false;
  uint32_t target_code_point_ = 0;
  int32_t target_language_ = kUnknownLanguage;
};

// The metadata of the direct and simple-mapping dictionaries: four 32-bit
// words, read and written as one model of 16 bytes.
struct FlatTokenMetaData {
  int32_t category = 0;
  int32_t language = kUnknownLanguage;
  // 0: source text has its ASCII letters lowered.
  int32_t case_sensitive = 1;
  int32_t token_string_reversed = 1;

  uint64_t Load(const MemoryChunk& chunk);
  bool Persist(StoragePersisterInterface* persister) const;
  uint64_t GetSerializedSizeInBytes() const { return 16; }
};

// The body of those dictionaries: the metadata, then two flat vectors, each
// padded to 8. The outputs change only on success; a missing table fails
// with `table_error`.
template <int W>
absl::StatusOr<uint64_t> LoadFlatTokenBody(const MemoryChunk& chunk, absl::string_view meta_error,
                                           absl::string_view table_error,
                                           FlatTokenMetaData* meta,
                                           std::unique_ptr<FlatVector<32>>* first,
                                           std::unique_ptr<FlatVector<W>>* second) {
  FlatTokenMetaData read_meta;
  auto read_first = std::make_unique<FlatVector<32>>();
  auto read_second = std::make_unique<FlatVector<W>>();
  size_t offset = 0;
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, &read_meta) == 0) {
    return absl::InternalError(meta_error);
  }
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, read_first.get()) == 0 ||
      storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, read_second.get()) == 0) {
    return absl::InternalError(table_error);
  }
  *meta = read_meta;
  *first = std::move(read_first);
  *second = std::move(read_second);
  return offset;
}

template <int W>
bool PersistFlatTokenBody(const FlatTokenMetaData& meta, const FlatVector<32>& first,
                          const FlatVector<W>& second, StoragePersisterInterface* persister) {
  return storage_utils::PersistModelAligned(meta, 8, persister) &&
         storage_utils::PersistModelAligned(first, 8, persister) &&
         storage_utils::PersistModelAligned(second, 8, persister);
}

// What the direct and simple-mapping dictionaries share: the metadata and
// their two tables (32-bit, then W-bit), the persistence of both, and the
// counter of private-use values for texts of several characters. Each keeps
// its own load, its checks of the tables and its look-ups.
template <int W>
class FlatTokenDictionary : public TokenDictionaryInterface {
 public:
  using MetaData = FlatTokenMetaData;

  bool Persist(StoragePersisterInterface* persister) const override {
    if (persister == nullptr || !loaded_) return false;
    return PersistFlatTokenBody(meta_data_, *first_, *second_, persister);
  }
  uint64_t GetSerializedSizeInBytes() const override {
    if (!loaded_) return 0;
    return meta_data_.GetSerializedSizeInBytes() + first_->GetSerializedSizeInBytes() +
           second_->GetSerializedSizeInBytes();
  }
  int GetCategory() const override { return loaded_ ? meta_data_.category : kUnloadedCategory; }
  int GetLanguage() const override { return loaded_ ? meta_data_.language : kUnknownLanguage; }
  bool IsTokenStringReversed() const override { return meta_data_.token_string_reversed != 0; }

 protected:
  FlatTokenDictionary() = default;
  // Takes ownership of the tables.
  FlatTokenDictionary(const MetaData& meta_data, FlatVector<32>* first, FlatVector<W>* second)
      : meta_data_(meta_data), first_(first), second_(second) {}

  bool loaded_ = false;
  MetaData meta_data_;
  std::unique_ptr<FlatVector<32>> first_;
  std::unique_ptr<FlatVector<W>> second_;
  mutable std::atomic<int32_t> next_private_id_{0};
};

// The depth-first iterator of the dictionaries without a trie: one pushed
// text at a time, which stands for one token.
class SingleTextIterator : public TokenDictionaryIterator {
 public:
  explicit SingleTextIterator(const TokenDictionaryInterface* dictionary)
      : dictionary_(dictionary) {}

  bool PushSeparator() override { return false; }
  bool Pop() override;
  uint64_t GetNumQuerySegments() const override { return has_segment_ ? 1 : 0; }
  // A target's token has the pushed language, a source's the dictionary's.
  bool GetTokenValue(TokenValue* value) const override;
  float GetScore() const override { return 0; }
  bool Done() const override { return has_segment_ ? done_ : true; }
  void Next() override { done_ = true; }
  void Reset() override;

 protected:
  bool has_segment() const { return has_segment_; }
  // Keeps the token of a pushed text, with the string its values carry.
  void Keep(uint64_t token_id, std::string value_string, bool is_target, int target_language);

  const TokenDictionaryInterface* dictionary_;

 private:
  bool has_segment_ = false;
  bool is_target_ = false;
  bool done_ = true;
  uint64_t token_id_ = 0;
  std::string value_string_;
  int32_t target_language_ = kUnknownLanguage;
};

// Input edges kept per end vertex, in order of arrival, their texts owned.
class VertexEdgeLists {
 public:
  using Input = TokenDictionaryBFSIterator::TokenDictBFSIteratorInput;
  struct Edge {
    Input input;  // its text view is empty: see text
    std::string text;
  };
  // Vertices past this are refused (status ids keep 16 bits of a vertex).
  static constexpr int kMaxVertex = 32767;

  // False (nothing kept) for an end vertex below 0 or past kMaxVertex.
  bool Add(const Input& input, std::string text);
  // Keeps the lists of vertices below `vertex`.
  void ResetFrom(int vertex);
  int NumLists() const { return static_cast<int>(lists_.size()); }
  int ListSize(int vertex) const;
  // Null when there is no such edge.
  const Edge* Get(int vertex, int index) const;

 private:
  std::vector<std::vector<Edge>> lists_;
};

// The target edges of a breadth-first token iterator, offered before the
// trie's entries of the prepared vertex. Their status ids carry bit 32, the
// vertex in bits 0-15 and the index in bits 16-31.
class TargetEdges {
 public:
  static constexpr uint64_t kStatusBit = uint64_t{1} << 32;
  static bool IsTargetStatus(uint64_t status_id) { return (status_id & kStatusBit) != 0; }

  void Add(const VertexEdgeLists::Input& input) { lists_.Add(input, std::string(input.text)); }
  // The edges ending at `vertex` come next.
  void Prepare(int vertex) {
    vertex_ = vertex;
    cursor_ = 0;
  }
  // Forgets the edges from `vertex` on; true when the prepared vertex is
  // among them.
  bool ResetFrom(int vertex);
  bool Done() const {
    return vertex_ < 0 || vertex_ >= lists_.NumLists() || cursor_ >= lists_.ListSize(vertex_);
  }
  void Next() { ++cursor_; }
  // Of the current edge; only while not Done().
  uint64_t StatusId() const;
  const VertexEdgeLists::Edge& Current() const { return *lists_.Get(vertex_, cursor_); }

  // For a target status id the one-edge path, its range and weight (false
  // for an id naming no edge); for any other id the trie iterator's answer.
  bool GetReversedLatticeEdgePath(const TrieInterface::BFSIterator& trie_it, uint64_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const;
  bool GetPathRange(const TrieInterface::BFSIterator& trie_it, uint64_t status_id,
                    lib::lattice::Range* range) const;
  bool GetPathWeight(const TrieInterface::BFSIterator& trie_it, uint64_t status_id,
                     float* weight) const;

 private:
  const VertexEdgeLists::Edge* Find(uint64_t status_id) const;

  VertexEdgeLists lists_;
  int32_t vertex_ = -1;
  int32_t cursor_ = 0;
};

}  // namespace i18n_input::engine::hmm::token_dictionary_parts

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_PARTS_H_
