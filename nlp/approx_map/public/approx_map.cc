/*
 * Opens a read-only map from a stream and answers look-ups in it. Opening follows stream order:
 * container check, parameters, validation, then Load with value table, table set and seed, each
 * step reading on from where the one before stopped. A look-up hashes the key with the loaded
 * seed, lets the masked low bits pick one table, gets a code from that table and turns the code
 * into a value through the value table. A malformed stream ends in a warning and a null map.
 */
#include "nlp/approx_map/public/approx_map.h"

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "nlp/approx_map/approx_container.h"
#include "nlp/approx_map/approx_table.h"
#include "nlp/approx_map/padding.h"
#include "nlp/approx_map/value_table.h"
#include "util/hash/string_hash.h"

namespace nlp {

uint64_t StringApproxMapHash::operator()(const std::string& key, uint64_t seed) const {
  return TOLVAx_Hash64StringWithSeed(key.data(), key.size(), seed);
}

template <typename Key, typename Value, typename Hash>
ApproxMap<Key, Value, Hash>::ApproxMap(const ApproxParams& params) : params_(params) {}

template <typename Key, typename Value, typename Hash>
ApproxMap<Key, Value, Hash>::~ApproxMap() = default;

template <typename Key, typename Value, typename Hash>
std::unique_ptr<ApproxMap<Key, Value, Hash>> ApproxMap<Key, Value, Hash>::GetApproxMap(
    const void* input, uint64_t size, uint64_t* bytes_loaded, int padding_factor) {
  CHECK(padding_factor > 0);
  CHECK(input != nullptr);
  CHECK(bytes_loaded != nullptr);
  approx_map::MemReader reader(input, size);
  // The argument checks come first because the reader is built over the raw pointer and the count
  // is written through bytes_loaded even when the map is null.
  std::unique_ptr<ApproxMap> map = GetApproxMap(&reader, padding_factor);
  *bytes_loaded = reader.GetNumLoadedBytes();
  return map;
}

template <typename Key, typename Value, typename Hash>
std::unique_ptr<ApproxMap<Key, Value, Hash>> ApproxMap<Key, Value, Hash>::GetApproxMap(
    approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  CHECK(padding_factor > 0);
  if (!ApproxContainer::IsApproxContainerFile(reader, padding_factor)) {
    LOG(WARNING) << "File not recognized as ApproxContainer.";
    return nullptr;
  }
  ApproxParams params;
  if (!ApproxContainer::LoadApproxParams(reader, padding_factor, &params)) {
    LOG(WARNING) << "Failed to load ApproxParams.";
    return nullptr;
  }
  if (!ApproxContainer::ValidateApproxParams(params)) {
    LOG(WARNING) << "Invalid ApproxParams.";
    return nullptr;
  }
  auto map = std::make_unique<ApproxMap>(params);
  if (!map->Load(reader, padding_factor)) {
    LOG(WARNING) << "Could not load ApproxMap data.";
    return nullptr;
  }
  return map;
}

template <typename Key, typename Value, typename Hash>
bool ApproxMap<Key, Value, Hash>::Load(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  value_table_ = ValueTable<Value>::LoadValueTable(reader, padding_factor);
  if (value_table_ == nullptr) {
    LOG(WARNING) << "ValueTable not initialized.";
    return false;
  }
  tables_ = ApproxBuilderUtilLoader::LoadTables(reader, padding_factor, &table_mask_);
  if (tables_.empty()) {
    LOG(WARNING) << "Failed to load set of ApproxTables.";
    return false;
  }
  if (!reader->Read(&seed_, sizeof(seed_))) {
    LOG(WARNING) << "Could not load seed.";
    return false;
  }
  // The seed takes 8 bytes, so a factor of 16 expects 8 filler bytes here and a factor of 8 none.
  // A stream that ends inside that filler fails the load although the seed was read.
  return approx_map::SkipFiller(reader, padding_factor, sizeof(seed_));
}

template <typename Key, typename Value, typename Hash>
bool ApproxMap<Key, Value, Hash>::GetValue(const Key& key, Value* value) const {
  return Query(Hash()(key, seed_), value);
}

template <typename Key, typename Value, typename Hash>
bool ApproxMap<Key, Value, Hash>::Query(uint64_t fingerprint, Value* value) const {
  if (tables_.empty()) return false;  // not loaded
  uint64_t code = ~uint64_t{0};
  // The mask keeps the index inside the table set: with two tables and mask 1, an odd fingerprint
  // goes to tables_[1]. The same full fingerprint is then matched within the table.
  if (!tables_[table_mask_ & fingerprint]->Query(fingerprint, &code)) return false;
  return value_table_->CodeToValue(code, value);
}

template <typename Key, typename Value, typename Hash>
int64_t ApproxMap<Key, Value, Hash>::num_values() const {
  return value_table_ == nullptr ? 0 : value_table_->num_values();
}

// The member templates are defined in this source file, so this instantiation supplies the code
// that the header's extern template declaration promises to its users.
template class ApproxMap<std::string, long long, StringApproxMapHash>;

}  // namespace nlp
