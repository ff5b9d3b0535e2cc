// OrderedMatching: the ordered matching that building a Bloomier filter
// needs. Every key gets one of its cells as its own, in an order in which
// no key matched later touches that cell; peeling the key-to-cell graph
// finds it, with fresh random hash functions (and, every step_interval
// retries, more cells) until every key is matched. The pairs come out last
// matched first, the order in which a builder fills the cells.
//
//   std::vector<nlp::UniversalHash<unsigned long long>> hashes(3);
//   nlp::OrderedMatching matching;
//   MTRandom rnd(1);
//   if (!matching.Init(&keys, 3, hashes.data(), 3, &rnd) ||
//       !matching.SolveMatching(1.23f, 2.0f, 10)) return false;
//   uint32_t key_index;
//   uint8_t position;
//   while (matching.GetNextNodeAndHashFunc(&key_index, &position)) ...
//
// Failures are reported as warnings and answered with false. Single-threaded;
// the keys, hash functions and random source belong to the caller.
#ifndef TOLVA_NLP_APPROX_MAP_ORDERED_MATCHING_H_
#define TOLVA_NLP_APPROX_MAP_ORDERED_MATCHING_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "nlp/approx_map/universal_hash.h"
#include "util/random/random_base.h"

namespace nlp {

class OrderedMatching {
 public:
  // Cells a one three-way hash function spreads its second and third cells
  // over, after the first.
  static constexpr uint32_t kThreeWaySpread = 65535;

  // num_hashes equals lhs_degree, or is 1 with lhs_degree 3.
  bool Init(const std::vector<uint64_t>* keys, int lhs_degree,
            UniversalHash<unsigned long long>* hashes, int num_hashes, RandomBase* rnd);
  // Cells start near ratio * (keys + slack) and grow up to max_ratio times.
  bool SolveMatching(float ratio, float max_ratio, int step_interval);
  // New hash functions over rhs_size cells and the degrees of the graph.
  bool Reset(uint32_t rhs_size);
  // One peeling; true when every key was matched.
  bool AttemptMatching();
  // The lhs_degree cells of a key. Always true.
  bool HashApproxKeyToRHSNodes(uint64_t key, uint32_t* cells) const;
  // The next matched pair, last matched first.
  bool GetNextNodeAndHashFunc(uint32_t* key_index, uint8_t* hash_index);
  bool DeleteGraph();
  bool PrintGraphStats() const;

  uint32_t rhs_size() const { return rhs_size_; }
  bool found() const { return found_; }

 private:
  static constexpr uint8_t kUsedCell = 255;
  static constexpr int kMaxDegree = 254;

  bool ResetWithRetries();

  bool found_ = false;
  const std::vector<uint64_t>* keys_ = nullptr;
  std::vector<bool> matched_;
  uint32_t rhs_size_ = 0;
  std::vector<uint8_t> degrees_;
  uint8_t lhs_degree_ = 0;
  int32_t num_hashes_ = 0;
  UniversalHash<unsigned long long>* hashes_ = nullptr;
  RandomBase* rnd_ = nullptr;
  std::vector<std::pair<uint32_t, uint8_t>> order_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_APPROX_MAP_ORDERED_MATCHING_H_
