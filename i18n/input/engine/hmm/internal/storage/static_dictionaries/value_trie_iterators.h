// The value iterators of the static dictionaries, over the trie that holds
// the values: its keys are the values and its node ids the entry ids.
// ValueTrieIterator walks the values that match a query depth-first,
// ValueTrieBFSIterator the ones a breadth-first lattice search ends at a
// vertex. An access class says what a value node holds:
//
//   class MyDictionary::ValueAccess {  // nested: it reads the tables
//    public:
//     // The trie holds other strings too, whose nodes the walks skip.
//     static constexpr bool kSkipsOtherNodes = true;
//     bool IsValueNode(uint32_t node) const;
//     // The payload of the value the trie iterator stands at.
//     template <typename TrieIt>
//     bool PayloadAt(TrieIt& trie_it, MemoryChunk* payload) const;
//     bool FingerprintOf(uint32_t node, uint16_t* fingerprint) const;
//   };
//   new ValueTrieIterator<MyDictionary::ValueAccess>(ValueAccess(this), trie_it);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_VALUE_TRIE_ITERATORS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_VALUE_TRIE_ITERATORS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/trie_forwarding_bfs_iterator.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

// What both walks read at the trie iterator's position; `Base` holds the
// trie iterator as trie_it_.
template <typename Access, typename Base>
class ValueTrieReads : public Base {
 public:
  template <typename... Args>
  explicit ValueTrieReads(Access access, Args&&... args)
      : Base(std::forward<Args>(args)...), access_(std::move(access)) {}

  bool GetKey(std::string*) const override { return false; }
  bool GetValue(std::string* value) const override { return this->trie_it_->GetKey(value); }
  bool GetKeyValuePayload(MemoryChunk*) const override { return false; }
  bool GetValuePayload(MemoryChunk* payload) const override {
    return access_.PayloadAt(*this->trie_it_, payload);
  }
  bool GetEntryId(uint64_t* entry_id) const override {
    unsigned node;
    if (!this->trie_it_->GetNodeId(&node)) return false;
    *entry_id = node;
    return true;
  }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    unsigned node;
    return this->trie_it_->GetNodeId(&node) && access_.FingerprintOf(node, fingerprint);
  }
  bool Done() const override { return this->trie_it_->Done(); }
  void Next() override {
    this->trie_it_->Next();
    SkipToValue();
  }

 protected:
  void SkipToValue() {
    if constexpr (Access::kSkipsOtherNodes) {
      for (; !this->trie_it_->Done(); this->trie_it_->Next()) {
        unsigned node;
        if (this->trie_it_->GetNodeId(&node) && access_.IsValueNode(node)) return;
      }
    }
  }

  Access access_;
};

// The depth-first walk's own trie iterator.
class ValueTrieIteratorHolder : public DictionaryInterface::Iterator {
 public:
  explicit ValueTrieIteratorHolder(TrieInterface::Iterator* trie_it) : trie_it_(trie_it) {}

 protected:
  scoped_destroyable_ptr<TrieInterface::Iterator> trie_it_;
};

template <typename Access>
class ValueTrieIterator : public ValueTrieReads<Access, ValueTrieIteratorHolder> {
 public:
  ValueTrieIterator(Access access, TrieInterface::Iterator* trie_it)
      : ValueTrieReads<Access, ValueTrieIteratorHolder>(std::move(access), trie_it) {}

  bool Push(absl::string_view segment) override {
    if (!this->trie_it_->Push(segment)) return false;
    this->SkipToValue();
    return true;
  }
  bool Pop() override { return this->trie_it_->Pop(); }
  size_t GetNumQuerySegments() const override { return this->trie_it_->GetNumQuerySegments(); }
  void Reset() override { this->trie_it_->Reset(); }
};

template <typename Access>
class ValueTrieBFSIterator : public ValueTrieReads<Access, TrieForwardingBFSIterator> {
 public:
  ValueTrieBFSIterator(Access access, TrieInterface::BFSIterator* trie_it)
      : ValueTrieReads<Access, TrieForwardingBFSIterator>(std::move(access), trie_it) {}

  void PrepareEntries(int vertex) override {
    this->trie_it_->PrepareEntries(vertex);
    this->SkipToValue();
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_VALUE_TRIE_ITERATORS_H_
