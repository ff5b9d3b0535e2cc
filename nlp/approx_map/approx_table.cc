/*
 * Rebuilds tables that map 64-bit keys to codes from a binary stream, and answers lookups on them.
 * A table set is read as a count followed by indexed records; each record's type picks the class,
 * whose own Load then reads the rest in stored order. The Load functions share the steps for
 * header, cell array and hash functions, and those with hash functions check that the hash ranges
 * fit the array before a query uses them as addresses. A failure at any depth logs, usually once
 * per level, and discards the table or the whole set.
 */
#include "nlp/approx_map/approx_table.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "nlp/approx_map/padding.h"

namespace nlp {
namespace {

// The sum of the header fields: three 4-byte rates and two 8-byte numbers, the key count and the
// largest code.
constexpr uint64_t kTableHeaderBytes = 28;
constexpr uint64_t kUniversalHashBytes = 24;
// The smallest table record with its index: index, type and subtype, header.
constexpr uint64_t kMinTableRecordBytes = 4 + 8 + kTableHeaderBytes;

// These values are stored in the stream, so changing one would make existing records load as
// another type or fail.
constexpr int kTableTypeBloomierFilter = 0;
constexpr int kTableTypeUnaryBloomFilter = 2;
constexpr int kTableTypeTestTable = 4;

}  // namespace

// ---- ApproxTable --------------------------------------------------------

bool ApproxTable::LoadHeader(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  // The five fields lie back to back in this order, with no filler between them. A failure partway
  // leaves the earlier ones overwritten.
  if (!reader->Read(&false_positive_rate_, sizeof(false_positive_rate_))) {
    LOG(WARNING) << "Failed to read false_positive_rate.";
    return false;
  }
  if (!reader->Read(&false_negative_rate_, sizeof(false_negative_rate_))) {
    LOG(WARNING) << "Failed to read false_negative_rate.";
    return false;
  }
  if (!reader->Read(&misassignment_rate_, sizeof(misassignment_rate_))) {
    LOG(WARNING) << "Failed to read misassignment_rate.";
    return false;
  }
  if (!reader->Read(&num_keys_, sizeof(num_keys_))) {
    LOG(WARNING) << "Failed to read num_keys.";
    return false;
  }
  if (!reader->Read(&max_code_, sizeof(max_code_))) {
    LOG(WARNING) << "Failed to read max_code.";
    return false;
  }
  // One filler covers the whole header: with a padding factor of 8, 28 bytes are rounded up to 32
  // and 4 are skipped.
  return approx_map::SkipFiller(reader, padding_factor, kTableHeaderBytes);
}

bool ApproxTable::LoadApproxArray(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  array_ = ApproxArray::LoadApproxArray(reader, padding_factor);
  if (array_ == nullptr) {
    LOG(WARNING) << "Failed to load ApproxArray..";
    return false;
  }
  return true;
}

bool ApproxTable::LoadHashFuncs(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  int32_t num_hash_functions;
  if (!reader->Read(&num_hash_functions, sizeof(num_hash_functions))) {
    LOG(WARNING) << "Failed to read num_hash_functions.";
    return false;
  }
  // Must come before the count is checked, so that the available bytes are counted from the first
  // record on. With 72 bytes left, at most 72 / 24 = 3 functions are accepted.
  if (!approx_map::SkipFiller(reader, padding_factor, sizeof(num_hash_functions))) {
    return false;
  }
  // Every record takes at least 24 bytes: a count the stream cannot hold is
  // refused before anything is allocated for it.
  if (num_hash_functions < 0 || static_cast<uint64_t>(num_hash_functions) >
                                    reader->GetNumAvailableBytes() / kUniversalHashBytes) {
    LOG(WARNING) << "Invalid num_hash_functions: " << num_hash_functions;
    return false;
  }
  hashes.resize(num_hash_functions);
  // A failure midway leaves the later entries unloaded, so a table whose Load fails must not be
  // queried. LoadApproxTable drops it.
  for (int32_t i = 0; i < num_hash_functions; ++i) {
    if (!hashes[i].Load(reader, padding_factor)) {
      LOG(WARNING) << "Failed to initialzied hashes[" << i << "]";
      return false;
    }
  }
  return true;
}

// Accepts ranges from 1 up to and including limit. Equality is allowed because a hash result lies
// below its range: for 100 cells, a range of 100 reaches cell 99 at most. The index j must be
// below hashes.size().
bool ApproxTable::HashRangeWithin(size_t j, uint64_t limit) const {
  const uint64_t p = hashes[j].p_;
  if (p == 0) {
    LOG(WARNING) << "Hash function " << j << " has a range of 0.";
    return false;
  }
  if (p > limit) {
    LOG(WARNING) << "Hash function " << j << " has a range of " << p
                 << ", past the ApproxArray's limit of " << limit << ".";
    return false;
  }
  return true;
}

std::unique_ptr<ApproxTable> ApproxTable::LoadApproxTable(approx_map::InputReader* reader,
                                                          int padding_factor) {
  CHECK(reader != nullptr);
  int32_t table_type;
  if (!reader->Read(&table_type, sizeof(table_type))) {
    LOG(WARNING) << "Failed to read table_type.";
    return nullptr;
  }
  // Stored for every type but used only to choose among Bloomier filters. It has to be read
  // regardless, or the following fields would be taken from the wrong place.
  int32_t subtype;
  if (!reader->Read(&subtype, sizeof(subtype))) {
    LOG(WARNING) << "Failed to read subtype.";
    return nullptr;
  }
  if (!approx_map::SkipFiller(reader, padding_factor, sizeof(table_type) + sizeof(subtype))) {
    return nullptr;
  }
  std::unique_ptr<ApproxTable> table;
  switch (table_type) {
    case kTableTypeTestTable:
      table = std::make_unique<TestTable>();
      break;
    case kTableTypeUnaryBloomFilter:
      table = std::make_unique<UnaryBloomFilter>();
      break;
    case kTableTypeBloomierFilter:
      table = BloomierFilter::GetBloomierFilter(subtype);
      if (table == nullptr) {
        LOG(WARNING) << "Failed to initialize ApproxTable.";
        return nullptr;
      }
      break;
    default:
      LOG(WARNING) << "Unknown ApproxTable implementation: " << table_type;
      return nullptr;
  }
  // The object is still empty here. If loading fails, the unique_ptr frees whatever was read, and
  // the caller sees only null.
  if (!table->Load(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load data into ApproxTable.";
    return nullptr;
  }
  return table;
}

// ---- One-sided and bounded tables ----------------------------------------

OneSidedTable::OneSidedTable() { CHECK(false_negative_rate_ == 0); }

// When Query finds a code above bound, the result is false although *code already holds that code,
// so callers must not use *code after a false answer.
bool BoundedTable::BoundedQuery(const uint64_t& key, const uint64_t& bound, uint64_t* code) const {
  return Query(key, code) && *code <= bound;
}

// ---- Bloomier filters ------------------------------------------------------

std::unique_ptr<BloomierFilter> BloomierFilter::GetBloomierFilter(int subtype) {
  // All four variants come back as the base type, and their different layouts and checks come into
  // play when LoadApproxTable calls Load.
  switch (subtype) {
    case 1:
      return std::make_unique<BloomierFilter>();
    case 2:
      return std::make_unique<FastBloomierFilter>();
    case 3:
      return std::make_unique<FastOneHashBloomierFilter>();
    case 4:
      return std::make_unique<FastOneHashUseHighBitsBloomierFilter>();
  }
  LOG(WARNING) << "Unrecognized Subtype of BloomierFilter.";
  return nullptr;
}

// Looks at three cells, one for each of the first three hash functions, and leaves it to Combine
// to turn them and the fingerprint into a code or a miss. The load check makes sure that three
// functions exist and that their ranges fit the array.
bool BloomierFilter::Query(const uint64_t& key, uint64_t* code) const {
  return Combine(fingerprint_hash_(key), array_->Get(hashes[0](key)), array_->Get(hashes[1](key)),
                 array_->Get(hashes[2](key)), code);
}

bool BloomierFilter::IncreaseFalsePositiveRate(int bits) {
  if (false_positive_rate_ < bits) {
    LOG(WARNING) << "Can't have a negative false positive rate.";
    return false;
  }
  // The stored rate is not lowered by a call, so the comparison above could not account for bits
  // already given up. A successful call with 0 bits uses up the one chance too.
  if (false_positive_rate_increased_) {
    LOG(WARNING) << "Can't call IncreaseFalsePositiveRate "
                 << " more than once.";
    return false;
  }
  if (bits < 0) {
    LOG(WARNING) << "Can't increase the false positive rate by " << bits << " bits.";
    return false;
  }
  // Shifting a 64-bit value by 64 or more is undefined in C++, so that case is set to 0 directly.
  // Otherwise the mask loses bits: 0xFF with 3 bits becomes 0x1F.
  fingerprint_mask_ = bits >= 64 ? 0 : fingerprint_mask_ >> bits;
  LOG(INFO) << "reduced fingerprint_mask_ = " << fingerprint_mask_;
  false_positive_rate_increased_ = true;
  return true;
}

bool BloomierFilter::Load(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  if (!LoadHeader(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load header.";
    return false;
  }
  if (!LoadApproxArray(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load ApproxArray.";
    return false;
  }
  if (!LoadHashFuncs(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load hash functions.";
    return false;
  }
  if (!fingerprint_hash_.Load(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load fingerprint parameters.";
    return false;
  }
  if (!reader->Read(&fingerprint_mask_, sizeof(fingerprint_mask_))) {
    LOG(WARNING) << "Failed to read fingerprint_mask";
    return false;
  }
  if (!approx_map::SkipFiller(reader, padding_factor, sizeof(fingerprint_mask_))) return false;
  // Comes last because it needs both the array and the hash functions. The one-hash filters define
  // their own version with other limits.
  return HashesFitArray();
}

bool BloomierFilter::HashesFitArray() const {
  // Ensures that the loop below and Query can index entries 0 to 2. Further functions are allowed
  // and are not examined.
  if (hashes.size() < 3) {
    LOG(WARNING) << "BloomierFilter needs 3 hash functions, has " << hashes.size() << ".";
    return false;
  }
  for (size_t j = 0; j < 3; ++j) {
    if (!HashRangeWithin(j, array_->addresses())) return false;
  }
  if (fingerprint_hash_.p_ == 0) {
    LOG(WARNING) << "The fingerprint hash has a range of 0.";
    return false;
  }
  return true;
}

bool FastBloomierFilter::Load(approx_map::InputReader* reader, int padding_factor) {
  if (!BloomierFilter::Load(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load BloomierFilter.";
    return false;
  }
  // A second, non-owning pointer to the array that array_ owns. It must be set again whenever
  // array_ is replaced.
  fast_array_ = array_.get();
  if (fast_array_ == nullptr) {
    LOG(WARNING) << "Failed to cast to FastApproxVarWidthArray.";
    return false;
  }
  return true;
}

bool FastOneHashBloomierFilter::Query(const uint64_t& key, uint64_t* code) const {
  return QueryWithFingerprint(key, fingerprint_hash_(key), code);
}

bool FastOneHashBloomierFilter::OneHashFitsArray() const {
  if (hashes.empty()) {
    LOG(WARNING) << "BloomierFilter needs 1 hash function, has none.";
    return false;
  }
  // The first cell lies below p_, the other two up to 65,535 cells after it.
  const uint64_t addresses = array_->addresses();
  // Leaves at least one valid start cell and keeps the unsigned subtraction below from wrapping.
  if (addresses <= kCellSpread) {
    LOG(WARNING) << "ApproxArray of " << addresses << " cells is too small for a one-hash "
                 << "BloomierFilter.";
    return false;
  }
  // With a spread of 65,535 and 70,000 cells, the range may be at most 4,465. The first cell is
  // then 4,464 at most, and the farthest is 4,464 + 65,535 = 69,999, the last one in the array.
  return HashRangeWithin(0, addresses - kCellSpread);
}

bool FastOneHashBloomierFilter::HashesFitArray() const {
  if (!OneHashFitsArray()) return false;
  if (fingerprint_hash_.p_ == 0) {
    LOG(WARNING) << "The fingerprint hash has a range of 0.";
    return false;
  }
  return true;
}

// Checks the cell addresses only; the range of the fingerprint hash does not decide whether this
// variant loads.
bool FastOneHashUseHighBitsBloomierFilter::HashesFitArray() const { return OneHashFitsArray(); }

bool FastOneHashUseHighBitsBloomierFilter::Load(approx_map::InputReader* reader,
                                                int padding_factor) {
  // The extra field is stored behind everything the base classes read, so their Load has to finish
  // first.
  if (!FastBloomierFilter::Load(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load base class data.";
    return false;
  }
  if (!reader->Read(&max_table_index_bits_, sizeof(max_table_index_bits_))) {
    LOG(WARNING) << "Failed to read max_table_index_bits_ from file.";
    return false;
  }
  return approx_map::SkipFiller(reader, padding_factor, sizeof(max_table_index_bits_));
}

// ---- Test table ----------------------------------------------------------

bool TestTable::Query(const uint64_t& key, uint64_t* code) const {
  // An exact lookup, unlike the filters: an unknown key is always a miss, and *code is then left
  // untouched.
  const auto it = table_.find(key);
  if (it == table_.end()) return false;
  *code = it->second;
  return true;
}

bool TestTable::Load(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  // Without this, a second Load on the same object would mix its entries with the earlier ones.
  table_.clear();
  largest_code_ = 0;
  if (!LoadHeader(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load header.";
    return false;
  }
  // Entries are added one at a time and no space is reserved from the stored count, so a count
  // beyond the end of the stream ends in a failed read and not in a huge allocation.
  for (uint64_t i = 0; i < num_keys_; ++i) {
    uint64_t key;
    if (!reader->Read(&key, sizeof(key))) {
      LOG(WARNING) << "Failed to read key.";
      return false;
    }
    uint64_t code;
    if (!reader->Read(&code, sizeof(code))) {
      LOG(WARNING) << "Failed to read code.";
      return false;
    }
    // For a repeated key the last code wins, while largest_code_ still covers the replaced one:
    // key 5 with code 9 and then 2 yields 2, with a largest code of 9.
    table_[key] = code;
    largest_code_ = std::max(largest_code_, code);
  }
  // The pairs of 16 bytes each are padded as one block: 3 keys take 48 bytes, so a padding factor
  // of 32 leaves 16 to skip.
  return approx_map::SkipFiller(reader, padding_factor, 16 * num_keys_);
}

// ---- Unary Bloom filter --------------------------------------------------

int64_t UnaryBloomFilter::CountHits(uint64_t key, uint64_t limit) const {
  // Counts the unbroken run of set bits from the first hash function on. Bits set after the first
  // clear one do not count, so the order of hashes matters.
  const uint64_t n = std::min<uint64_t>(limit, hashes.size());
  uint64_t count = 0;
  while (count < n && bit_array_->GetBit(hashes[count](key))) ++count;
  return static_cast<int64_t>(count);
}

uint64_t UnaryBloomFilter::CodeOfCount(int64_t count) const {
  // Avoids a division by zero; with no step between codes, every key that is found has code 0.
  if (misassignment_rate_ == 0) return 0;
  // Integer division drops an incomplete step: rates of 8 and 4 with 17 hits give (17 - 8) / 4 =
  // 2. Callers first make sure that count is not below the false positive rate, so the result is
  // not negative.
  return static_cast<uint64_t>((count - false_positive_rate_) / misassignment_rate_);
}

uint64_t UnaryBloomFilter::LargestCode() const {
  const int64_t most = static_cast<int64_t>(hashes.size());
  // The code reached when every bit is set: 20 functions with rates of 8 and 4 give 3. With fewer
  // functions than the false positive rate, Query can find no key, and the answer is 0.
  return most < false_positive_rate_ ? 0 : CodeOfCount(most);
}

bool UnaryBloomFilter::Query(const uint64_t& key, uint64_t* code) const {
  if (bit_array_ == nullptr) {
    LOG(WARNING) << "Bloom filter was not initialized.";
    return false;
  }
  const int64_t count = CountHits(key, hashes.size());
  // A run shorter than the false positive rate means that the key is absent, and *code keeps its
  // old value.
  if (count < false_positive_rate_) return false;
  *code = CodeOfCount(count);
  return true;
}

bool UnaryBloomFilter::BoundedQuery(const uint64_t& key, const uint64_t& bound,
                                    uint64_t* code) const {
  if (bit_array_ == nullptr) {
    LOG(WARNING) << "Bloom filter was not initialized.";
    return false;
  }
  // The limit is formed in 32-bit arithmetic, wrapping as stored files expect.
  const uint32_t units = static_cast<uint32_t>(std::min(bound, max_code_));
  // Capping the hits also caps the code, so no comparison with bound follows: rates of 8 and 4
  // with a bound of 2 give 16 hits at most, and (16 - 8) / 4 = 2. A key stored with code 5 is
  // therefore found with code 2, where BoundedTable's version would answer false.
  const int32_t limit = static_cast<int32_t>(static_cast<uint32_t>(false_positive_rate_) +
                                             static_cast<uint32_t>(misassignment_rate_) * units);
  // A limit of 0 or less tests no bits. With a false positive rate of 0 that still counts as
  // found, with code 0.
  const int64_t count = limit < 1 ? 0 : CountHits(key, static_cast<uint64_t>(limit));
  if (count < false_positive_rate_) return false;
  *code = CodeOfCount(count);
  return true;
}

bool UnaryBloomFilter::Load(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  if (!LoadHeader(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load header.";
    return false;
  }
  // Codes are counts of set bits beyond the false-positive rate in steps of
  // the misassignment rate; negative rates give codes above any bound.
  if (false_positive_rate_ < 0 || misassignment_rate_ < 0) {
    LOG(WARNING) << "UnaryBloomFilter has negative rates: false positive " << false_positive_rate_
                 << ", misassignment " << misassignment_rate_ << ".";
    return false;
  }
  if (!LoadApproxArray(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load ApproxArray.";
    return false;
  }
  if (!LoadHashFuncs(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load hash functions.";
    return false;
  }
  // Non-owning, and also the sign that the filter is ready: both queries refuse to run while it is
  // null. The failures below reset it for that reason.
  bit_array_ = array_.get();
  if (bit_array_ == nullptr) {
    LOG(WARNING) << "ApproxArray was not initialized.";
    return false;
  }
  // A key with code max_code_ sets this many bits.
  const __int128 needed = static_cast<__int128>(false_positive_rate_) +
                          static_cast<__int128>(misassignment_rate_) * max_code_;
  // With rates of 8 and 4 and a largest code of 3, 8 + 4 * 3 = 20 functions are needed. The sum is
  // formed in 128 bits because a 32-bit rate times a 64-bit code can exceed 64 bits.
  if (static_cast<__int128>(hashes.size()) < needed) {
    LOG(WARNING) << "UnaryBloomFilter has " << hashes.size()
                 << " hash functions, too few for codes up to " << max_code_ << ".";
    bit_array_ = nullptr;
    return false;
  }
  // Bits are read from the words, which hold at least addresses() bits.
  for (size_t j = 0; j < hashes.size(); ++j) {
    if (!HashRangeWithin(j, bit_array_->addresses())) {
      bit_array_ = nullptr;
      return false;
    }
  }
  return true;
}

// ---- Table sets --------------------------------------------------------------

std::vector<std::unique_ptr<ApproxTable>> ApproxBuilderUtilLoader::LoadTables(
    approx_map::InputReader* reader, int padding_factor, uint32_t* mask) {
  CHECK(reader != nullptr);
  uint32_t num_tables;
  if (!reader->Read(&num_tables, sizeof(num_tables))) {
    LOG(WARNING) << "Could not read num_tables.";
    return {};
  }
  if (!approx_map::SkipFiller(reader, padding_factor, sizeof(num_tables))) return {};
  if (num_tables == 0) {
    LOG(WARNING) << "No ApproxTables in ApproxMap.";
    return {};
  }
  // A count the stream cannot hold is refused before anything is allocated.
  if (num_tables > reader->GetNumAvailableBytes() / kMinTableRecordBytes) {
    LOG(WARNING) << "Too many ApproxTables for the bytes left: " << num_tables;
    return {};
  }
  *mask = num_tables - 1;
  // Each record takes at least 4 + 8 + 28 = 40 bytes, so 100 bytes left allow 2 tables at most.
  // *mask is already set here and stays set if a record fails, so callers must judge success by
  // whether the returned vector is empty.
  std::vector<std::unique_ptr<ApproxTable>> tables(num_tables);
  for (uint32_t n = 0; n < num_tables; ++n) {
    uint32_t index;
    if (!reader->Read(&index, sizeof(index))) {
      LOG(WARNING) << "Failed to read ApproxTable index.";
      return {};
    }
    if (!approx_map::SkipFiller(reader, padding_factor, sizeof(index))) {
      LOG(WARNING) << "Failed to skip padding after ApproxTable index.";
      return {};
    }
    // Records may come in any order, but each slot can be filled only once. As there are as many
    // records as slots, no slot is left null when the loop ends.
    if (index >= num_tables || tables[index] != nullptr) {
      LOG(WARNING) << "Error with ApproxTable index.";
      return {};
    }
    tables[index] = ApproxTable::LoadApproxTable(reader, padding_factor);
    // One bad table discards the whole set, including those already loaded.
    if (tables[index] == nullptr) {
      LOG(WARNING) << "Failed to initialize ApproxTable " << index;
      return {};
    }
  }
  return tables;
}

}  // namespace nlp
