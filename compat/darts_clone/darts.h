// Darts::DoubleArrayImpl: the reading half of darts-clone's double array.
// It looks keys up in a double array that a darts-clone builder made (the
// precompiled character maps of SentencePiece models, input-method tries);
// it cannot build one.
//
//   Darts::DoubleArray da;
//   da.set_array(units, unit_count);     // borrows; the memory must outlive it
//   int value = da.exactMatchSearch<int>("key", 3);
//   Darts::DoubleArray::result_pair_type hits[8];
//   size_t n = da.commonPrefixSearch(text, hits, 8, text_len);
//
// Units are darts-clone's little-endian 32-bit words. Every step is checked
// against the unit count given to set_array, so a damaged array gives
// "no match" instead of a read outside it.
//
// Beside darts-clone's own look-ups, traverseWithWildcard and traverseNextKey
// enumerate the children of one node in label order:
//
//   Darts::DoubleArray::StateData state;   // kInitial
//   state.wildcard = '?';
//   state.lowest_label = 0;
//   state.highest_label = 255;
//   size_t node_pos = 0, key_pos = 0;
//   unsigned char label;
//   for (int v; (v = da.traverseWithWildcard(state, "ab?", node_pos, &label,
//                                           key_pos, 3)) != -2;) {
//     // node_pos is the child of "ab" by `label`; v its value or -1
//   }
#ifndef COMPAT_DARTS_CLONE_DARTS_H_
#define COMPAT_DARTS_CLONE_DARTS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Darts {
namespace Details {

typedef char char_type;
typedef unsigned char uchar_type;
typedef uint32_t id_type;

// One unit of the array, as darts-clone lays it out.
class DoubleArrayUnit {
 public:
  explicit DoubleArrayUnit(id_type unit = 0) : unit_(unit) {}

  // Bit 8: the node has a child with the end-of-key label.
  bool has_leaf() const { return ((unit_ >> 8) & 1) == 1; }
  // For a leaf unit (bit 31 set), the value.
  id_type value() const { return unit_ & ((1U << 31) - 1); }
  // Bit 31 stays in the label, so a leaf unit never matches a byte.
  id_type label() const { return unit_ & ((1U << 31) | 0xFF); }
  // Upper 22 bits, shifted by 8 more when bit 9 is set.
  id_type offset() const { return (unit_ >> 10) << ((unit_ & (1U << 9)) >> 6); }

 private:
  id_type unit_;
};

}  // namespace Details

// A, B and C are unused, as in darts-clone; T is the value type.
template <typename A, typename B, typename T, typename C>
class DoubleArrayImpl {
 public:
  typedef T value_type;
  typedef Details::char_type key_type;
  typedef value_type result_type;

  struct result_pair_type {
    value_type value;
    std::size_t length;
  };

  // Where an enumeration of one node's children stands.
  struct StateData {
    enum TraverseStatus { kInitial = 0, kMatchedWildcard = 1 };
    int32_t traverse_status = kInitial;
    int32_t wildcard = 0;
    int32_t next_label = 0;
    std::size_t wildcard_key_pos = 0;
    std::size_t wildcard_node_pos = 0;
    // The inclusive range of labels enumerated.
    int32_t lowest_label = 0;
    int32_t highest_label = 255;
  };

  DoubleArrayImpl() = default;
  DoubleArrayImpl(const DoubleArrayImpl&) = delete;
  DoubleArrayImpl& operator=(const DoubleArrayImpl&) = delete;
  ~DoubleArrayImpl() = default;

  // Borrows `size` units at `ptr` (no copy, no alignment needed). Without a
  // size nothing can be checked, so the array is then empty.
  void set_array(const void* ptr, std::size_t size = 0) {
    array_ = static_cast<const unsigned char*>(ptr);
    size_ = ptr == nullptr ? 0 : size;
  }
  const void* array() const { return array_; }
  void clear() {
    array_ = nullptr;
    size_ = 0;
  }

  std::size_t unit_size() const { return sizeof(Details::id_type); }
  std::size_t size() const { return size_; }
  std::size_t total_size() const { return unit_size() * size(); }
  std::size_t nonzero_size() const { return size(); }

  // The value of the key (length 0: up to its NUL), or -1.
  template <class U>
  void exactMatchSearch(const key_type* key, U& result, std::size_t length = 0,
                        std::size_t node_pos = 0) const {
    result = exactMatchSearch<U>(key, length, node_pos);
  }
  template <class U>
  U exactMatchSearch(const key_type* key, std::size_t length = 0,
                     std::size_t node_pos = 0) const {
    U result;
    set_result(&result, static_cast<value_type>(-1), 0);
    Details::id_type id = static_cast<Details::id_type>(node_pos);
    Details::DoubleArrayUnit unit;
    if (!Unit(id, &unit)) return result;
    std::size_t i = 0;
    for (; length != 0 ? i < length : key[i] != '\0'; ++i) {
      if (!Child(&id, &unit, static_cast<Details::uchar_type>(key[i]))) {
        return result;
      }
    }
    value_type value;
    if (!Leaf(id, unit, &value)) return result;
    set_result(&result, value, i);
    return result;
  }

  // Every key that is a prefix of `key`, shortest first, at most
  // `max_num_results` of them written; returns how many there are in all.
  template <class U>
  std::size_t commonPrefixSearch(const key_type* key, U* results,
                                 std::size_t max_num_results,
                                 std::size_t length = 0,
                                 std::size_t node_pos = 0) const {
    std::size_t num_results = 0;
    Details::id_type id = static_cast<Details::id_type>(node_pos);
    Details::DoubleArrayUnit unit;
    if (!Unit(id, &unit)) return 0;
    for (std::size_t i = 0; length != 0 ? i < length : key[i] != '\0';) {
      if (!Child(&id, &unit, static_cast<Details::uchar_type>(key[i]))) break;
      ++i;
      value_type value;
      if (Leaf(id, unit, &value)) {
        if (num_results < max_num_results) {
          set_result(&results[num_results], value, i);
        }
        ++num_results;
      }
    }
    return num_results;
  }

  // Follows key[key_pos, length) from node_pos, advancing both as it goes.
  // Returns the value at the node reached, -1 when it is no key, -2 when a
  // byte has no child (node_pos then stays at the last node reached).
  value_type traverse(const key_type* key, std::size_t& node_pos,
                      std::size_t& key_pos, std::size_t length = 0) const {
    Details::id_type id = static_cast<Details::id_type>(node_pos);
    Details::DoubleArrayUnit unit;
    if (!Unit(id, &unit)) return static_cast<value_type>(-2);
    for (; length != 0 ? key_pos < length : key[key_pos] != '\0'; ++key_pos) {
      if (!Child(&id, &unit, static_cast<Details::uchar_type>(key[key_pos]))) {
        return static_cast<value_type>(-2);
      }
      node_pos = id;
    }
    value_type value;
    if (!Leaf(id, unit, &value)) return static_cast<value_type>(-1);
    return value;
  }

  // The children of the node that key[key_pos, length - 1) leads to from
  // node_pos, one per call in increasing label order: key[length - 1] must be
  // the state's wildcard. Each call sets node_pos to the child, *label to its
  // label and key_pos just past the wildcard, and returns the child's value
  // (-1 without one); -2 when the prefix is missing (node_pos and key_pos
  // then at the last node matched) or no child is left (both back at the
  // wildcard's parent and position). A fresh state starts each enumeration;
  // misuse by the caller is fatal.
  value_type traverseWithWildcard(StateData& state, const key_type* key,
                                  std::size_t& node_pos, unsigned char* label,
                                  std::size_t& key_pos,
                                  std::size_t length) const {
    *label = static_cast<unsigned char>(state.wildcard);
    if (state.traverse_status == StateData::kInitial) {
      if (length == 0) Fatal("Must specify length for traverseWithWildcard.");
      if (static_cast<Details::uchar_type>(key[length - 1]) !=
          static_cast<Details::uchar_type>(state.wildcard)) {
        Fatal("The last character should be wildcard");
      }
      Details::id_type id = static_cast<Details::id_type>(node_pos);
      Details::DoubleArrayUnit unit;
      if (node_pos != id || !Unit(id, &unit)) return static_cast<value_type>(-2);
      for (; key_pos < length - 1; ++key_pos) {
        if (!Child(&id, &unit, static_cast<Details::uchar_type>(key[key_pos]))) {
          return static_cast<value_type>(-2);
        }
        node_pos = id;
      }
      state.traverse_status = StateData::kMatchedWildcard;
      state.wildcard_key_pos = key_pos;
      state.wildcard_node_pos = node_pos;
      state.next_label = state.lowest_label;
    } else if (state.traverse_status != StateData::kMatchedWildcard) {
      Fatal("The traverse status is not supported:", state.traverse_status);
    }
    return traverseNextKey(state, node_pos, key_pos, label);
  }

  // The next child of the state's wildcard node, as traverseWithWildcard.
  value_type traverseNextKey(StateData& state, std::size_t& node_pos,
                             std::size_t& key_pos, unsigned char* label) const {
    if (state.traverse_status != StateData::kMatchedWildcard) {
      Fatal("The value of state_data.traverse_status should be kMatchedWildcard.");
    }
    node_pos = state.wildcard_node_pos;
    const Details::id_type parent = static_cast<Details::id_type>(node_pos);
    Details::DoubleArrayUnit parent_unit;
    Details::id_type id = parent;
    Details::DoubleArrayUnit unit;
    // Labels are bytes: a wider range enumerates each byte once.
    const int32_t highest = state.highest_label < 255 ? state.highest_label : 255;
    if (state.next_label < 0) state.next_label = 0;
    if (node_pos == parent && Unit(parent, &parent_unit)) {
      for (; state.next_label <= highest; ++state.next_label) {
        id = parent;
        unit = parent_unit;
        if (Child(&id, &unit, static_cast<Details::uchar_type>(state.next_label))) break;
      }
    } else {
      state.next_label = highest + 1;
    }
    if (state.next_label > highest) {
      key_pos = state.wildcard_key_pos;
      node_pos = state.wildcard_node_pos;
      return static_cast<value_type>(-2);
    }
    *label = static_cast<unsigned char>(state.next_label);
    node_pos = id;
    key_pos = state.wildcard_key_pos + 1;
    ++state.next_label;
    value_type value;
    if (!Leaf(id, unit, &value)) return static_cast<value_type>(-1);
    return value;
  }

 private:
  [[noreturn]] static void Fatal(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::abort();
  }
  [[noreturn]] static void Fatal(const char* message, int number) {
    std::fprintf(stderr, "%s%d\n", message, number);
    std::abort();
  }

  static_assert(std::endian::native == std::endian::little,
                "darts-clone units are read as little-endian words");

  bool Unit(Details::id_type id, Details::DoubleArrayUnit* unit) const {
    if (id >= size_) return false;
    Details::id_type word;
    std::memcpy(&word, array_ + static_cast<std::size_t>(id) * 4, 4);
    *unit = Details::DoubleArrayUnit(word);
    return true;
  }
  // One transition by byte c; on success *id and *unit are the child's.
  bool Child(Details::id_type* id, Details::DoubleArrayUnit* unit,
             Details::uchar_type c) const {
    const Details::id_type next = *id ^ unit->offset() ^ c;
    Details::DoubleArrayUnit child;
    if (!Unit(next, &child) || child.label() != c) return false;
    *id = next;
    *unit = child;
    return true;
  }
  bool Leaf(Details::id_type id, Details::DoubleArrayUnit unit,
            value_type* value) const {
    if (!unit.has_leaf()) return false;
    Details::DoubleArrayUnit leaf;
    if (!Unit(id ^ unit.offset(), &leaf)) return false;
    *value = static_cast<value_type>(leaf.value());
    return true;
  }

  static void set_result(value_type* result, value_type value, std::size_t) {
    *result = value;
  }
  static void set_result(result_pair_type* result, value_type value,
                         std::size_t length) {
    result->value = value;
    result->length = length;
  }

  const unsigned char* array_ = nullptr;
  std::size_t size_ = 0;
};

typedef DoubleArrayImpl<void, void, int, void> DoubleArray;

}  // namespace Darts

#endif  // COMPAT_DARTS_CLONE_DARTS_H_
