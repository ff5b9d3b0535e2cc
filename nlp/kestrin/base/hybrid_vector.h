// The feature vector of the phrase-based decoder: a dense part indexed by
// position and a sparse part of (feature id, value) pairs.
//
//   kestrin_base::HybridVector features(2, 0);
//   features.PushBackSparse({7, 0.25});
//   double score = weights.DotProduct(features);
//   path.AssignOpT(features, &kestrin_base::HybridVector::Plus);
//
// Sorting the sparse part is lazy: `sorted_` records whether its keys are
// known to ascend, and the constant operations that need order sort it in
// place. So a vector must not be used from two threads at once, even
// through constant references. Duplicate keys are never merged.
#ifndef TOLVA_NLP_KESTRIN_BASE_HYBRID_VECTOR_H_
#define TOLVA_NLP_KESTRIN_BASE_HYBRID_VECTOR_H_

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "nlp/kestrin/base/hybrid_vector.pb.h"

namespace kestrin_base {

// A purely sparse vector: pairs plus whether their keys are known to ascend.
template <typename K, typename V, typename C = std::vector<std::pair<K, V>>>
class SparseFeatureVectorT {
 public:
  SparseFeatureVectorT() = default;
  SparseFeatureVectorT(C entries, bool sorted) : entries_(std::move(entries)), sorted_(sorted) {}

  const C& entries() const { return entries_; }
  bool sorted() const { return sorted_; }

 private:
  C entries_;
  bool sorted_ = true;
};

template <typename K, typename V>
class HybridVectorT {
 public:
  using Entry = std::pair<K, V>;

  HybridVectorT(size_t dense_size, size_t sparse_capacity) : dense_(dense_size, V()) {
    sparse_.reserve(sparse_capacity);
  }
  template <typename V2, typename C>
  explicit HybridVectorT(const SparseFeatureVectorT<K, V2, C>& v) : sorted_(v.sorted()) {
    sparse_.reserve(v.entries().size());
    for (const auto& e : v.entries()) sparse_.emplace_back(e.first, e.second);
  }
  HybridVectorT(const HybridVectorT&) = default;
  HybridVectorT& operator=(const HybridVectorT&) = default;
  HybridVectorT(HybridVectorT&&) = default;
  HybridVectorT& operator=(HybridVectorT&&) = default;

  const std::vector<V>& dense() const { return dense_; }
  std::vector<V>* mutable_dense() { return &dense_; }
  const std::vector<Entry>& sparse() const { return sparse_; }
  bool sorted() const { return sorted_; }

  // A value of exactly zero is not stored. A key not above the last one
  // clears the sorted flag.
  void PushBackSparse(const Entry& entry) {
    if (entry.second == V(0)) return;
    sorted_ = sparse_.empty() || (sorted_ && sparse_.back().first < entry.first);
    sparse_.push_back(entry);
  }

  void Sort() const {
    if (sorted_) return;
    std::sort(sparse_.begin(), sparse_.end(),
              [](const Entry& a, const Entry& b) { return a.first < b.first; });
    sorted_ = true;
  }

  // Sum of products over shared sparse keys; both sparse parts must be in
  // key order. Walks the shorter part and bisects the longer one, so each
  // occurrence of a repeated key matches at most once.
  V Intersection(const HybridVectorT& hybrid) const {
    const std::vector<Entry>& outer =
        sparse_.size() <= hybrid.sparse_.size() ? sparse_ : hybrid.sparse_;
    const std::vector<Entry>& inner = &outer == &sparse_ ? hybrid.sparse_ : sparse_;
    V sum = V(0);
    auto pos = inner.begin();
    for (const Entry& e : outer) {
      pos = std::lower_bound(pos, inner.end(), e.first,
                             [](const Entry& a, const K& key) { return a.first < key; });
      if (pos == inner.end()) break;
      if (pos->first == e.first) {
        sum = std::fma(e.second, pos->second, sum);
        ++pos;
      }
    }
    return sum;
  }

  V DotProduct(const HybridVectorT& hybrid) const {
    CHECK_EQ(dense_.size(), hybrid.dense_.size());
    V x = V(0);
    for (size_t i = 0; i < dense_.size(); ++i) x = std::fma(dense_[i], hybrid.dense_[i], x);
    Sort();
    hybrid.Sort();
    return x + Intersection(hybrid);
  }

  static V Plus(const V& a, const V& b) { return a + b; }

  // this = op(this, hybrid), element by element; sparse results of exactly
  // zero are dropped and the sparse part comes out sorted.
  template <typename Op>
  void AssignOpT(const HybridVectorT& hybrid, Op op) {
    CHECK_EQ(dense_.size(), hybrid.dense_.size());
    for (size_t i = 0; i < dense_.size(); ++i) dense_[i] = op(dense_[i], hybrid.dense_[i]);
    Sort();
    hybrid.Sort();
    std::vector<Entry> merged;
    merged.reserve(std::max(sparse_.size(), hybrid.sparse_.size()));
    auto append = [&merged](K key, V r) {
      if (r != V(0)) merged.emplace_back(key, r);
    };
    auto a = sparse_.begin();
    auto b = hybrid.sparse_.begin();
    while (a != sparse_.end() && b != hybrid.sparse_.end()) {
      if (a->first < b->first) {
        append(a->first, op(a->second, V(0)));
        ++a;
      } else if (b->first < a->first) {
        append(b->first, op(V(0), b->second));
        ++b;
      } else {
        append(a->first, op(a->second, b->second));
        ++a;
        ++b;
      }
    }
    for (; a != sparse_.end(); ++a) append(a->first, op(a->second, V(0)));
    for (; b != hybrid.sparse_.end(); ++b) append(b->first, op(V(0), b->second));
    sparse_ = std::move(merged);
    sorted_ = true;
  }

  // Both parts, pairs in stored order and zeros included.
  void Serialize(HybridVectorPB* out) const {
    out->Clear();
    for (const Entry& e : sparse_) {
      HybridVectorPB::SparsePB* s = out->add_sparse();
      s->set_id(e.first);
      s->set_value(e.second);
    }
    out->mutable_dense()->Reserve(dense_.size());
    for (const V& v : dense_) out->add_dense(v);
  }

  // Marks the vector sorted only when the ids arrive strictly ascending.
  void Deserialize(const HybridVectorPB& in) {
    sorted_ = true;
    sparse_.clear();
    sparse_.reserve(in.sparse_size());
    for (const HybridVectorPB::SparsePB& s : in.sparse()) {
      if (!sparse_.empty() && sorted_) sorted_ = sparse_.back().first < s.id();
      sparse_.emplace_back(s.id(), s.value());
    }
    dense_.assign(in.dense().begin(), in.dense().end());
  }

  // " (0) : v" per dense value, then " (key) : v" per sparse pair, "%g".
  std::string ToString() const {
    std::string out;
    char buf[64];
    for (const V& v : dense_) {
      std::snprintf(buf, sizeof(buf), " (0) : %g", static_cast<double>(v));
      out += buf;
    }
    for (const Entry& e : sparse_) {
      std::snprintf(buf, sizeof(buf), " (%" PRIu64 ") : %g", static_cast<uint64_t>(e.first),
                    static_cast<double>(e.second));
      out += buf;
    }
    return out;
  }

 private:
  std::vector<V> dense_;
  mutable std::vector<Entry> sparse_;
  mutable bool sorted_ = true;
};

using HybridVector = HybridVectorT<uint64_t, double>;
using SparseFeatureVector = SparseFeatureVectorT<uint64_t, double>;

// Reverses the `length` bytes at `data` in place.
void SwapByteOrder(void* data, int length);

// Cuts x towards zero to about `digits` significant decimal digits; 0 digits
// give 0, negative digits leave x unchanged.
double Quantize(double x, int digits);

// Adds epsilon to x's mantissa (in [0.5, 1)), at the scale of x's binary
// exponent.
double IncreaseMantissaByEpsilon(double x, double epsilon);

}  // namespace kestrin_base

#endif  // TOLVA_NLP_KESTRIN_BASE_HYBRID_VECTOR_H_
