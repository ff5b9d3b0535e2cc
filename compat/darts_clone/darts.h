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
#ifndef COMPAT_DARTS_CLONE_DARTS_H_
#define COMPAT_DARTS_CLONE_DARTS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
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

 private:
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
