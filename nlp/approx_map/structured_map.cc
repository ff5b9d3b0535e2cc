/*
 * Loads maps keyed by sequences of 1 to max_key_len_ ids and answers exact, longest-affix,
 * all-affix and extension look-ups. The stored direction and constraint pick the class; Load then
 * fills a value table, table set and mask for each stored key length, and InitImpl prepares
 * hashing from the seed. Look-ups hash the ids in Iter's order, probe the set for the length
 * reached and decode the code found. Plain maps probe each length on its own, affix maps stop at
 * the first miss, and bounded maps also hand each code on as the next probe's bound.
 */
#include "nlp/approx_map/structured_map.h"

#include <algorithm>
#include <utility>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "nlp/approx_map/padding.h"

ABSL_FLAG(std::string, increase_false_pos_rate, "",
          "Comma-separated numbers of fingerprint bits that every loaded structured map drops "
          "from its tables, one per key length.");

namespace nlp {

namespace {

constexpr uint64_t kAllOnes = ~uint64_t{0};

bool InRange(int n, int low, int high) { return n >= low && n <= high; }

}  // namespace

// The per-length vectors are indexed by key length minus one and get their full size here. A
// length that the stream does not mention keeps an empty table set.
StructuredMap::StructuredMap(const StructuredParams& params)
    : params_(params),
      max_key_len_(params.max_key_len()),
      value_tables_(params.max_key_len(), nullptr),
      table_masks_(params.max_key_len(), 0),
      table_sets_(params.max_key_len()) {}

StructuredMap::~StructuredMap() = default;

std::unique_ptr<StructuredMap> StructuredMap::SelectStructuredMapFromParam(
    const StructuredParams& params) {
  // The direction is settled before the switch, so a map that is not forward is known to be
  // reverse in each case below.
  const bool forward = params.direction() == StructuredParams::Forward;
  if (!forward && params.direction() != StructuredParams::Reverse) {
    LOG(WARNING) << "Unrecognized direction.";
    return nullptr;
  }
  switch (params.constraint()) {
    case StructuredParams::NoConstraint:
      if (forward) return std::make_unique<ForwardMap>(params);
      return std::make_unique<ReverseMap>(params);
    case StructuredParams::Affix:
      if (forward) return std::make_unique<PrefixMap>(params);
      return std::make_unique<SuffixMap>(params);
    case StructuredParams::Bounded:
      if (forward) return std::make_unique<BoundedPrefixMap>(params);
      return std::make_unique<BoundedSuffixMap>(params);
    default:
      LOG(WARNING) << "Unrecognized constraint type.";
      return nullptr;
  }
}

std::unique_ptr<StructuredMap> StructuredMap::GetStructuredMap(approx_map::InputReader* reader,
                                                               int padding_factor, int constraint,
                                                               bool override_constraint) {
  CHECK(reader != nullptr) << "reader != nullptr";
  if (!IsApproxContainerFile(reader, padding_factor)) {
    LOG(WARNING) << "This is not an ApproxContainer file.";
    return nullptr;
  }
  StructuredParams params;
  if (!LoadStructuredParams(reader, padding_factor, &params)) {
    LOG(WARNING) << "Failed to load the StructuredParams.";
    return nullptr;
  }
  if (!ValidateStructuredParams(params)) {
    LOG(WARNING) << "Invalid StructuredParams.";
    return nullptr;
  }
  // The override replaces the stored constraint after validation but before the class is chosen. A
  // constraint that the switch does not know gives no map, and one that does not suit the stored
  // tables fails later in InitImpl.
  if (override_constraint) params.set_constraint(constraint);
  std::unique_ptr<StructuredMap> map = SelectStructuredMapFromParam(params);
  if (map == nullptr) {
    LOG(WARNING) << "Failed to initialize StructuredMap.";
    return nullptr;
  }
  if (!map->Load(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load data into StructuredMap.";
    return nullptr;
  }
  return map;
}

bool StructuredMap::Load(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr) << "reader != nullptr";
  int32_t num_table_sets;
  if (!reader->Read(&num_table_sets, sizeof(num_table_sets))) {
    LOG(WARNING) << "Failed to read num_table_sets.";
    return false;
  }
  if (!reader->Read(&num_value_tables_, sizeof(num_value_tables_))) {
    LOG(WARNING) << "Failed to read num_values_tables.";
    return false;
  }
  // The two 4-byte counts are padded as a single 8-byte item: a factor of 8 adds nothing, a factor
  // of 16 adds 8 bytes.
  if (!approx_map::SkipFiller(reader, padding_factor, 8)) return false;
  // Stored counts come from the package: a bad one fails the load.
  if (!(num_value_tables_ <= max_key_len_)) {
    LOG(ERROR) << "Check failed: num_value_tables_ <= max_key_len_ (" << num_value_tables_
               << " vs. " << max_key_len_
               << ") We can have at most one value table per key length.";
    return false;
  }
  if (!(num_value_tables_ >= 1)) {
    LOG(ERROR) << "Check failed: num_value_tables_ >= 1 (" << num_value_tables_
               << " vs. 1) We must have at least one value table.";
    return false;
  }
  // Either all key lengths share one value table or each set brings its own. With 3 sets, counts
  // of 1 and 3 pass and 2 fails.
  if (num_value_tables_ != 1 && num_value_tables_ != num_table_sets) {
    LOG(WARNING) << "Wrong number of ValueTables: " << num_value_tables_;
    return false;
  }
  // With one table per set the set count is at most max_key_len_ too; with a
  // shared table, a count past it is caught as a repeated index below.
  int k = 0;
  for (int32_t set = 0; set < num_table_sets; ++set) {
    int32_t set_index;
    if (!reader->Read(&set_index, sizeof(set_index))) {
      LOG(WARNING) << "Failed to read set_index.";
      return false;
    }
    if (!approx_map::SkipFiller(reader, padding_factor, sizeof(set_index))) return false;
    // The range test must come first because the index is used on the vectors right after it. A
    // filled table set, or a value table of its own, shows that this length was already loaded.
    if (set_index < 0 || set_index >= max_key_len_ || !table_sets_[set_index].empty() ||
        (num_value_tables_ != 1 && value_tables_[set_index] != nullptr)) {
      LOG(WARNING) << "Bad or repeated set_index: " << set_index;
      return false;
    }
    if (num_value_tables_ == 1) {
      // The shared value table is stored once, inside the first set. All lengths get the same raw
      // pointer, while owned_value_tables_ holds the one owner.
      if (set == 0) {
        std::unique_ptr<ValueTable<unsigned long long>> table =
            ValueTable<unsigned long long>::LoadValueTable(reader, padding_factor);
        if (table != nullptr) {
          std::fill(value_tables_.begin(), value_tables_.end(), table.get());
          owned_value_tables_.push_back(std::move(table));
        }
        k = 1;
      }
    } else {
      std::unique_ptr<ValueTable<unsigned long long>> table =
          ValueTable<unsigned long long>::LoadValueTable(reader, padding_factor);
      // The raw pointer is taken before ownership moves away. A failed load leaves it null, which
      // the check after this branch reports.
      value_tables_[set_index] = table.get();
      if (table != nullptr) owned_value_tables_.push_back(std::move(table));
      ++k;
    }
    if (value_tables_[set_index] == nullptr) {
      LOG(WARNING) << "Failed to load ValueTable[" << set_index << "]";
      return false;
    }
    uint32_t mask = 0;
    table_sets_[set_index] = ApproxBuilderUtilLoader::LoadTables(reader, padding_factor, &mask);
    table_masks_[set_index] = mask;
    if (table_sets_[set_index].empty()) {
      LOG(WARNING) << "Failed to load ApproxTable set " << set_index;
      return false;
    }
    // Runs once both the value table and the tables of this length are in place, since it compares
    // the two.
    if (!CodesDecode(set_index)) return false;
  }
  // Catches a stream with no sets: with a count of 1 and no sets the loop does not run, k stays 0
  // and the load fails.
  if (k != num_value_tables_) {
    LOG(WARNING) << "Read wrong number of ValueTables";
    return false;
  }
  if (!reader->Read(&seed_, sizeof(seed_))) {
    LOG(WARNING) << "Failed to read seed.";
    return false;
  }
  if (!approx_map::SkipFiller(reader, padding_factor, sizeof(seed_))) return false;
  // Has to follow the seed and the table sets, because the implementations build their hash
  // function from seed_ and inspect the loaded tables.
  if (!InitImpl()) {
    LOG(WARNING) << "Failed to initialize implementation.";
    return false;
  }
  if (absl::GetFlag(FLAGS_increase_false_pos_rate).empty()) return true;
  return IncreaseErrorRate();
}

// Checks that the largest code each table of this length can answer has an entry in the value
// table. With 3 values, a largest code of 2 passes and 3 fails. A mismatched pair is thus refused
// at load time instead of surfacing in a look-up.
bool StructuredMap::CodesDecode(int set_index) const {
  const uint64_t codes = static_cast<uint64_t>(value_tables_[set_index]->num_values());
  const std::vector<std::unique_ptr<ApproxTable>>& set = table_sets_[set_index];
  for (size_t t = 0; t < set.size(); ++t) {
    const uint64_t largest = set[t]->LargestCode();
    if (largest >= codes) {
      LOG(WARNING) << "ApproxTable " << t << " of key length " << set_index + 1
                   << " answers code " << largest << ", past the " << codes
                   << " values of its ValueTable.";
      return false;
    }
  }
  return true;
}

// Probes one key length and decodes the result. The length is checked first because the per-length
// data covers 1 to max_key_len_, and a missed probe skips decoding.
bool StructuredMap::Query(const uint64_t& hash, int length, uint64_t* value) const {
  if (!InRange(length, 1, max_key_len_)) return false;
  uint64_t code;
  return ProbeCode(hash, length, &code) && DecodeCode(code, length, value);
}

bool StructuredMap::IncreaseErrorRate() {
  std::vector<int> bits;
  ParseToInts(absl::GetFlag(FLAGS_increase_false_pos_rate), &bits);
  // The flag needs exactly one entry per key length. For max_key_len_ 3, "1,2,3" applies 1 to
  // length 1 and 3 to length 3, and a list of two entries fails the load.
  if (static_cast<int>(bits.size()) != max_key_len_) {
    LOG(WARNING) << "Wrong num. of entries for increase_false_pos_rate " << bits.size()
                 << " v.s. " << max_key_len_;
    return false;
  }
  for (int length = 1; length <= max_key_len_; ++length) {
    LOG(INFO) << "Increasing false_pos_rate for key len " << length << " by "
              << bits[length - 1];
    // A length without a table set has nothing to change.
    for (std::unique_ptr<ApproxTable>& table : table_sets_[length - 1]) {
      // A failure partway leaves earlier tables already changed. Load then fails too, and
      // GetStructuredMap discards the map.
      if (!table->IncreaseFalsePositiveRate(bits[length - 1])) {
        LOG(WARNING) << "Couldn't increase error rate for len. " << length;
        return false;
      }
    }
  }
  return true;
}

// Plain maps.

template <typename Iter>
bool StructuredIteratorMap<Iter>::InitImpl() {
  hash_func_ = std::make_unique<IterHashFunc<Iter>>(seed_);
  return true;
}

template <typename Iter>
bool StructuredIteratorMap<Iter>::GetValue(const uint32_t* ids, int n, uint64_t* value) const {
  if (!InRange(n, 1, max_key_len_)) return false;
  return Query(hash_func_->Hash(ids, n), n, value);
}

// Hashes all affixes up front, then tries them from longest to shortest and stops at the first
// hit. With l = 3 and a hit at length 2 alone, k = 3 misses, k = 2 answers and *length is 2. When
// nothing hits, *length ends at 0.
template <typename Iter>
bool StructuredIteratorMap<Iter>::GetLongestAffix(const uint32_t* ids, int n, uint64_t* value,
                                                  int* length) const {
  // The bound protects the fixed array of hashes below. A query may still be longer than
  // max_key_len_; the affix length is then capped.
  if (!InRange(n, 1, kMaxQueryLength)) return false;
  const int l = std::min(max_key_len_, n);
  uint64_t hashes[kMaxQueryLength];
  hash_func_->Hash(ids, n, hashes, l);
  *length = l;
  for (int k = l; k >= 1; --k) {
    if (Query(hashes[k - 1], k, value)) {
      *length = k;
      return true;
    }
    *length = k - 1;
  }
  return false;
}

// Probes each length even after a miss, so *length is the longest hit and not a count. Hits at
// lengths 1 and 3 give 3, and values[1] then holds no answer. The caller provides room for
// min(max_key_len_, n) values.
template <typename Iter>
bool StructuredIteratorMap<Iter>::GetAllAffixes(const uint32_t* ids, int n, uint64_t* values,
                                                int* length) const {
  if (!InRange(n, 1, kMaxQueryLength)) return false;
  const int l = std::min(max_key_len_, n);
  uint64_t hashes[kMaxQueryLength];
  hash_func_->Hash(ids, n, hashes, l);
  *length = 0;
  for (int k = 1; k <= l; ++k) {
    if (Query(hashes[k - 1], k, &values[k - 1])) *length = k;
  }
  return *length > 0;
}

template <typename Iter>
bool StructuredIteratorMap<Iter>::GetExtension(const uint32_t* ids, int n, int start,
                                               uint64_t* value) const {
  // Lengths are independent in a plain map, so knowing that the first start ids matched saves no
  // work. The qualified name calls this class's own GetValue, not an override.
  return StructuredIteratorMap<Iter>::GetValue(ids, n, value);
}

template <typename Iter>
bool StructuredIteratorMap<Iter>::GetLongestExtension(const uint32_t* ids, int n, int start,
                                                      uint64_t* value, int* length) const {
  if (!InRange(n, 1, kMaxQueryLength)) return false;
  const int l = std::min(max_key_len_, n);
  *length = l;
  // No affix longer than start exists, so hashing is skipped; *length already holds l.
  if (l <= start) return false;
  uint64_t hashes[kMaxQueryLength];
  hash_func_->Hash(ids, n, hashes, l);
  // Stops above start, so a match of start ids or fewer does not count. With start = 2 and l = 4,
  // lengths 4 and 3 are tried, and two misses leave *length at 2.
  for (int k = l; k > start; --k) {
    if (Query(hashes[k - 1], k, value)) {
      *length = k;
      return true;
    }
    *length = k - 1;
  }
  return false;
}

// Affix maps.

template <typename Iter>
bool AffixMap<Iter>::InitImpl() {
  // The base class creates the hash function that the incremental look-ups below depend on.
  if (!StructuredIteratorMap<Iter>::InitImpl()) return false;
  for (const auto& set : this->table_sets_) {
    for (const auto& table : set) {
      // The cast is a type check and its result is not kept. The look-ups take a miss at a short
      // length as proof that no longer key is stored, so each table of each set must be of the
      // one-sided kind.
      if (dynamic_cast<const OneSidedTable*>(table.get()) == nullptr) {
        LOG(WARNING) << "Failed to cast table to OneSidedTable.";
        return false;
      }
    }
  }
  return true;
}

// Requires a hit at each length from 1 to n, extending one hash id by id instead of hashing each
// affix anew. After step i, h covers i + 1 ids. The code is overwritten at each length, and the
// one for the full key is decoded.
template <typename Iter>
bool AffixMap<Iter>::GetValue(const uint32_t* ids, int n, uint64_t* value) const {
  if (!InRange(n, 1, this->max_key_len_)) return false;
  uint64_t code = kAllOnes;
  uint64_t h = 0;
  for (int i = 0; i < n; ++i) {
    h = this->hash_func_->IncrHash(Iter::At(ids, n, i), i, h);
    if (!this->ProbeCode(h, i + 1, &code)) return false;
  }
  return this->DecodeCode(code, n, value);
}

// Grows the affix until the first miss and remembers the last code that hit. With hits at lengths
// 1 and 2 and a miss at 3, the answer is length 2, and length 4 is not tried, unlike in a plain
// map. One decode at the end is enough.
template <typename Iter>
bool AffixMap<Iter>::GetLongestAffix(const uint32_t* ids, int n, uint64_t* value,
                                     int* length) const {
  if (!InRange(n, 1, StructuredMap::kMaxQueryLength)) return false;
  const int l = std::min(this->max_key_len_, n);
  *length = 0;
  uint64_t last = kAllOnes;
  uint64_t h = 0;
  for (int i = 0; i < l; ++i) {
    h = this->hash_func_->IncrHash(Iter::At(ids, n, i), i, h);
    uint64_t code;
    if (!this->ProbeCode(h, i + 1, &code)) break;
    last = code;
    *length = i + 1;
  }
  return *length > 0 && this->DecodeCode(last, *length, value);
}

template <typename Iter>
bool AffixMap<Iter>::GetAllAffixes(const uint32_t* ids, int n, uint64_t* values,
                                   int* length) const {
  if (!InRange(n, 1, StructuredMap::kMaxQueryLength)) return false;
  const int l = std::min(this->max_key_len_, n);
  *length = 0;
  uint64_t h = 0;
  for (int i = 0; i < l; ++i) {
    h = this->hash_func_->IncrHash(Iter::At(ids, n, i), i, h);
    // Query both probes and decodes, and either failing ends the walk. The first *length values
    // are therefore filled without gaps.
    if (!this->Query(h, i + 1, &values[i])) break;
    *length = i + 1;
  }
  return *length > 0;
}

template <typename Iter>
bool AffixMap<Iter>::GetExtension(const uint32_t* ids, int n, int start, uint64_t* value) const {
  if (!InRange(n, 1, this->max_key_len_)) return false;
  uint64_t code = kAllOnes;
  uint64_t h = 0;
  for (int i = 0; i < n; ++i) {
    h = this->hash_func_->IncrHash(Iter::At(ids, n, i), i, h);
    // The hash has to pass through the first start ids, since it is built up from the beginning,
    // but their lengths are not probed again. With start = 2 and n = 4, lengths 3 and 4 are
    // probed.
    if (i >= start && !this->ProbeCode(h, i + 1, &code)) return false;
  }
  return this->DecodeCode(code, n, value);
}

// Skips probing for the first start ids but counts them in *length, so the result is a total
// length and not the number of added ids.
template <typename Iter>
bool AffixMap<Iter>::GetLongestExtension(const uint32_t* ids, int n, int start, uint64_t* value,
                                         int* length) const {
  if (!InRange(n, 1, StructuredMap::kMaxQueryLength)) return false;
  const int l = std::min(this->max_key_len_, n);
  *length = 0;
  uint64_t last = kAllOnes;
  uint64_t h = 0;
  for (int i = 0; i < l; ++i) {
    h = this->hash_func_->IncrHash(Iter::At(ids, n, i), i, h);
    if (i >= start) {
      uint64_t code;
      if (!this->ProbeCode(h, i + 1, &code)) break;
      last = code;
    }
    *length = i + 1;
  }
  // A length above start proves that at least one probe hit and set last. With start = 2 and a
  // miss at length 3, *length is 2 and the answer is false.
  return *length > start && this->DecodeCode(last, *length, value);
}

// Bounded maps.

template <typename Iter>
bool BoundedMap<Iter>::InitImpl() {
  if (!StructuredIteratorMap<Iter>::InitImpl()) return false;
  bounded_table_sets_.assign(this->max_key_len_, {});
  for (int l = 0; l < this->max_key_len_; ++l) {
    for (const auto& table : this->table_sets_[l]) {
      const BoundedTable* bounded = dynamic_cast<const BoundedTable*>(table.get());
      if (bounded == nullptr) {
        LOG(WARNING) << "Failed cast to BoundedTable.";
        return false;
      }
      bounded_table_sets_[l].push_back(bounded);
    }
  }
  return true;
}

template <typename Iter>
bool BoundedMap<Iter>::BoundedProbe(uint64_t hash, int length, uint64_t bound,
                                    uint64_t* code) const {
  const std::vector<const BoundedTable*>& set = bounded_table_sets_[length - 1];
  // A length with no stored set counts as a miss; indexing the empty vector below would be
  // undefined.
  if (set.empty()) return false;
  *code = kAllOnes;
  return set[hash & this->table_masks_[length - 1]]->BoundedQuery(hash, bound, code);
}

// Walks the lengths from 1 to n like an affix map, but each probe also gets the code found one
// length earlier as its bound. The first length has no predecessor and uses kFirstBound. A miss at
// a shorter length ends the look-up, since the next probe would lack its bound.
template <typename Iter>
bool BoundedMap<Iter>::GetValue(const uint32_t* ids, int n, uint64_t* value) const {
  if (!InRange(n, 1, this->max_key_len_)) return false;
  uint64_t bound = kFirstBound;
  uint64_t code = kAllOnes;
  uint64_t h = 0;
  for (int i = 0; i < n; ++i) {
    h = this->hash_func_->IncrHash(Iter::At(ids, n, i), i, h);
    if (!BoundedProbe(h, i + 1, bound, &code)) return false;
    bound = code;
  }
  return this->DecodeCode(code, n, value);
}

template <typename Iter>
bool BoundedMap<Iter>::GetLongestAffix(const uint32_t* ids, int n, uint64_t* value,
                                       int* length) const {
  // With start 0 the test i >= start - 1 holds from the first id on, so each length is probed in
  // turn and a single hit is enough to answer.
  return GetLongestExtensions(ids, n, 0, value, length);
}

template <typename Iter>
bool BoundedMap<Iter>::GetAllAffixes(const uint32_t* ids, int n, uint64_t* values,
                                     int* length) const {
  if (!InRange(n, 1, StructuredMap::kMaxQueryLength)) return false;
  const int l = std::min(this->max_key_len_, n);
  *length = 0;
  uint64_t bound = kFirstBound;
  uint64_t h = 0;
  for (int i = 0; i < l; ++i) {
    h = this->hash_func_->IncrHash(Iter::At(ids, n, i), i, h);
    uint64_t code;
    if (!BoundedProbe(h, i + 1, bound, &code)) break;
    // Decodes at once to fill values[i]. The bound and *length advance after both steps succeed,
    // so a code that does not decode ends the walk without being counted.
    if (!this->DecodeCode(code, i + 1, &values[i])) break;
    bound = code;
    *length = i + 1;
  }
  return *length > 0;
}

template <typename Iter>
bool BoundedMap<Iter>::GetExtension(const uint32_t* ids, int n, int start,
                                    uint64_t* value) const {
  if (!InRange(n, 1, this->max_key_len_)) return false;
  uint64_t bound = kFirstBound;
  uint64_t code = kAllOnes;
  uint64_t h = 0;
  for (int i = 0; i < n; ++i) {
    h = this->hash_func_->IncrHash(Iter::At(ids, n, i), i, h);
    // Probing begins at length start, one earlier than in an affix map, because the code found
    // there is the bound for the next length. With start = 2 and n = 4, lengths 2, 3 and 4 are
    // probed, and length 2 gets kFirstBound as its bound.
    if (i >= start - 1) {
      if (!BoundedProbe(h, i + 1, bound, &code)) return false;
      bound = code;
    }
  }
  return this->DecodeCode(code, n, value);
}

// Serves both the longest affix and the longest extension. Ids before the first probe feed the
// hash and count in *length, and from there each hit supplies the next bound.
template <typename Iter>
bool BoundedMap<Iter>::GetLongestExtensions(const uint32_t* ids, int n, int start,
                                            uint64_t* value, int* length) const {
  if (!InRange(n, 1, StructuredMap::kMaxQueryLength)) return false;
  const int l = std::min(this->max_key_len_, n);
  *length = 0;
  uint64_t bound = kFirstBound;
  uint64_t last = kAllOnes;
  uint64_t h = 0;
  for (int i = 0; i < l; ++i) {
    h = this->hash_func_->IncrHash(Iter::At(ids, n, i), i, h);
    if (i >= start - 1) {
      uint64_t code;
      if (!BoundedProbe(h, i + 1, bound, &code)) break;
      bound = last = code;
    }
    *length = i + 1;
  }
  // A hit at length start alone yields the bound but is no extension: with start = 2 and a miss at
  // length 3, the answer is false.
  return *length > start && this->DecodeCode(last, *length, value);
}

// The member templates are defined in this source file, so other sources link against these
// instantiations. A further id type or iterator would need its own lines here.
template class StructuredIteratorMap<ForwardIter<unsigned int>>;
template class StructuredIteratorMap<ReverseIter<unsigned int>>;
template class AffixMap<ForwardIter<unsigned int>>;
template class AffixMap<ReverseIter<unsigned int>>;
template class BoundedMap<ForwardIter<unsigned int>>;
template class BoundedMap<ReverseIter<unsigned int>>;

}  // namespace nlp
