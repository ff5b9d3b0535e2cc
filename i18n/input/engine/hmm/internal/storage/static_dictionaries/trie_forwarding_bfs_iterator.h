// TrieForwardingBFSIterator: the base of a dictionary's breadth-first
// iterator over a trie's breadth-first search. It owns the trie iterator
// and hands it the lattice edges, the path queries and the pruner; the
// dictionary's iterator adds what its entries mean.
//
//   class MyBFSIterator : public TrieForwardingBFSIterator {
//     void PrepareEntries(int vertex) override { trie_it_->PrepareEntries(vertex); ... }
//   };
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_FORWARDING_BFS_ITERATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_FORWARDING_BFS_ITERATOR_H_

#include <cstdint>
#include <vector>

#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"

namespace i18n_input::engine::hmm {

// What the breadth-first iterators hand straight to their trie's search;
// an iterator that reorders the trie's entries overrides the status reads.
class TrieForwardingBFSIterator : public DictionaryInterface::BFSIterator {
 public:
  explicit TrieForwardingBFSIterator(TrieInterface::BFSIterator* trie_it) : trie_it_(trie_it) {}

  void Add(const BFSIteratorInput& edge) override { trie_it_->Add(edge); }
  void ResetFrom(int vertex) override { trie_it_->ResetFrom(vertex); }
  bool GetStatusId(uint32_t* status_id) const override {
    unsigned id;
    if (!trie_it_->GetStatusId(&id)) return false;
    *status_id = id;
    return true;
  }
  bool IsKeyExactMatch() const override { return trie_it_->IsKeyExactMatch(); }
  bool GetReversedLatticeEdgePath(uint32_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    return trie_it_->GetReversedLatticeEdgePath(status_id, path);
  }
  bool GetPathRange(uint32_t status_id, lib::lattice::Range* range) const override {
    return trie_it_->GetPathRange(status_id, range);
  }
  bool GetPathWeight(uint32_t status_id, float* weight) const override {
    return trie_it_->GetPathWeight(status_id, weight);
  }
  void SetPruner(BFSPrunerInterface* pruner) override { trie_it_->SetPruner(pruner); }

 protected:
  scoped_destroyable_ptr<TrieInterface::BFSIterator> trie_it_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_FORWARDING_BFS_ITERATOR_H_
