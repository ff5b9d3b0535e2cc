// Non-owning views of the tokenizer data set's tables: key-value records,
// slices of them, and sorted maps answered by binary search where they lie.
//
//   EmbeddedMap<absl::string_view, uint16_t> digits(records, records + n);
//   const auto* hit = digits.LongestPrefixMatch("一十二");  // the key 一十
//   if (hit != digits.end()) Use(hit->value);
//
// A map's keys must be sorted ascending (string keys byte by byte as
// unsigned, a key before every longer key it begins); unsorted keys give
// wrong answers but never a read outside the records.
#ifndef I18N_CJK_JA_I18N_KENRO_TOKENIZER_EMBEDDED_MAP_H_
#define I18N_CJK_JA_I18N_KENRO_TOKENIZER_EMBEDDED_MAP_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"

namespace i18n_kenro {
namespace tokenizer {

template <typename Key, typename Value>
struct KeyAndValue {
  Key key;
  Value value;
};

template <typename T>
using ArraySlice = absl::Span<const T>;

template <typename Key, typename Value>
class EmbeddedMap {
 public:
  using Record = KeyAndValue<Key, Value>;

  EmbeddedMap() = default;
  EmbeddedMap(const Record* begin, const Record* end) : begin_(begin), end_(end) {}

  const Record* begin() const { return begin_; }
  const Record* end() const { return end_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  bool empty() const { return begin_ == end_; }

  // The record of exactly `key`, or end().
  const Record* find(const Key& key) const {
    const Record* it = std::lower_bound(
        begin_, end_, key, [](const Record& r, const Key& k) { return r.key < k; });
    return it != end_ && it->key == key ? it : end_;
  }

  // The record whose key is the longest prefix of `text` that narrowing byte
  // by byte reaches, or end(): with the keys A and ABC the text ABD finds
  // nothing, as the deepest range reached holds ABC only.
  const Record* LongestPrefixMatch(absl::string_view text) const {
    if (empty()) return end_;
    const Record* lo = begin_;
    const Record* hi = end_;
    size_t matched = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t byte = static_cast<uint8_t>(text[i]);
      const auto below = [i](const Record& r, uint8_t b) { return ByteAt(r.key, i) < b; };
      const auto above = [i](uint8_t b, const Record& r) { return b < ByteAt(r.key, i); };
      // The upper search starts at the lower bound, so the range never turns
      // over even when the keys are out of order.
      const Record* next_lo = std::lower_bound(lo, hi, byte, below);
      const Record* next_hi = std::upper_bound(next_lo, hi, byte, above);
      if (next_lo == next_hi) break;
      lo = next_lo;
      hi = next_hi;
      matched = i + 1;
    }
    absl::string_view key = lo->key;
    return key.size() == matched && text.substr(0, matched) == key ? lo : end_;
  }

 private:
  // Byte i of a key as unsigned; 0 past its end.
  static uint8_t ByteAt(absl::string_view key, size_t i) {
    return i < key.size() ? static_cast<uint8_t>(key[i]) : 0;
  }

  const Record* begin_ = nullptr;
  const Record* end_ = nullptr;
};

}  // namespace tokenizer
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_TOKENIZER_EMBEDDED_MAP_H_
