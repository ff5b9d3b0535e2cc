// Structured approximate maps: values (uint64) for keys that are short
// sequences of 32-bit tokens (n-grams of word ids), kept in approximate
// tables with one table set per key length. A stored key is always found
// with its value; an absent key is refused except with the tables' designed
// false-positive rate. With the affix constraint every stored key's shorter
// affixes are stored too, which lets a query stop at the first missing
// level; with the bounded constraint the codes also never increase along a
// key's affixes. Forward maps take affixes from a key's first token (the
// prefixes), reverse maps from its last token backwards (the suffixes).
//
//   std::unique_ptr<nlp::StructuredMap> map = nlp::StructuredMap::GetStructuredMap(
//       reader, padding_factor, nlp::StructuredParams::Affix, /*override_constraint=*/true);
//   uint64_t value;
//   int length;
//   if (map && map->GetLongestExtension(ids, n, 0, &value, &length)) ...
//
// Loading reports why it fails (warnings) and answers no map; bytes from a
// package never end the process. A table that can answer a code its value
// table does not decode fails the load, so a key a query finds always has a
// value. A loaded map is immutable, its queries keep their state in locals
// and may run in many threads at once. Tables read in place point into the
// reader's bytes, which must outlive the map.
#ifndef TOLVA_NLP_APPROX_MAP_STRUCTURED_MAP_H_
#define TOLVA_NLP_APPROX_MAP_STRUCTURED_MAP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "nlp/approx_map/approx_container.h"
#include "nlp/approx_map/approx_params.pb.h"
#include "nlp/approx_map/approx_table.h"
#include "nlp/approx_map/public/input_reader.h"
#include "nlp/approx_map/value_table.h"

// Comma-separated fingerprint bits to drop per key length, or empty.
ABSL_DECLARE_FLAG(std::string, increase_false_pos_rate);

namespace nlp {

// Key directions: position p of a key of n tokens is token p (forward) or
// token n - 1 - p (reverse), so position p closes the affix of length p + 1.
template <typename T>
struct ForwardIter {
  static T At(const T* ids, int n, int p) { return ids[p]; }
};
template <typename T>
struct ReverseIter {
  static T At(const T* ids, int n, int p) { return ids[n - 1 - p]; }
};

// The n-gram key hash: one 64-bit mix per position, summed modulo the
// largest prime below 2^64.
struct OfflineNGramHash {
  static constexpr uint64_t kMixConstant = 0xE08C1D668B756F82ull;
  static constexpr uint64_t kLargePrime = 0xFFFFFFFFFFFFFFC5ull;

  static uint64_t IncrHash(uint32_t token, int position, uint64_t previous, uint64_t seed) {
    uint64_t a = token;
    uint64_t b = kMixConstant;
    uint64_t c = seed + static_cast<uint64_t>(position);
    a -= b; a -= c; a ^= c >> 43;
    b -= c; b -= a; b ^= a << 9;
    c -= a; c -= b; c ^= b >> 8;
    a -= b; a -= c; a ^= c >> 38;
    b -= c; b -= a; b ^= a << 23;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 35;
    b -= c; b -= a; b ^= a << 49;
    c -= a; c -= b; c ^= b >> 11;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 18;
    c -= a; c -= b; c ^= b >> 22;
    const uint64_t s = c + previous;
    return s < kLargePrime ? s : s - kLargePrime;
  }
};

template <typename Iter, typename Rule = OfflineNGramHash>
class IterHashFunc {
 public:
  explicit IterHashFunc(uint64_t seed) : seed_(seed) {}

  uint64_t IncrHash(uint32_t token, int position, uint64_t previous) const {
    return Rule::IncrHash(token, position, previous, seed_);
  }
  // The hash of the whole key of n tokens.
  uint64_t Hash(const uint32_t* ids, int n) const {
    uint64_t h = 0;
    for (int p = 0; p < n; ++p) h = IncrHash(Iter::At(ids, n, p), p, h);
    return h;
  }
  // hashes[p] = the hash of the affix of length p + 1, for p < count <= n.
  void Hash(const uint32_t* ids, int n, uint64_t* hashes, int count) const {
    uint64_t h = 0;
    for (int p = 0; p < count; ++p) hashes[p] = h = IncrHash(Iter::At(ids, n, p), p, h);
  }
  void Hash(const uint32_t* ids, int n, uint64_t* hashes) const { Hash(ids, n, hashes, n); }

 private:
  uint64_t seed_;
};

class StructuredMap : public ApproxContainer {
 public:
  // Longest key the multi-length queries take.
  static constexpr int kMaxQueryLength = 32;

  // Opens a map from the stream; nothing on failure (reported). With
  // override_constraint the stored constraint is replaced by `constraint`.
  static std::unique_ptr<StructuredMap> GetStructuredMap(approx_map::InputReader* reader,
                                                         int padding_factor, int constraint,
                                                         bool override_constraint);
  // A new, empty map of the class that the direction and constraint name.
  static std::unique_ptr<StructuredMap> SelectStructuredMapFromParam(
      const StructuredParams& params);

  virtual ~StructuredMap();
  StructuredMap(const StructuredMap&) = delete;
  StructuredMap& operator=(const StructuredMap&) = delete;

  // Reads the map body; false (reported) on a fault.
  bool Load(approx_map::InputReader* reader, int padding_factor);
  // Probes the table set of one length with a key hash and decodes the code.
  bool Query(const uint64_t& hash, int length, uint64_t* value) const;

  virtual bool GetValue(const uint32_t* ids, int n, uint64_t* value) const = 0;
  virtual bool GetLongestAffix(const uint32_t* ids, int n, uint64_t* value, int* length) const = 0;
  // values needs room for n values; values[L - 1] is the affix of length L.
  virtual bool GetAllAffixes(const uint32_t* ids, int n, uint64_t* values, int* length) const = 0;
  // The whole key, whose first `start` positions are known to be stored.
  virtual bool GetExtension(const uint32_t* ids, int n, int start, uint64_t* value) const = 0;
  // The longest stored affix longer than `start`.
  virtual bool GetLongestExtension(const uint32_t* ids, int n, int start, uint64_t* value,
                                   int* length) const = 0;

  bool IncreaseErrorRate();

  int max_key_len() const { return max_key_len_; }
  int num_value_tables() const { return num_value_tables_; }
  uint64_t seed() const { return seed_; }
  const StructuredParams& params() const { return params_; }
  // The value table of keys of length L (1-based), or null.
  const ValueTable<unsigned long long>* value_table(int length) const {
    return value_tables_[length - 1];
  }

 protected:
  explicit StructuredMap(const StructuredParams& params);

  virtual bool InitImpl() = 0;

  // Whether every code the tables of the set can answer has a value in the
  // set's value table; reports the first that has none.
  bool CodesDecode(int set_index) const;

  // Probes the table of length L that the hash picks; code starts all ones.
  bool ProbeCode(uint64_t hash, int length, uint64_t* code) const {
    const std::vector<std::unique_ptr<ApproxTable>>& set = table_sets_[length - 1];
    if (set.empty()) return false;
    *code = ~uint64_t{0};
    return set[hash & table_masks_[length - 1]]->Query(hash, code);
  }
  bool DecodeCode(uint64_t code, int length, uint64_t* value) const {
    const ValueTable<unsigned long long>* table = value_tables_[length - 1];
    return table != nullptr && table->CodeToValue(code, reinterpret_cast<unsigned long long*>(value));
  }

  StructuredParams params_;
  int32_t max_key_len_ = 0;
  int32_t num_value_tables_ = 0;
  // value_tables_[L - 1] decodes length L; all point to the first owned
  // table when there is one shared table.
  std::vector<std::unique_ptr<ValueTable<unsigned long long>>> owned_value_tables_;
  std::vector<const ValueTable<unsigned long long>*> value_tables_;
  std::vector<uint32_t> table_masks_;
  // Empty for a length without a table set.
  std::vector<std::vector<std::unique_ptr<ApproxTable>>> table_sets_;
  uint64_t seed_ = 0;
};

// A plain map: each length is queried on its own.
template <typename Iter>
class StructuredIteratorMap : public StructuredMap {
 public:
  bool GetValue(const uint32_t* ids, int n, uint64_t* value) const override;
  bool GetLongestAffix(const uint32_t* ids, int n, uint64_t* value, int* length) const override;
  bool GetAllAffixes(const uint32_t* ids, int n, uint64_t* values, int* length) const override;
  bool GetExtension(const uint32_t* ids, int n, int start, uint64_t* value) const override;
  bool GetLongestExtension(const uint32_t* ids, int n, int start, uint64_t* value,
                           int* length) const override;

  const IterHashFunc<Iter>* hash_func() const { return hash_func_.get(); }

 protected:
  using StructuredMap::StructuredMap;
  bool InitImpl() override;

  std::unique_ptr<IterHashFunc<Iter>> hash_func_;
};

// Affix-closed: walks upwards and stops at the first level not stored.
template <typename Iter>
class AffixMap : public StructuredIteratorMap<Iter> {
 public:
  bool GetValue(const uint32_t* ids, int n, uint64_t* value) const override;
  bool GetLongestAffix(const uint32_t* ids, int n, uint64_t* value, int* length) const override;
  bool GetAllAffixes(const uint32_t* ids, int n, uint64_t* values, int* length) const override;
  bool GetExtension(const uint32_t* ids, int n, int start, uint64_t* value) const override;
  bool GetLongestExtension(const uint32_t* ids, int n, int start, uint64_t* value,
                           int* length) const override;

 protected:
  using StructuredIteratorMap<Iter>::StructuredIteratorMap;
  bool InitImpl() override;
};

// Affix-closed with codes that never increase along a key's affixes.
template <typename Iter>
class BoundedMap : public StructuredIteratorMap<Iter> {
 public:
  bool GetValue(const uint32_t* ids, int n, uint64_t* value) const override;
  bool GetLongestAffix(const uint32_t* ids, int n, uint64_t* value, int* length) const override;
  bool GetAllAffixes(const uint32_t* ids, int n, uint64_t* values, int* length) const override;
  bool GetExtension(const uint32_t* ids, int n, int start, uint64_t* value) const override;
  // GetLongestExtension walking upwards with bounded probes.
  virtual bool GetLongestExtensions(const uint32_t* ids, int n, int start, uint64_t* value,
                                    int* length) const;

 protected:
  using StructuredIteratorMap<Iter>::StructuredIteratorMap;
  bool InitImpl() override;

 private:
  static constexpr uint64_t kFirstBound = 0xFFFFFFFFFFFFFFFEull;
  bool BoundedProbe(uint64_t hash, int length, uint64_t bound, uint64_t* code) const;

  // The tables of table_sets_ seen as bounded tables; empty where no set.
  std::vector<std::vector<const BoundedTable*>> bounded_table_sets_;
};

#define TOLVA_STRUCTURED_MAP_LEAF(Name, Base)       \
  class Name final : public Base {                  \
   public:                                          \
    explicit Name(const StructuredParams& params) : Base(params) {} \
  }
TOLVA_STRUCTURED_MAP_LEAF(ForwardMap, StructuredIteratorMap<ForwardIter<unsigned int>>);
TOLVA_STRUCTURED_MAP_LEAF(ReverseMap, StructuredIteratorMap<ReverseIter<unsigned int>>);
TOLVA_STRUCTURED_MAP_LEAF(PrefixMap, AffixMap<ForwardIter<unsigned int>>);
TOLVA_STRUCTURED_MAP_LEAF(SuffixMap, AffixMap<ReverseIter<unsigned int>>);
TOLVA_STRUCTURED_MAP_LEAF(BoundedPrefixMap, BoundedMap<ForwardIter<unsigned int>>);
TOLVA_STRUCTURED_MAP_LEAF(BoundedSuffixMap, BoundedMap<ReverseIter<unsigned int>>);
#undef TOLVA_STRUCTURED_MAP_LEAF

extern template class StructuredIteratorMap<ForwardIter<unsigned int>>;
extern template class StructuredIteratorMap<ReverseIter<unsigned int>>;
extern template class AffixMap<ForwardIter<unsigned int>>;
extern template class AffixMap<ReverseIter<unsigned int>>;
extern template class BoundedMap<ForwardIter<unsigned int>>;
extern template class BoundedMap<ReverseIter<unsigned int>>;

}  // namespace nlp

#endif  // TOLVA_NLP_APPROX_MAP_STRUCTURED_MAP_H_
