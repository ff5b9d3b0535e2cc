// A read-only set or map view over a sorted constant array: of keys, or of
// (key, value) pairs sorted by key. Look-ups search by halving.
//
//   static constexpr absl::string_view kTypes[] = {"buddhist", "chinese"};
//   static constexpr std::pair<absl::string_view, absl::string_view>
//       kAliases[] = {{"gregorian", "gregory"}};
//   qtl::AssociateView<absl::string_view> types(kTypes);
//   qtl::AssociateView<std::pair<absl::string_view, absl::string_view>> aliases(kAliases);
//   if (auto it = aliases.find("gregorian"); it != aliases.end()) Use(it->second);
#ifndef TOLVA_UTIL_QTL_ASSOCIATE_VIEW_H_
#define TOLVA_UTIL_QTL_ASSOCIATE_VIEW_H_

#include <cstddef>
#include <utility>

#include "util/qtl/ordered_find.h"

namespace qtl {

template <typename T>
class AssociateView {
 public:
  using value_type = T;
  using const_iterator = const T*;

  constexpr AssociateView() = default;
  constexpr AssociateView(const T* data, size_t size) : data_(data), size_(size) {}
  template <size_t N>
  constexpr AssociateView(const T (&array)[N]) : data_(array), size_(N) {}

  constexpr const_iterator begin() const { return data_; }
  constexpr const_iterator end() const { return data_ + size_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }

  // The element whose key equals `key`, or end().
  template <typename K>
  const_iterator find(const K& key) const {
    return internal_flat::ordered_find(begin(), end(), key, KeyLess());
  }
  template <typename K>
  bool contains(const K& key) const {
    return find(key) != end();
  }

 private:
  template <typename U>
  static const U& KeyOf(const U& element) {
    return element;
  }
  template <typename K, typename V>
  static const K& KeyOf(const std::pair<K, V>& element) {
    return element.first;
  }

  struct KeyLess {
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return KeyOf(a) < KeyOf(b);
    }
  };

  const T* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qtl

#endif  // TOLVA_UTIL_QTL_ASSOCIATE_VIEW_H_
