/*
 * Finds an ordered matching by peeling: a key is taken as soon as one of its cells is touched by
 * no other unmatched key, and taking it may free cells for others. SolveMatching drives the work,
 * with Reset drawing hash functions and counting the keys on each cell, and AttemptMatching using
 * up those counts. A failed attempt needs another Reset, since its degrees are spent. The result
 * lives in order_ and in the caller's hash functions, which must stay unchanged while the pairs
 * are drained and used.
 */
#include "nlp/approx_map/ordered_matching.h"

#include <map>

#include "absl/log/log.h"

namespace nlp {

bool OrderedMatching::Init(const std::vector<uint64_t>* keys, int lhs_degree,
                           UniversalHash<unsigned long long>* hashes, int num_hashes,
                           RandomBase* rnd) {
  // The pointers are kept, not the data. A null key list passes here as empty and is refused later
  // by Reset and SolveMatching.
  keys_ = keys;
  hashes_ = hashes;
  num_hashes_ = num_hashes;
  rnd_ = rnd;
  // The degree is kept in a byte, and a key's cells in a byte-indexed list.
  if (lhs_degree < 1 || lhs_degree > kMaxDegree ||
      !(num_hashes == lhs_degree || (num_hashes == 1 && lhs_degree == 3))) {
    LOG(WARNING) << "Number of hash functions must equal lhs_degree "
                 << "unless using a single three-way hash function.";
    return false;
  }
  lhs_degree_ = static_cast<uint8_t>(lhs_degree);
  const size_t n = keys == nullptr ? 0 : keys->size();
  order_.clear();
  order_.reserve(n);
  // Reset indexes this vector without resizing it, so the key list must not grow after Init.
  matched_.assign(n, false);
  return true;
}

bool OrderedMatching::HashApproxKeyToRHSNodes(uint64_t key, uint32_t* cells) const {
  if (num_hashes_ == 1 && lhs_degree_ == 3) {
    const UniversalHash<unsigned long long>& h = hashes_[0];
    // One 64-bit product supplies all three cells: the high half picks the first, and two 16-bit
    // fields are added to it. With g = 0x0000000700020003 and p_ = 5, the cells are 2, 4 and 5.
    // The highest possible cell is p_ - 1 + 65535, which Reset keeps below rhs_size.
    const uint64_t g = h.a_ * key + h.b_;
    const uint32_t first = static_cast<uint32_t>((g >> 32) % h.p_);
    cells[0] = first;
    cells[1] = static_cast<uint32_t>(first + ((g >> 16) & 0xFFFF));
    cells[2] = static_cast<uint32_t>(first + (g & 0xFFFF));
    return true;
  }
  for (int i = 0; i < num_hashes_; ++i) cells[i] = static_cast<uint32_t>(hashes_[i](key));
  return true;
}

bool OrderedMatching::Reset(uint32_t rhs_size) {
  if (keys_ == nullptr || keys_->empty()) {
    LOG(WARNING) << "LHS size is 0";
    return false;
  }
  if (hashes_ == nullptr) {
    LOG(WARNING) << "The hash functions are not initialized.";
    return false;
  }
  if (rnd_ == nullptr) {
    LOG(WARNING) << "The random number generator is not initialized.";
    return false;
  }
  const bool three_way = num_hashes_ == 1;
  // The three-way range leaves room for the spread; a count without that
  // room would wrap below zero.
  if (three_way && rhs_size <= kThreeWaySpread) {
    LOG(WARNING) << "Too few cells for a three-way hash function: " << rhs_size;
    return false;
  }
  rhs_size_ = rhs_size;
  degrees_.assign(rhs_size, 0);
  found_ = false;
  for (int i = 0; i < num_hashes_; ++i) {
    const uint64_t range = three_way
                               ? UniversalHash<unsigned long long>::GetPreviousPrime(
                                     rhs_size - kThreeWaySpread)
                               : rhs_size;
    // The range must be set before the parameters are drawn, because they are chosen relative to
    // p_. Without the three-way form the range is rhs_size itself, so a caller must pass a prime.
    hashes_[i].p_ = range;
    if (!UniversalHash<unsigned long long>::IsPrime(range)) {
      LOG(WARNING) << "Failed to set hash function range: " << range;
      return false;
    }
    if (!hashes_[i].PickRandomParameters(rnd_)) {
      LOG(WARNING) << "Failed to select parameters for hash function.";
      return false;
    }
  }
  uint32_t cells[kMaxDegree];
  for (size_t k = 0; k < keys_->size(); ++k) {
    matched_[k] = false;
    HashApproxKeyToRHSNodes((*keys_)[k], cells);
    for (int j = 0; j < lhs_degree_; ++j) {
      // A further count would reach 255, the mark of a used cell. A key that hits one cell twice
      // counts twice there, so it cannot own that cell.
      if (degrees_[cells[j]] == kMaxDegree) {
        LOG(WARNING) << "One RHS has degree " << kMaxDegree;
        return false;
      }
      ++degrees_[cells[j]];
    }
  }
  if (VLOG_IS_ON(1)) PrintGraphStats();
  return true;
}

// Sweeps over the keys until all are matched or a sweep matches none. With two cells per key, take
// A{2,3}, B{3,4}, C{2,5}: the first pass skips A, gives 4 to B and 5 to C, and the second gives 2
// to A. Equal keys share all their cells, so neither can be matched; the keys must be distinct.
bool OrderedMatching::AttemptMatching() {
  order_.clear();
  std::vector<size_t> uses(lhs_degree_, 0);
  size_t unmatched = keys_->size();
  int passes = 0;
  uint32_t cells[kMaxDegree];
  while (unmatched > 0) {
    ++passes;
    size_t matched_in_pass = 0;
    for (size_t k = 0; k < keys_->size(); ++k) {
      if (matched_[k]) continue;
      HashApproxKeyToRHSNodes((*keys_)[k], cells);
      for (int j = 0; j < lhs_degree_; ++j) {
        if (degrees_[cells[j]] != 1) continue;
        order_.emplace_back(static_cast<uint32_t>(k), static_cast<uint8_t>(j));
        ++uses[j];
        degrees_[cells[j]] = kUsedCell;
        for (int other = 0; other < lhs_degree_; ++other) {
          // The counts drop at once, so a key later in the same pass can already profit.
          if (other != j && degrees_[cells[other]] != kUsedCell) --degrees_[cells[other]];
        }
        matched_[k] = true;
        ++matched_in_pass;
        --unmatched;
        break;
      }
    }
    if (matched_in_pass == 0) break;
  }
  found_ = unmatched == 0;
  if (found_) {
    LOG(INFO) << "Found matching in " << passes << " passes.";
    for (int j = 0; j < lhs_degree_; ++j) {
      LOG(INFO) << uses[j] << " nodes used hash function " << j;
    }
  } else {
    VLOG(1) << "Unmatched = " << unmatched;
  }
  return found_;
}

bool OrderedMatching::ResetWithRetries() {
  for (int left = 10; left >= 1; --left) {
    // Each call draws new parameters from rnd_, so a cell that was too crowded may not be so next
    // time.
    if (Reset(rhs_size_)) return true;
    LOG(WARNING) << "Failed to reset ordered matching: trying " << left << " times more.";
  }
  LOG(WARNING) << "Failed to initialize matching properly.";
  return false;
}

bool OrderedMatching::SolveMatching(float ratio, float max_ratio, int step_interval) {
  if (keys_ == nullptr || keys_->empty()) {
    LOG(WARNING) << "LHS is empty.";
    return false;
  }
  if (hashes_ == nullptr) {
    LOG(WARNING) << "Hash functions are not initialized.";
    return false;
  }
  if (rnd_ == nullptr) {
    LOG(WARNING) << "Random number generator is not initialized.";
    return false;
  }
  const uint64_t num_keys = keys_->size();
  // Below 131070 keys the three-way form gets 65535 extra cells, so that with a ratio of at least
  // 1 the count exceeds the spread.
  const uint64_t slack = num_hashes_ == 1 && 8 * num_keys < 0xFFFF0 ? 65535 : 100;
  auto cells_for = [&](float r) {
    // Three keys with slack 100 and ratio 1.5 want 154 cells, and the next prime is 157. A ratio
    // of 1.51 still gives 157, so a step need not add cells.
    const uint64_t wanted = static_cast<uint64_t>(static_cast<float>(num_keys + slack) * r);
    uint32_t size = static_cast<uint32_t>(UniversalHash<unsigned long long>::GetNextPrime(
        wanted > UniversalHash<unsigned long long>::kLargePrime
            ? UniversalHash<unsigned long long>::kLargePrime
            : wanted));
    return size < 2 ? 2u : size;
  };
  rhs_size_ = cells_for(ratio);
  if (!ResetWithRetries()) return false;
  if (AttemptMatching()) return true;
  const uint32_t limit =
      static_cast<uint32_t>(static_cast<float>(num_keys + slack) * max_ratio);
  int retries = 0;
  // The limit is tested before the step, so one last attempt may run with more cells than the
  // limit.
  while (rhs_size_ <= limit) {
    ++retries;
    if (step_interval != 0 && retries % step_interval == 0) {
      ratio += 0.01f;
      rhs_size_ = cells_for(ratio);
      if (ratio > max_ratio) LOG(WARNING) << "rhs_size is above max_ratio: " << ratio;
    }
    VLOG(1) << "rhs_size = " << rhs_size_ << " (ratio = " << ratio << ", slack = " << slack
            << ")";
    if (!ResetWithRetries()) return false;
    if (AttemptMatching()) break;
  }
  // matched_ keeps its length for a later Reset, which rebuilds degrees_ by itself.
  matched_.assign(matched_.size(), false);
  degrees_.clear();
  return found_;
}

bool OrderedMatching::GetNextNodeAndHashFunc(uint32_t* key_index, uint8_t* hash_index) {
  if (!found_) {
    LOG(WARNING) << "Haven't found a matching yet.";
    return false;
  }
  // The pairs can be drained once; running out is the normal end and gives no warning.
  if (order_.empty()) return false;
  *key_index = order_.back().first;
  *hash_index = order_.back().second;
  order_.pop_back();
  return true;
}

// Drops only the peeling state, so found pairs can still be drained. Call Init before the next
// Reset or SolveMatching, because matched_ is now empty.
bool OrderedMatching::DeleteGraph() {
  matched_.clear();
  degrees_.clear();
  return true;
}

bool OrderedMatching::PrintGraphStats() const {
  std::map<int, size_t> counts;
  // After an attempt, owned cells are counted under 255.
  for (uint8_t d : degrees_) ++counts[d];
  for (const auto& [degree, count] : counts) {
    LOG(INFO) << count << " rhs nodes with degree = " << degree;
  }
  return true;
}

}  // namespace nlp
