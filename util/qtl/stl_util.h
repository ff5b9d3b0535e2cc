// Deleting the objects that containers of owning raw pointers hold.
//
//   std::vector<Node*> nodes = ...;
//   qtl::STLDeleteElements(&nodes);        // deletes every node, clears
//   qtl::STLDeleteValues(&nodes_by_name);  // the same for a map's values
#ifndef TOLVA_UTIL_QTL_STL_UTIL_H_
#define TOLVA_UTIL_QTL_STL_UTIL_H_

namespace qtl {

// Deletes every pointed object of [begin, end). The container keeps its now
// dangling elements: clear it afterwards.
template <typename ForwardIterator>
void STLDeleteContainerPointers(ForwardIterator begin, ForwardIterator end) {
  for (; begin != end; ++begin) {
    auto* p = *begin;
    if (p != nullptr) delete p;
  }
}

// Deletes the mapped objects of [begin, end) of a map of owning pointers.
template <typename ForwardIterator>
void STLDeleteContainerPairSecondPointers(ForwardIterator begin,
                                          ForwardIterator end) {
  for (; begin != end; ++begin) {
    auto* p = begin->second;
    if (p != nullptr) delete p;
  }
}

// Deletes every element of `*container` and clears it; null does nothing.
template <typename Container>
void STLDeleteElements(Container* container) {
  if (container == nullptr) return;
  STLDeleteContainerPointers(container->begin(), container->end());
  container->clear();
}

// Deletes every mapped object of `*map` and clears it; null does nothing.
template <typename Map>
void STLDeleteValues(Map* map) {
  if (map == nullptr) return;
  STLDeleteContainerPairSecondPointers(map->begin(), map->end());
  map->clear();
}

}  // namespace qtl

#endif  // TOLVA_UTIL_QTL_STL_UTIL_H_
