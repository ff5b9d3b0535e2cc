// Look-up and insertion helpers for associative containers (std::map,
// std::set, absl hash maps and the like).
//
//   const Node* n = qtl::FindOrDie(nodes, id);           // fatal when absent
//   const std::string& s = qtl::FindWithDefault(names, id);  // "" when absent
//   if (const Config* c = qtl::FindOrNull(configs, key)) ...
//   qtl::InsertOrDie(&by_name, name, value);             // fatal on duplicates
//   if (!qtl::InsertIfNotPresent(&seen, key, value)) ...
//
// Maps are taken by reference for reading and by pointer for writing. The
// fatal forms are for keys that a program's own data guarantees; text that
// comes from outside is checked with the non-fatal forms.
#ifndef TOLVA_UTIL_QTL_MAP_UTIL_H_
#define TOLVA_UTIL_QTL_MAP_UTIL_H_

#include <ostream>
#include <type_traits>
#include <utility>

#include "absl/log/check.h"
#include "util/qtl/value_initialized_default.h"

namespace qtl {
namespace internal_map_util {

template <typename T, typename = void>
struct IsStreamable : std::false_type {};
template <typename T>
struct IsStreamable<T, std::void_t<decltype(std::declval<std::ostream&>()
                                            << std::declval<const T&>())>>
    : std::true_type {};

// Writes a key or value into a failure message; pairs as "(first, second)".
template <typename T>
struct Printable {
  const T& value;
};
template <typename T>
Printable(const T&) -> Printable<T>;

template <typename T>
std::ostream& operator<<(std::ostream& os, Printable<T> p) {
  if constexpr (IsStreamable<T>::value) {
    return os << p.value;
  } else {
    return os << "(unprintable value)";
  }
}
template <typename A, typename B>
std::ostream& operator<<(std::ostream& os, Printable<std::pair<A, B>> p) {
  return os << "(" << Printable<A>{p.value.first} << ", "
            << Printable<B>{p.value.second} << ")";
}

}  // namespace internal_map_util

// ---- Finding ----------------------------------------------------------------

// The value under `key`; an absent key ends the process with
// "Map key not found: " and the key.
template <typename M>
const typename M::mapped_type& FindOrDie(const M& m,
                                         const typename M::key_type& key) {
  auto it = m.find(key);
  CHECK(it != m.end()) << "Map key not found: "
                       << internal_map_util::Printable{key};
  return it->second;
}
template <typename M>
typename M::mapped_type& FindOrDie(M& m, const typename M::key_type& key) {
  auto it = m.find(key);
  CHECK(it != m.end()) << "Map key not found: "
                       << internal_map_util::Printable{key};
  return it->second;
}

// As FindOrDie, for keys that cannot or must not be printed.
template <typename M>
const typename M::mapped_type& FindOrDieNoPrint(
    const M& m, const typename M::key_type& key) {
  auto it = m.find(key);
  CHECK(it != m.end()) << "Map key not found";
  return it->second;
}
template <typename M>
typename M::mapped_type& FindOrDieNoPrint(M& m,
                                          const typename M::key_type& key) {
  auto it = m.find(key);
  CHECK(it != m.end()) << "Map key not found";
  return it->second;
}

// The value under `key`, or one shared value-initialised default (an empty
// string, an empty set, 0) when absent. The reference stays valid.
template <typename M>
const typename M::mapped_type& FindWithDefault(
    const M& m, const typename M::key_type& key) {
  auto it = m.find(key);
  if (it == m.end()) return ValueInitializedDefault<typename M::mapped_type>();
  return it->second;
}

// The value under `key`, or `value` when absent (a reference to the caller's
// `value`, so do not pass a temporary that is used after the statement).
template <typename M>
const typename M::mapped_type& FindWithDefault(
    const M& m, const typename M::key_type& key,
    const typename M::mapped_type& value) {
  auto it = m.find(key);
  if (it == m.end()) return value;
  return it->second;
}

// A pointer to the value under `key`, or null.
template <typename M>
const typename M::mapped_type* FindOrNull(const M& m,
                                          const typename M::key_type& key) {
  auto it = m.find(key);
  if (it == m.end()) return nullptr;
  return &it->second;
}
template <typename M>
typename M::mapped_type* FindOrNull(M& m, const typename M::key_type& key) {
  auto it = m.find(key);
  if (it == m.end()) return nullptr;
  return &it->second;
}

// For maps whose values are pointers: the stored pointer, or null.
template <typename M>
typename M::mapped_type FindPtrOrNull(const M& m,
                                      const typename M::key_type& key) {
  auto it = m.find(key);
  if (it == m.end()) return typename M::mapped_type();
  return it->second;
}

// Copies the value under `key` into `*value` and returns true; false and
// `*value` untouched when absent.
template <typename M, typename V>
bool FindCopy(const M& m, const typename M::key_type& key, V* value) {
  auto it = m.find(key);
  if (it == m.end()) return false;
  *value = it->second;
  return true;
}

template <typename C>
bool ContainsKey(const C& c, const typename C::key_type& key) {
  return c.find(key) != c.end();
}

// ---- Inserting ----------------------------------------------------------------

// Inserts `value` (a set element or a map's key/value pair) when its key is
// absent; false and nothing changed otherwise.
template <typename C>
bool InsertIfNotPresent(C* c, const typename C::value_type& value) {
  return c->insert(value).second;
}

// Inserts (key, mapped) when the key is absent; false and the stored value
// unchanged otherwise.
template <typename M, typename MT>
bool InsertIfNotPresent(M* m, const typename M::key_type& key, MT&& mapped) {
  return m->try_emplace(key, std::forward<MT>(mapped)).second;
}

// Inserts a set element or map pair; a present key ends the process with
// "duplicate value: " and the value.
template <typename C>
void InsertOrDie(C* m, const typename C::value_type& value) {
  CHECK(InsertIfNotPresent(m, value))
      << "duplicate value: " << internal_map_util::Printable{value};
}

// Inserts (key, mapped); a present key ends the process with
// "duplicate key: " and the key.
template <typename M, typename MT>
void InsertOrDie(M* m, const typename M::key_type& key, MT&& mapped) {
  CHECK(InsertIfNotPresent(m, key, std::forward<MT>(mapped)))
      << "duplicate key: " << internal_map_util::Printable{key};
}

// Inserts `key` with a value-initialised value and returns that value; a
// present key ends the process with "duplicate key: " and the key.
template <typename M>
typename M::mapped_type& InsertKeyOrDie(M* m,
                                        const typename M::key_type& key) {
  auto res = m->try_emplace(key);
  CHECK(res.second) << "duplicate key: " << internal_map_util::Printable{key};
  return res.first->second;
}

// Stores `mapped` under `key`, replacing any present value. True when the
// key was new.
template <typename M, typename MT>
bool InsertOrUpdate(M* m, const typename M::key_type& key, MT&& mapped) {
  return m->insert_or_assign(key, std::forward<MT>(mapped)).second;
}

// The value under `key`, inserting `mapped` first when the key is absent.
template <typename M, typename MT>
typename M::mapped_type& LookupOrInsert(M* m, const typename M::key_type& key,
                                        MT&& mapped) {
  return m->try_emplace(key, std::forward<MT>(mapped)).first->second;
}

}  // namespace qtl

#endif  // TOLVA_UTIL_QTL_MAP_UTIL_H_
