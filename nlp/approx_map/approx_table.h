// Approximate tables: map 64-bit keys (key hashes) to small unsigned codes in
// a fraction of the space of an exact table. A stored key gets its code
// back; a key that was not stored is refused except with a small, designed
// false-positive probability. A map keeps a set of tables and probes the one
// that low bits of the key pick.
//
//   uint32_t mask;
//   std::vector<std::unique_ptr<nlp::ApproxTable>> tables =
//       nlp::ApproxBuilderUtilLoader::LoadTables(reader, padding_factor, &mask);
//   if (tables.empty()) return false;  // reported
//   uint64_t code = ~uint64_t{0};
//   if (tables[key & mask]->Query(key, &code)) ...
//
// Loading refuses tables whose queries would leave their cells or hash
// functions: a Bloomier filter with too few hash functions (three; one for
// the one-hash kinds), a hash range p_ of 0 or past the array (the one-hash
// kinds address p_ + 65,535 cells), a unary Bloom filter with a negative
// rate or fewer hash functions than false_positive_rate_ +
// misassignment_rate_ * max_code_.
// Loaded tables are immutable; queries may run in many threads at once.
#ifndef TOLVA_NLP_APPROX_MAP_APPROX_TABLE_H_
#define TOLVA_NLP_APPROX_MAP_APPROX_TABLE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "nlp/approx_map/approx_array.h"
#include "nlp/approx_map/public/input_reader.h"
#include "nlp/approx_map/universal_hash.h"

namespace nlp {

class ApproxTable {
 public:
  ApproxTable() = default;
  virtual ~ApproxTable() = default;
  ApproxTable(const ApproxTable&) = delete;
  ApproxTable& operator=(const ApproxTable&) = delete;

  // True when the table answers for the key, with its code.
  virtual bool Query(const uint64_t& key, uint64_t* code) const = 0;
  // Drops `bits` fingerprint bits (Bloomier filters only; false otherwise).
  virtual bool IncreaseFalsePositiveRate(int bits) { return false; }
  // The largest code a query of any key can answer, so that a map can
  // refuse at load a table whose codes its value table does not decode.
  virtual uint64_t LargestCode() const = 0;
  // Reads a table record after its type, subtype and their filler.
  virtual bool Load(approx_map::InputReader* reader, int padding_factor) = 0;
  virtual bool LoadHeader(approx_map::InputReader* reader, int padding_factor);
  virtual bool LoadApproxArray(approx_map::InputReader* reader, int padding_factor);
  virtual bool LoadHashFuncs(approx_map::InputReader* reader, int padding_factor);

  // Reads one table record; nothing on failure.
  static std::unique_ptr<ApproxTable> LoadApproxTable(approx_map::InputReader* reader,
                                                      int padding_factor);

  int32_t false_positive_rate() const { return false_positive_rate_; }
  int32_t false_negative_rate() const { return false_negative_rate_; }
  int32_t misassignment_rate() const { return misassignment_rate_; }
  uint64_t num_keys() const { return num_keys_; }
  uint64_t max_code() const { return max_code_; }
  const ApproxArray* array() const { return array_.get(); }
  const std::vector<UniversalHash<unsigned long long>>& hash_functions() const { return hashes; }

 protected:
  // Whether hash function j maps into [0, limit), limit >= 1; reports why not.
  bool HashRangeWithin(size_t j, uint64_t limit) const;

  int32_t false_positive_rate_ = 0;
  int32_t false_negative_rate_ = 0;
  int32_t misassignment_rate_ = 0;
  bool false_positive_rate_increased_ = false;
  uint64_t num_keys_ = 0;
  uint64_t max_code_ = 0;
  std::unique_ptr<ApproxArray> array_;
  std::vector<UniversalHash<unsigned long long>> hashes;
};

// A table without false negatives.
class OneSidedTable : public ApproxTable {
 public:
  OneSidedTable();
};

class BoundedTable : public OneSidedTable {
 public:
  // Query, answering true only for a code of at most `bound`. The code is
  // written whenever Query writes it.
  virtual bool BoundedQuery(const uint64_t& key, const uint64_t& bound, uint64_t* code) const;
};

// Three cells XORed with a fingerprint of the key; a result above max_code_
// is refused (and still written to the code output).
class BloomierFilter : public BoundedTable {
 public:
  bool Query(const uint64_t& key, uint64_t* code) const override;
  bool IncreaseFalsePositiveRate(int bits) override;
  bool Load(approx_map::InputReader* reader, int padding_factor) override;
  // Combine refuses every result above max_code_.
  uint64_t LargestCode() const override { return max_code_; }

  // A new, empty filter of subtype 1 to 4; nothing (reported) otherwise.
  static std::unique_ptr<BloomierFilter> GetBloomierFilter(int subtype);

  uint64_t fingerprint_mask() const { return fingerprint_mask_; }
  const UniversalHash<unsigned long long>& fingerprint_hash() const { return fingerprint_hash_; }

 protected:
  // Whether every hash function a query uses stays inside the array.
  virtual bool HashesFitArray() const;

  bool Combine(uint64_t fingerprint, uint64_t c0, uint64_t c1, uint64_t c2, uint64_t* code) const {
    *code = (fingerprint ^ c0 ^ c1 ^ c2) & fingerprint_mask_;
    return *code <= max_code_;
  }

  UniversalHash<unsigned long long> fingerprint_hash_;
  uint64_t fingerprint_mask_ = 0;
};

class FastBloomierFilter : public BloomierFilter {
 public:
  bool Load(approx_map::InputReader* reader, int padding_factor) override;

 protected:
  // The same array as array_, not owned.
  const ApproxArray* fast_array_ = nullptr;
};

// One multiplication gives all three cells: the second and third lie within
// 65,535 cells after the first.
class FastOneHashBloomierFilter : public FastBloomierFilter {
 public:
  static constexpr uint64_t kCellSpread = 0xFFFF;

  bool Query(const uint64_t& key, uint64_t* code) const override;

 protected:
  bool HashesFitArray() const override;
  // The first hash function with its cells spread fits the array.
  bool OneHashFitsArray() const;

  bool QueryWithFingerprint(uint64_t key, uint64_t fingerprint, uint64_t* code) const {
    const UniversalHash<unsigned long long>& h = hashes[0];
    const uint64_t g = h.a_ * key + h.b_;
    const uint64_t i0 = (g >> 32) % h.p_;
    const uint64_t i1 = static_cast<uint32_t>(i0 + ((g >> 16) & kCellSpread));
    const uint64_t i2 = static_cast<uint32_t>(i0 + (g & kCellSpread));
    return Combine(fingerprint, fast_array_->Get(i0), fast_array_->Get(i1), fast_array_->Get(i2),
                   code);
  }
};

// The one-hash filter whose fingerprint is the key's bits above the 10 that
// pick its table; the stored fingerprint hash is not used.
class FastOneHashUseHighBitsBloomierFilter : public FastOneHashBloomierFilter {
 public:
  bool Query(const uint64_t& key, uint64_t* code) const override {
    return QueryWithFingerprint(key, key >> 10, code);
  }
  bool Load(approx_map::InputReader* reader, int padding_factor) override;

  int32_t max_table_index_bits() const { return max_table_index_bits_; }

 protected:
  bool HashesFitArray() const override;

 private:
  int32_t max_table_index_bits_ = 0;
};

// An exact map from key to code, for tests and small maps.
class TestTable : public BoundedTable {
 public:
  bool Query(const uint64_t& key, uint64_t* code) const override;
  bool Load(approx_map::InputReader* reader, int padding_factor) override;
  // The largest stored code, whatever the header's max_code_ says.
  uint64_t LargestCode() const override { return largest_code_; }

 private:
  absl::flat_hash_map<uint64_t, uint64_t> table_;
  uint64_t largest_code_ = 0;
};

// A stored key with code v sets the bits of at least false_positive_rate_ +
// v * misassignment_rate_ of its hash functions, taken from the first.
class UnaryBloomFilter : public BoundedTable {
 public:
  bool Query(const uint64_t& key, uint64_t* code) const override;
  bool BoundedQuery(const uint64_t& key, const uint64_t& bound, uint64_t* code) const override;
  bool Load(approx_map::InputReader* reader, int padding_factor) override;
  // The code of a key that sets the bits of every hash function.
  uint64_t LargestCode() const override;

 private:
  // Hash functions, from the first and at most `limit` of them, whose bit
  // is set, up to the first whose bit is not.
  int64_t CountHits(uint64_t key, uint64_t limit) const;
  uint64_t CodeOfCount(int64_t count) const;

  // The same array as array_, used bit by bit; not owned.
  const ApproxArray* bit_array_ = nullptr;
};

class ApproxBuilderUtilLoader {
 public:
  // Reads a table-set record: the tables in their stored positions, with
  // *mask set to their number minus one; empty on failure (reported).
  static std::vector<std::unique_ptr<ApproxTable>> LoadTables(approx_map::InputReader* reader,
                                                              int padding_factor, uint32_t* mask);
};

}  // namespace nlp

#endif  // TOLVA_NLP_APPROX_MAP_APPROX_TABLE_H_
