/*
 * Puts a token encoding between callers and a single-trie dictionary whose values are stored
 * encoded. Queries on values are encoded on the way in and values are decoded on the way out,
 * while keys, payloads, entry ids and fingerprints pass through untouched. Iterators are thin
 * wrappers that own the inner iterator and borrow the encoding from the dictionary, so they must
 * not outlive it or a later load. Until both the inner dictionary and the encoding are set,
 * iterator requests return null and value reads fail.
 */
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/encoded_single_trie_static_dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {
namespace {

// The inner value decoded into `out` (cleared first).
template <typename It>
bool DecodedValue(const It& inner, const TokenEncodingInterface& encoding, std::string* out) {
  // Clearing first means a failed read leaves `out` empty rather than holding the previous entry's
  // value. The stored bytes go to a separate string because Decode needs its input and output
  // apart.
  out->clear();
  std::string stored;
  return inner.GetValue(&stored) && encoding.Decode(stored, out);
}

// Holds no position of its own: the pushed segments and the current entry live in the inner
// iterator. Only GetValue differs from plain forwarding, which is enough for key queries, since
// keys are not encoded.
class DictionaryIteratorWrapper : public DictionaryInterface::Iterator {
 public:
  DictionaryIteratorWrapper(DictionaryInterface::Iterator* inner,
                            const TokenEncodingInterface* encoding)
      : inner_(inner), encoding_(encoding) {}

  bool Push(absl::string_view segment) override { return inner_->Push(segment); }
  bool Pop() override { return inner_->Pop(); }
  size_t GetNumQuerySegments() const override { return inner_->GetNumQuerySegments(); }
  bool GetKey(std::string* key) const override { return inner_->GetKey(key); }
  bool GetValue(std::string* value) const override {
    return DecodedValue(*inner_, *encoding_, value);
  }
  bool GetKeyValuePayload(MemoryChunk* payload) const override {
    return inner_->GetKeyValuePayload(payload);
  }
  bool GetValuePayload(MemoryChunk* payload) const override {
    return inner_->GetValuePayload(payload);
  }
  bool GetEntryId(uint64_t* entry_id) const override { return inner_->GetEntryId(entry_id); }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    return inner_->GetValueFingerprint(fingerprint);
  }
  bool Done() const override { return inner_->Done(); }
  void Next() override { inner_->Next(); }
  void Reset() override { inner_->Reset(); }

 protected:
  // Owned, and destroyed together with the wrapper.
  scoped_destroyable_ptr<DictionaryInterface::Iterator> inner_;
  // Borrowed from the dictionary that made the iterator; replacing that dictionary's encoding
  // leaves this pointer dangling.
  const TokenEncodingInterface* encoding_;
};

using KeyIterator = DictionaryIteratorWrapper;

// Value queries are encoded before they reach the trie.
class ValueIterator : public DictionaryIteratorWrapper {
 public:
  using DictionaryIteratorWrapper::DictionaryIteratorWrapper;

  // Each segment is encoded on its own, without regard to the earlier ones. If encoding fails, the
  // inner iterator is not touched, so the segment is not counted by GetNumQuerySegments and must
  // not be matched by a Pop.
  bool Push(absl::string_view segment) override {
    std::string encoded;
    return encoding_->Encode(segment, &encoded) && inner_->Push(encoded);
  }
};

// The breadth-first counterpart of the wrapper above. Vertices, status ids, path weights and the
// pruner all belong to the inner iterator, so ids obtained here are valid only for calls on this
// same wrapper.
class DictionaryBFSIteratorWrapper : public DictionaryInterface::BFSIterator {
 public:
  DictionaryBFSIteratorWrapper(DictionaryInterface::BFSIterator* inner,
                               const TokenEncodingInterface* encoding)
      : inner_(inner), encoding_(encoding) {}

  void Add(const BFSIteratorInput& edge) override { inner_->Add(edge); }
  void PrepareEntries(int vertex) override { inner_->PrepareEntries(vertex); }
  void ResetFrom(int vertex) override { inner_->ResetFrom(vertex); }
  bool GetStatusId(uint32_t* status_id) const override { return inner_->GetStatusId(status_id); }
  bool GetReversedLatticeEdgePath(uint32_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    return inner_->GetReversedLatticeEdgePath(status_id, path);
  }
  bool GetPathRange(uint32_t status_id, lib::lattice::Range* range) const override {
    return inner_->GetPathRange(status_id, range);
  }
  bool GetPathWeight(uint32_t status_id, float* weight) const override {
    return inner_->GetPathWeight(status_id, weight);
  }
  bool GetKey(std::string* key) const override { return inner_->GetKey(key); }
  bool GetValue(std::string* value) const override {
    return DecodedValue(*inner_, *encoding_, value);
  }
  bool GetKeyValuePayload(MemoryChunk* payload) const override {
    return inner_->GetKeyValuePayload(payload);
  }
  bool GetValuePayload(MemoryChunk* payload) const override {
    return inner_->GetValuePayload(payload);
  }
  bool GetEntryId(uint64_t* entry_id) const override { return inner_->GetEntryId(entry_id); }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    return inner_->GetValueFingerprint(fingerprint);
  }
  // The entries come in the inner iterator's ranked order; its scores go
  // with them.
  float GetRankingScore() const override { return inner_->GetRankingScore(); }
  bool IsKeyExactMatch() const override { return inner_->IsKeyExactMatch(); }
  void Next() override { inner_->Next(); }
  bool Done() const override { return inner_->Done(); }
  void SetPruner(BFSPrunerInterface* pruner) override { inner_->SetPruner(pruner); }

 protected:
  // Owned by the wrapper, whereas the encoding below is borrowed from the dictionary.
  scoped_destroyable_ptr<DictionaryInterface::BFSIterator> inner_;
  const TokenEncodingInterface* encoding_;
};

using BFSKeyIterator = DictionaryBFSIteratorWrapper;

// Lattice edges are encoded; an edge the encoding cannot write is dropped.
class BFSValueIterator : public DictionaryBFSIteratorWrapper {
 public:
  using DictionaryBFSIteratorWrapper::DictionaryBFSIteratorWrapper;

  // Add has no result, so a caller gets no sign that an edge was dropped; paths through that edge
  // simply yield no entries. PrepareEntries can still be called for its end vertex.
  void Add(const BFSIteratorInput& edge) override {
    std::string encoded;
    if (!encoding_->Encode(edge.text, &encoded)) return;
    // Only the text is replaced; the vertices and the edge's other fields stay as given. `encoded`
    // stays alive until the inner Add returns, in case the text is a view.
    BFSIteratorInput copy = edge;
    copy.text = encoded;
    inner_->Add(copy);
  }
};

// A null inner iterator stays null, so callers can test the result; a wrapper around null would
// crash on its first call. Otherwise the new wrapper takes ownership of `inner`.
template <typename Wrapper, typename Inner>
Wrapper* Wrap(Inner* inner, const TokenEncodingInterface* encoding) {
  return inner == nullptr ? nullptr : new Wrapper(inner, encoding);
}

}  // namespace

EncodedSingleTrieStaticDictionary::EncodedSingleTrieStaticDictionary() = default;
EncodedSingleTrieStaticDictionary::~EncodedSingleTrieStaticDictionary() = default;

// Loads both parts into locals and installs them only once both have succeeded, which is what
// keeps the held pair intact on failure. The result is the number of bytes used by the two parts
// together.
absl::StatusOr<uint64_t> EncodedSingleTrieStaticDictionary::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& load_options) {
  auto dictionary = std::make_unique<SingleTrieStaticDictionary>();
  const absl::StatusOr<uint64_t> inner = dictionary->LoadFromMemoryChunk(chunk, load_options);
  if (!inner.ok()) return inner.status();
  // The inner load returns the bytes it used, which is where the encoding's name header starts.
  // The call below moves the offset past the encoding; if the inner image takes 96 bytes, reading
  // resumes at 96.
  size_t offset = static_cast<size_t>(*inner);
  std::unique_ptr<TokenEncodingInterface> encoding(
      storage_utils::CreateModelWithNameHeaderAligned<TokenEncodingInterface, TokenEncodingFactory>(
          chunk, 8, &offset));
  if (encoding == nullptr) {
    return absl::InternalError(
        "[EncodedSingleTrieStaticDictionary] Unable to create value encoding.");
  }
  // From here nothing can fail. The old pair is destroyed, so iterators made from it must be gone
  // by now.
  dictionary_ = std::move(dictionary);
  value_encoding_ = std::move(encoding);
  return offset;
}

// Both pointers become owned here and must not be the ones already held, since reset would delete
// them and keep the dead address. A null for either leaves value access and iterators unavailable.
void EncodedSingleTrieStaticDictionary::LoadFromDictionaryAndEncoding(
    const SingleTrieStaticDictionary* dictionary, const TokenEncodingInterface* encoding) {
  dictionary_.reset(dictionary);
  value_encoding_.reset(encoding);
}

// The order has to match LoadFromMemoryChunk: dictionary first, then encoding. If writing the
// encoding fails, the inner image has already gone to the persister, so output after a false
// result is incomplete.
bool EncodedSingleTrieStaticDictionary::Persist(StoragePersisterInterface* persister) const {
  return dictionary_ != nullptr && value_encoding_ != nullptr && dictionary_->Persist(persister) &&
         storage_utils::PersistModelWithNameHeader8BytesAligned(*value_encoding_, persister);
}

// Must agree with what Persist writes. The 4 is the u32 name length; name header and encoding body
// are padded separately. A 20-character name gives 24 bytes and a 10-byte encoding gives 16,
// adding 40 to the inner size.
size_t EncodedSingleTrieStaticDictionary::GetSerializedSizeInBytes() const {
  if (dictionary_ == nullptr || value_encoding_ == nullptr) return 0;
  return dictionary_->GetSerializedSizeInBytes() +
         buffer_utils::PaddedSize(4 + value_encoding_->GetClassName().size(), 8) +
         buffer_utils::PaddedSize(value_encoding_->GetSerializedSizeInBytes(), 8);
}

size_t EncodedSingleTrieStaticDictionary::Size() const {
  return dictionary_ == nullptr ? 0 : dictionary_->Size();
}

int32_t EncodedSingleTrieStaticDictionary::GetSupportedTokenCategory() const {
  return dictionary_ == nullptr ? 0 : dictionary_->GetSupportedTokenCategory();
}

// With nothing loaded the answer is true, matching the default of the builder option
// values_are_full_words.
bool EncodedSingleTrieStaticDictionary::ValuesAreFullWords() const {
  return dictionary_ == nullptr || dictionary_->ValuesAreFullWords();
}

// The encoding is required even for key queries, because GetValue on the resulting iterator
// decodes with it. The caller owns the iterator.
DictionaryInterface::Iterator* EncodedSingleTrieStaticDictionary::GetKeyIterator(
    LookupType type) const {
  if (dictionary_ == nullptr || value_encoding_ == nullptr) return nullptr;
  return Wrap<KeyIterator>(dictionary_->GetKeyIterator(type), value_encoding_.get());
}

DictionaryInterface::Iterator* EncodedSingleTrieStaticDictionary::GetValueIterator(
    LookupType type) const {
  if (dictionary_ == nullptr || value_encoding_ == nullptr) return nullptr;
  return Wrap<ValueIterator>(dictionary_->GetValueIterator(type), value_encoding_.get());
}

DictionaryInterface::BFSIterator* EncodedSingleTrieStaticDictionary::GetBFSKeyIterator(
    const BFSIteratorOptions& options) const {
  if (dictionary_ == nullptr || value_encoding_ == nullptr) return nullptr;
  return Wrap<BFSKeyIterator>(dictionary_->GetBFSKeyIterator(options), value_encoding_.get());
}

// The options reach the inner dictionary as they are; only the text of added edges is encoded. A
// wildcard character or label bound therefore applies to the encoded bytes.
DictionaryInterface::BFSIterator* EncodedSingleTrieStaticDictionary::GetBFSValueIterator(
    const BFSIteratorOptions& options) const {
  if (dictionary_ == nullptr || value_encoding_ == nullptr) return nullptr;
  return Wrap<BFSValueIterator>(dictionary_->GetBFSValueIterator(options), value_encoding_.get());
}

// Needs no encoding, since keys are stored as they are.
bool EncodedSingleTrieStaticDictionary::GetKey(uint64_t entry_id, std::string* key) const {
  return dictionary_ != nullptr && dictionary_->GetKey(entry_id, key);
}

// When nothing is loaded `value` is left unchanged; once both parts are present it is cleared
// first, so a failed look-up leaves it empty.
bool EncodedSingleTrieStaticDictionary::GetValue(uint64_t entry_id, std::string* value) const {
  if (dictionary_ == nullptr || value_encoding_ == nullptr) return false;
  value->clear();
  std::string stored;
  return dictionary_->GetValue(entry_id, &stored) && value_encoding_->Decode(stored, value);
}

bool EncodedSingleTrieStaticDictionary::GetKeyValuePayload(uint64_t entry_id,
                                                           MemoryChunk* payload) const {
  return dictionary_ != nullptr && dictionary_->GetKeyValuePayload(entry_id, payload);
}

bool EncodedSingleTrieStaticDictionary::GetValuePayload(uint64_t entry_id,
                                                        MemoryChunk* payload) const {
  return dictionary_ != nullptr && dictionary_->GetValuePayload(entry_id, payload);
}

// Returns the fingerprint held by the inner dictionary; it is not recomputed from the decoded
// text.
bool EncodedSingleTrieStaticDictionary::GetValueFingerprint(uint64_t entry_id,
                                                            uint16_t* fingerprint) const {
  return dictionary_ != nullptr && dictionary_->GetValueFingerprint(entry_id, fingerprint);
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, EncodedSingleTrieStaticDictionary,
                     "EncodedSingleTrieStaticDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "EncodedSingleTrieStaticDictionary",
                     "EncodedSingleTrieStaticDictionary");

}  // namespace i18n_input::engine::hmm
