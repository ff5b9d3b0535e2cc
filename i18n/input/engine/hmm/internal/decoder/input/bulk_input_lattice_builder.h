// BulkInputLatticeBuilder: lays scored token sequences out as a trie, so
// that sequences with common prefixes share nodes, and tells its delegate
// which edges to add; the input decoder turns trie nodes into input
// vertices. While one bulk region stays open, each update replaces the
// region's tail.
//
//   builder.Update({{{"ab", "c"}, -1, -1}, {{"ab", "d"}, -2, -2}}, SOURCE_TOKEN_INPUT, capacity);
//   // edges 0->1 "ab", 1->2 "c", 1->3 "d"; leaves 2 and 3
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BULK_INPUT_LATTICE_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BULK_INPUT_LATTICE_BUILDER_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/edges/scored_input.h"
#include "i18n/input/engine/hmm/public/token_value.h"

namespace i18n_input::engine::hmm {

struct InputToken {
  InputToken() = default;
  InputToken(std::string t, int32_t lang = kUnknownLanguage) : text(std::move(t)), language(lang) {}

  std::string text;
  int32_t language = kUnknownLanguage;
};

struct ScoredTokenSequence {
  std::vector<InputToken> tokens;  // in input order
  float score = 0;
  float second_score = 0;
};

// Node and vertex numbers are relative to the start of the bulk region.
class BulkInputLatticeBuilderDelegate {
 public:
  struct LeafNodeInfo {
    int32_t node = 0;  // where a sequence ends
    float score = 0;
    float second_score = 0;
    bool confident = false;
  };

  virtual ~BulkInputLatticeBuilderDelegate() = default;
  virtual void OnBulkInputEdgeAdded(const InputToken& token, InputType type, bool confident,
                                    int start, int end) = 0;
  virtual void OnBulkInputUpdateFinished(const std::vector<LeafNodeInfo>& leaves,
                                         int changed_from) = 0;
  virtual void OnBulkInputResetFrom(int node) = 0;
};

class BulkInputLatticeBuilder {
 public:
  struct ScoredTokenNode {
    InputToken token;
    std::vector<int32_t> children;  // in creation order
    int32_t parent = -1;
    bool confident = false;
  };

  BulkInputLatticeBuilder(BulkInputLatticeBuilderDelegate* delegate, bool prune, bool confident);

  // Back to the root alone.
  void Reset();
  // Whether the sequences' tokens fit the capacity; logs a refusal.
  static bool FitsCapacity(const std::vector<ScoredTokenSequence>& sequences, int capacity);
  // Replaces the tail of the trie by the sequences; false (logged, nothing
  // changed) when their tokens exceed the capacity.
  bool Update(const std::vector<ScoredTokenSequence>& sequences, InputType type, int capacity);
  // The node where the sequence ends.
  int AddScoredTokenSequence(const ScoredTokenSequence& sequence, InputType type, bool confident);
  int FindOrAddChild(const InputToken& token, InputType type, bool confident, int parent);
  // Drops the nodes of the last update's sequences; returns the nodes kept.
  int PruneLeafNodes();

  void set_prune(bool prune) { prune_ = prune; }
  void set_confident(bool confident) { confident_ = confident; }
  bool confident() const { return confident_; }
  const std::vector<ScoredTokenNode>& nodes() const { return nodes_; }

 private:
  BulkInputLatticeBuilderDelegate* delegate_;
  std::vector<ScoredTokenNode> nodes_;
  std::vector<int32_t> leaves_;
  bool prune_;
  bool confident_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BULK_INPUT_LATTICE_BUILDER_H_
