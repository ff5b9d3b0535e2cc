// Exact-match binary search in a sorted array, the look-up behind the
// constant sets and maps built over sorted string tables.
//
//   static constexpr absl::string_view kNames[] = {"de", "en", "fr"};
//   auto* it = qtl::internal_flat::ordered_find(std::begin(kNames),
//                                               std::end(kNames), "en");
#ifndef TOLVA_UTIL_QTL_ORDERED_FIND_H_
#define TOLVA_UTIL_QTL_ORDERED_FIND_H_

#include <algorithm>
#include <functional>

namespace qtl {
namespace internal_flat {

// The element of [first, last) equal to `key`, or `last` when there is none.
// The range must be sorted by `less`.
template <typename Iterator, typename Key, typename Less = std::less<>>
Iterator ordered_find(Iterator first, Iterator last, const Key& key,
                      Less less = Less()) {
  Iterator it = std::lower_bound(first, last, key, less);
  if (it == last || less(key, *it)) return last;
  return it;
}

}  // namespace internal_flat
}  // namespace qtl

#endif  // TOLVA_UTIL_QTL_ORDERED_FIND_H_
