/*
 * Turns lists of candidates per position into at most 20 keys. Generate picks one list for each
 * position, from the first table, the second or a mix, and has each choice searched for its best
 * paths. The best path of an unmixed choice becomes a key at once; the others wait in generators_,
 * from which FillResultSet takes the highest score each time. Keys gather in result_set_, whose
 * order, not the score, is that of the output.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/combination_generator.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "i18n/input/engine/hmm/internal/storage/base/fast_math.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"

namespace i18n_input::engine::hmm {
namespace {

using ::i18n_input::engine::lib::viterbi::NGram;
using ::i18n_input::engine::lib::viterbi::Path;
using ::i18n_input::engine::lib::viterbi::ViterbiDecoder;
using ::i18n_input::engine::lib::viterbi::ViterbiDecoderDelegate;
using ::i18n_input::engine::lib::viterbi::ViterbiDecoderOptions;

// Equal to kMaxPaths. Scores simply add up, so a partial path outside the best 20 at its vertex
// has 20 better ones that can take the same tail, and cannot be needed for the 20 best sums.
constexpr int kCombinationBeamWidth = 20;

// Scores every state by its own candidate score: a unigram search, so the
// n-best paths are the n best sums.
class CombinationViterbiDelegate : public ViterbiDecoderDelegate<KeyGenerator::ExpandedValue> {
 public:
  float GetHmmScore(const NGram<KeyGenerator::ExpandedValue>& ngram, uint64_t* /*history*/,
                    uint64_t* /*context*/) override {
    return ngram.node->state->score;
  }
  int GetBeamWidth(int /*vertex*/) override { return kCombinationBeamWidth; }
  bool PrecheckNGram(const NGram<KeyGenerator::ExpandedValue>& /*ngram*/) override { return true; }
  uint64_t SentenceStartHistory() override { return 0; }
  bool IsHistorySupported() override { return false; }
  int GetNgramOrder() override { return 1; }
  bool IsFinalState(const KeyGenerator::ExpandedValue* /*state*/) override { return false; }
};

// e^x through the fast-math tables; scores above 0 (possible only with
// expander scores above 0) go through the reciprocal.
float CombinationFastExp(float x) {
  // e^x is 2^(x * log2 e). For x = -0.693 this is Exp2(-1), about 0.5; for x = 0.693 it is 1 /
  // Exp2(-1), about 2.
  constexpr float kLog2E = 1.442695f;
  if (x <= 0) return FastMathClass::Exp2(x * kLog2E);
  return 1.0f / FastMathClass::Exp2(-x * kLog2E);
}

}  // namespace

CombinationGenerator::CombinationGenerator(const ExpandedValueTable* first_stage,
                                           const ExpandedValueTable* second_stage,
                                           int second_stage_heads, int first_stage_heads)
    : first_stage_(first_stage),
      second_stage_(second_stage),
      second_stage_heads_(second_stage_heads),
      first_stage_heads_(first_stage_heads) {}

CombinationGenerator::~CombinationGenerator() = default;

void CombinationGenerator::Generate(std::vector<ScoredKey>* out) {
  out->clear();
  const size_t n = first_stage_ == nullptr ? 0 : first_stage_->size();
  if (n == 0) return;
  Selection first(n), second;
  for (size_t i = 0; i < n; ++i) first[i] = &(*first_stage_)[i];
  // Must come before the second stage: on equal token ids the key inserted first is kept.
  CreateBestPathsGenerator(first, /*insert_best=*/true);
  if (second_stage_ != nullptr && second_stage_->size() == n) {
    second.resize(n);
    for (size_t i = 0; i < n; ++i) second[i] = &(*second_stage_)[i];
    CreateBestPathsGenerator(second, /*insert_best=*/true);
    // Heads of i positions from one stage, tails from the other.
    for (size_t i = 1; i < n && i <= static_cast<size_t>(std::max(second_stage_heads_, 0)); ++i) {
      Selection mixed = first;
      std::copy(second.begin(), second.begin() + i, mixed.begin());
      CreateBestPathsGenerator(mixed, /*insert_best=*/false);
    }
    for (size_t i = 1; i < n && i <= static_cast<size_t>(std::max(first_stage_heads_, 0)); ++i) {
      Selection mixed = second;
      std::copy(first.begin(), first.begin() + i, mixed.begin());
      CreateBestPathsGenerator(mixed, /*insert_best=*/false);
    }
  }
  FillResultSet();
  out->assign(result_set_.begin(), result_set_.end());
  Clear();
}

void CombinationGenerator::Clear() {
  generators_.clear();
  result_set_.clear();
}

void CombinationGenerator::CreateBestPathsGenerator(const Selection& selection, bool insert_best) {
  CombinationViterbiDelegate delegate;
  ViterbiDecoder<ExpandedValue> decoder;
  ViterbiDecoderOptions options;
  options.nbest = kMaxPaths;
  decoder.Initialize(options, &delegate);
  const int n = static_cast<int>(selection.size());
  for (int i = 0; i < n; ++i) {
    // Position i spans vertices i to i + 1, so a whole path runs from 0 to n. A position without
    // candidates breaks the chain and leaves no path.
    for (const ExpandedValue& candidate : *selection[i]) decoder.AddState(i, i + 1, &candidate);
    decoder.FinishAddState(i + 1);
  }
  std::vector<Path<ExpandedValue>> found;
  decoder.GetBestPaths(n, &found);

  auto generator = std::make_unique<BestPathsGenerator>();
  generator->paths.reserve(std::min(found.size(), kMaxPaths));
  for (Path<ExpandedValue>& path : found) {
    if (generator->paths.size() == kMaxPaths) break;
    // A path must hold one candidate per position to be a key.
    if (path.states.size() != selection.size()) continue;
    generator->paths.push_back({path.score, std::move(path.states)});
  }
  if (insert_best && !generator->paths.empty()) {
    AddToResultSet(generator->paths[0]);
    generator->next = 1;
  }
  // Drops a generator that has no paths or just the one already inserted. FillResultSet reads
  // paths[next] unchecked, so next must be in range here.
  if (generator->next < generator->paths.size()) generators_.push_back(std::move(generator));
}

void CombinationGenerator::FillResultSet() {
  const auto worse_next = [](const std::unique_ptr<BestPathsGenerator>& a,
                             const std::unique_ptr<BestPathsGenerator>& b) {
    return a->paths[a->next].score < b->paths[b->next].score;
  };
  std::vector<std::unique_ptr<BestPathsGenerator>> heap = std::move(generators_);
  generators_.clear();
  std::make_heap(heap.begin(), heap.end(), worse_next);
  // The limit counts keys, not paths: a path whose token ids are already in the set takes no
  // place.
  while (result_set_.size() < kMaxKeys && !heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), worse_next);
    BestPathsGenerator& best = *heap.back();
    AddToResultSet(best.paths[best.next]);
    // Changes the generator's rank, so it must wait until pop_heap has moved it out of the heap;
    // push_heap then places it by its new score.
    ++best.next;
    if (best.next < best.paths.size()) {
      std::push_heap(heap.begin(), heap.end(), worse_next);
    } else {
      heap.pop_back();
    }
  }
}

void CombinationGenerator::AddToResultSet(const BestPathsGenerator::Path& path) {
  ScoredKey key;
  key.tokens.reserve(path.candidates.size());
  key.direct_flags.reserve(path.candidates.size());
  key.direct = true;
  for (const ExpandedValue* candidate : path.candidates) {
    key.tokens.push_back(candidate->token);
    key.direct_flags.push_back(candidate->direct);
    key.direct = key.direct && candidate->direct;
  }
  // Scores -0.1 and -0.2 sum to -0.3, giving about 0.74, the product of their exponentials.
  key.score = CombinationFastExp(path.score);
  key.expansion_type = 0;
  // The first key with these token ids stays.
  result_set_.insert(std::move(key));
}

}  // namespace i18n_input::engine::hmm
