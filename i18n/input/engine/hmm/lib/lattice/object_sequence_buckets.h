// ObjectSequenceBuckets: runs of small values kept per bucket, and the path
// reference that names one stored run from an edge of an upper lattice.
//
// An upper-lattice edge names its path of lower-lattice edges by one 32-bit
// word: the low 24 bits are the offset of the run in the bucket of the
// edge's end vertex, the high 8 bits the number of edges (at most 255).
//
//   ObjectSequenceBuckets<int16_t> paths;
//   std::vector<int> in_edges = {0, 2};  // last edge first
//   std::optional<uint32_t> ref = SavePath(&paths, end_vertex, in_edges.begin(), in_edges.end());
//   if (!ref) { /* too long, or the bucket is full: skip the edge */ }
//   PathEdgeCount(*ref);   // 2
//   PathOffset(*ref);      // where the run starts in bucket end_vertex
#ifndef I18N_INPUT_ENGINE_HMM_LIB_LATTICE_OBJECT_SEQUENCE_BUCKETS_H_
#define I18N_INPUT_ENGINE_HMM_LIB_LATTICE_OBJECT_SEQUENCE_BUCKETS_H_

#include <stddef.h>
#include <stdint.h>

#include <iterator>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace i18n_input::engine::lib::lattice {

template <typename T>
class ObjectSequenceBuckets {
 public:
  // Appends [first, last), converted to T, to the bucket (created on demand)
  // and returns the offset at which the run starts.
  template <typename It>
  size_t SaveObjects(size_t bucket, It first, It last) {
    if (buckets_.size() < bucket + 1) buckets_.resize(bucket + 1);
    std::vector<T>& b = buckets_[bucket];
    const size_t offset = b.size();
    for (; first != last; ++first) b.push_back(static_cast<T>(*first));
    return offset;
  }

  size_t size() const { return buckets_.size(); }
  // The bucket's values; empty for a bucket never written.
  const std::vector<T>& bucket(size_t i) const {
    static const std::vector<T>* const kEmpty = new std::vector<T>();
    return i < buckets_.size() ? buckets_[i] : *kEmpty;
  }
  // Keeps the first n buckets (owners drop the buckets from a vertex on).
  void Resize(size_t n) {
    if (buckets_.size() > n) buckets_.resize(n);
  }
  void Clear() { buckets_.clear(); }

 private:
  std::vector<std::vector<T>> buckets_;
};

inline constexpr uint32_t kMaxPathEdgeCount = 255;
inline constexpr uint32_t kMaxPathOffset = (uint32_t{1} << 24) - 1;

inline uint32_t PathEdgeCount(uint32_t path_reference) { return path_reference >> 24; }
inline uint32_t PathOffset(uint32_t path_reference) { return path_reference & kMaxPathOffset; }

// The reference of a run, or nothing when the count or the offset does not
// fit its field (the reference would name another run).
inline std::optional<uint32_t> PackPathReference(size_t offset, size_t edge_count) {
  if (edge_count > kMaxPathEdgeCount || offset > kMaxPathOffset) return std::nullopt;
  return static_cast<uint32_t>(edge_count << 24 | offset);
}

// Stores a path of in-edge indices (last edge first) in the bucket of its
// end vertex and returns its reference; nothing is stored when the path
// cannot be referenced or an index does not fit the bucket's type.
template <typename T, typename It>
std::optional<uint32_t> SavePath(ObjectSequenceBuckets<T>* buckets, size_t end_vertex, It first,
                                 It last) {
  const size_t count = static_cast<size_t>(std::distance(first, last));
  const std::optional<uint32_t> ref = PackPathReference(buckets->bucket(end_vertex).size(), count);
  if (!ref) return std::nullopt;
  using V = typename std::iterator_traits<It>::value_type;
  for (It it = first; it != last; ++it) {
    if constexpr (std::is_signed_v<V>) {
      if (*it < 0) return std::nullopt;
    }
    if (static_cast<uint64_t>(*it) > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
      return std::nullopt;
    }
  }
  buckets->SaveObjects(end_vertex, first, last);
  return ref;
}

}  // namespace i18n_input::engine::lib::lattice

#endif  // I18N_INPUT_ENGINE_HMM_LIB_LATTICE_OBJECT_SEQUENCE_BUCKETS_H_
