// ApproxMap: the value of a string key from a compact, read-only map loaded
// out of model bytes. Keys are not stored, only seeded 64-bit fingerprints
// in approximate tables, so a key that was never inserted can still get a
// value now and then; values sit once in a value table.
//
//   uint64_t bytes_loaded;
//   std::unique_ptr<nlp::StringApproxMap> map = nlp::StringApproxMap::GetApproxMap(
//       bytes.data(), bytes.size(), &bytes_loaded, /*padding_factor=*/1);
//   long long cluster;
//   if (map != nullptr && map->GetValue(word, &cluster)) ...
//
// A map opened over a memory block points into it: the block must outlive
// the map. Malformed bytes are reported and give no map; null arguments and
// a padding factor below 1 are programming errors.
#ifndef TOLVA_NLP_APPROX_MAP_PUBLIC_APPROX_MAP_H_
#define TOLVA_NLP_APPROX_MAP_PUBLIC_APPROX_MAP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nlp/approx_map/approx_params.pb.h"
#include "nlp/approx_map/public/input_reader.h"

namespace nlp {

class ApproxTable;
template <typename T>
class ValueTable;

// Fingerprints a string key with the map's seed.
struct StringApproxMapHash {
  uint64_t operator()(const std::string& key, uint64_t seed) const;
};

template <typename Key, typename Value, typename Hash>
class ApproxMap {
 public:
  explicit ApproxMap(const ApproxParams& params);
  ~ApproxMap();
  ApproxMap(const ApproxMap&) = delete;
  ApproxMap& operator=(const ApproxMap&) = delete;

  // Opens a map over `size` bytes at `input`; *bytes_loaded receives the
  // bytes consumed, on failure too. Nothing when the bytes do not hold a map.
  static std::unique_ptr<ApproxMap> GetApproxMap(const void* input, uint64_t size,
                                                 uint64_t* bytes_loaded, int padding_factor);
  // Opens a map from a reader, which it leaves after the map.
  static std::unique_ptr<ApproxMap> GetApproxMap(approx_map::InputReader* reader,
                                                 int padding_factor);

  // Reads the value table, the table set and the seed.
  bool Load(approx_map::InputReader* reader, int padding_factor);

  // The value of a key; false when the tables do not answer for it.
  bool GetValue(const Key& key, Value* value) const;
  // The value of a key fingerprint.
  bool Query(uint64_t fingerprint, Value* value) const;

  const ApproxParams& params() const { return params_; }
  uint64_t seed() const { return seed_; }
  size_t num_tables() const { return tables_.size(); }
  // The number of values of the value table; 0 before a load.
  int64_t num_values() const;

 private:
  ApproxParams params_;
  std::unique_ptr<ValueTable<Value>> value_table_;
  uint32_t table_mask_ = 0;
  std::vector<std::unique_ptr<ApproxTable>> tables_;
  uint64_t seed_ = 0;
};

using StringApproxMap = ApproxMap<std::string, long long, StringApproxMapHash>;

extern template class ApproxMap<std::string, long long, StringApproxMapHash>;

}  // namespace nlp

#endif  // TOLVA_NLP_APPROX_MAP_PUBLIC_APPROX_MAP_H_
