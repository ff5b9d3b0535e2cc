// CombinationGenerator: the best keys made of one candidate per position,
// drawn from a first-stage table (the word's own expansions), a
// second-stage table (their alternatives) and mixtures of the two, found by
// an n-best Viterbi search over each table.
//
//   KeyGenerator::ExpandedValueTable first = ..., second = ...;
//   CombinationGenerator combinations(&first, &second, /*second_stage_heads=*/2,
//                                     /*first_stage_heads=*/1);
//   std::vector<KeyGenerator::ScoredKey> keys;
//   combinations.Generate(&keys);  // at most 20, in ScoredKeyComparator order
//
// The best path of each table alone always becomes a key; the remaining
// places go to the best next paths of all generators. Of two keys with the
// same token ids the first made is kept. The tables are borrowed and must
// not change while Generate runs.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_COMBINATION_GENERATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_COMBINATION_GENERATOR_H_

#include <cstddef>
#include <memory>
#include <set>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/key_generator.h"

namespace i18n_input::engine::hmm {

class CombinationGenerator {
 public:
  using ExpandedValue = KeyGenerator::ExpandedValue;
  using ExpandedValueTable = KeyGenerator::ExpandedValueTable;
  using ScoredKey = KeyGenerator::ScoredKey;

  // The most paths a generator keeps and the most keys Generate gives.
  static constexpr size_t kMaxPaths = 20;
  static constexpr size_t kMaxKeys = 20;

  // The paths found over one list of candidates per position, best first.
  struct BestPathsGenerator {
    struct Path {
      float score = 0;                               // the sum of the candidates' scores
      std::vector<const ExpandedValue*> candidates;  // one per position
    };
    std::vector<Path> paths;
    size_t next = 0;
  };

  // Mixed generators take their first 1 .. `second_stage_heads` positions
  // from the second stage and the rest from the first, and their first
  // 1 .. `first_stage_heads` positions from the first stage and the rest from
  // the second; only when the second-stage table has as many positions.
  CombinationGenerator(const ExpandedValueTable* first_stage,
                       const ExpandedValueTable* second_stage, int second_stage_heads,
                       int first_stage_heads);
  ~CombinationGenerator();

  // Replaces `out` with the keys, then clears.
  void Generate(std::vector<ScoredKey>* out);
  void Clear();

 private:
  // The list each position draws from.
  using Selection = std::vector<const KeyGenerator::ExpandedValueList*>;

  // Searches the selection; with `insert_best` the best path becomes a key
  // at once. Kept only while it has paths left.
  void CreateBestPathsGenerator(const Selection& selection, bool insert_best);
  void FillResultSet();
  void AddToResultSet(const BestPathsGenerator::Path& path);

  const ExpandedValueTable* first_stage_;
  const ExpandedValueTable* second_stage_;
  const int second_stage_heads_;
  const int first_stage_heads_;
  std::vector<std::unique_ptr<BestPathsGenerator>> generators_;
  std::set<ScoredKey, KeyGenerator::ScoredKeyComparator> result_set_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_COMBINATION_GENERATOR_H_
