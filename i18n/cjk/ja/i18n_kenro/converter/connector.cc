/*
 * Turns a connection matrix image into per-row lookup structures and answers cost queries from
 * them. Create walks the image once, front to back, and leaves each Row holding pointers into the
 * caller's bytes. LookupCost asks the row for a stored value and falls back to the row's default
 * cost. GetTransitionCost puts a direct-mapped cache in front of that, whose keys must be cleared
 * before the first query.
 */
#include "i18n/cjk/ja/i18n_kenro/converter/connector.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"

namespace i18n_kenro {
namespace {

// The matrix is little-endian, unlike the rest of the data set.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A one-byte value of 255 stands for this.
constexpr int kMaxOneByteCost = 30000;

}  // namespace

bool Connector::Row::Init(const uint8_t* chunk_bits, int chunk_bits_size,
                          const uint8_t* compact_bits, int compact_bits_size,
                          const uint8_t* values, bool one_byte_values) {
  values_ = values;
  one_byte_values_ = one_byte_values;
  // Rank only: no select tables.
  return chunk_bits_index_.Init(chunk_bits, chunk_bits_size, 0, 0) &&
         compact_bits_index_.Init(compact_bits, compact_bits_size, 0, 0);
}

// Finds the value in two rank steps. In a row that stores columns 0, 3 and 9, column 9 is in group
// 1; one marked group precedes it, so its bit is 8 * 1 + 1 = 9; two compact bits are set before
// that, so its value has index 2. On false, *value is left unwritten.
bool Connector::Row::GetValue(uint16_t column, uint16_t* value) const {
  const int group = column / 8;
  if (!chunk_bits_index_.Get(group)) return false;
  const int bit = 8 * chunk_bits_index_.Rank1(group) + column % 8;
  if (!compact_bits_index_.Get(bit)) return false;
  const int p = compact_bits_index_.Rank1(bit);
  if (one_byte_values_) {
    *value = values_[p] == 255 ? kMaxOneByteCost : values_[p];
  } else {
    *value = Le16(values_ + 2 * static_cast<size_t>(p));
  }
  return true;
}

Connector::Connector(int cache_size) : cache_size_(cache_size) {
  absl::MutexLock lock(&mutex_);
  cache_key_.resize(cache_size);
  cache_value_.resize(cache_size);
}

Connector::~Connector() = default;

std::unique_ptr<Connector> Connector::Create(const char* data, size_t size, int cache_size) {
  // The slot mask in GetTransitionCost needs a power of two.
  CHECK(cache_size > 0 && (cache_size & (cache_size - 1)) == 0)
      << "cache size " << cache_size << " is not a power of two";
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  if (size < 8) {
    LOG(ERROR) << "Connection data of " << size << " bytes has no 8-byte header";
    return nullptr;
  }
  if (Le16(bytes) != kConnectorMagicNumber) {
    LOG(ERROR) << "Connection data is broken: kConnectorMagicNumber == ptr[0] fails (0x"
               << std::hex << Le16(bytes) << ")";
    return nullptr;
  }
  const int resolution = Le16(bytes + 2);
  const int rsize = Le16(bytes + 4);
  const int lsize = Le16(bytes + 6);
  if (rsize != lsize) {
    LOG(ERROR) << "The connector matrix should be square. rsize == lsize fails (" << rsize
               << " rows, " << lsize << " columns)";
    return nullptr;
  }
  // Default costs, padded to an even count so that rows start on 4 bytes.
  size_t pos = 8 + 2 * static_cast<size_t>(rsize + rsize % 2);
  // Past this check pos never exceeds size, which keeps the unsigned size - pos in the loop from
  // wrapping.
  if (pos > size) {
    LOG(ERROR) << "Connection data of " << size << " bytes ends inside its default costs";
    return nullptr;
  }

  std::unique_ptr<Connector> connector(new Connector(cache_size));
  connector->resolution_ = resolution;
  connector->default_costs_ = bytes + 8;
  connector->rows_.resize(rsize);
  // One bit per group of 8 columns, in whole 32-bit words: 256 columns make 32 groups and 4 bytes,
  // 257 make 33 groups and 8 bytes.
  const int chunk_bits_size = 4 * (((lsize + 7) / 8 + 31) / 32);
  const bool one_byte_values = resolution != 1;
  for (int r = 0; r < rsize; ++r) {
    if (size - pos < 4) {
      LOG(ERROR) << "Connection data ends before row " << r << " of " << rsize;
      return nullptr;
    }
    const int compact_bits_size = Le16(bytes + pos);
    const int values_size = Le16(bytes + pos + 2);
    if (compact_bits_size % 4 != 0 || values_size % 4 != 0) {
      LOG(ERROR) << "Connection data is broken: compact_bits_size % 4 == 0 and values_size % 4 "
                    "== 0 fail in row "
                 << r << " (" << compact_bits_size << ", " << values_size << ")";
      return nullptr;
    }
    pos += 4;
    const size_t row_size =
        static_cast<size_t>(chunk_bits_size) + compact_bits_size + values_size;
    if (size - pos < row_size) {
      LOG(ERROR) << "Row " << r << " of the connection data runs past its " << size << " bytes";
      return nullptr;
    }
    const uint8_t* chunk_bits = bytes + pos;
    const uint8_t* compact_bits = chunk_bits + chunk_bits_size;
    const uint8_t* values = compact_bits + compact_bits_size;
    Row& row = connector->rows_[r];
    if (!row.Init(chunk_bits, chunk_bits_size, compact_bits, compact_bits_size, values,
                  one_byte_values)) {
      LOG(ERROR) << "Row " << r << " of the connection data has unusable bits";
      return nullptr;
    }
    // A value is read by its rank among the marked columns.
    const int stored_values = one_byte_values ? values_size : values_size / 2;
    // Padding can leave spare values: three two-byte values fill 6 bytes, stored as 8, which
    // counts as 4. So only more marks than values is an error.
    if (row.stored_count() > stored_values) {
      LOG(ERROR) << "Row " << r << " of the connection data marks " << row.stored_count()
                 << " columns but stores " << stored_values << " values";
      return nullptr;
    }
    pos += row_size;
  }
  // The constructor leaves the keys at zero, which is the key of pair (0, 0) and would give it a
  // cost of 0.
  connector->ClearCache();
  return connector;
}

int Connector::LookupCost(uint16_t rid, uint16_t lid) const {
  DCHECK_LT(rid, rows_.size());
  DCHECK_LT(lid, rows_.size());
  uint16_t value;
  if (rows_[rid].GetValue(lid, &value)) return resolution_ * value;
  return Le16(default_costs_ + 2 * static_cast<size_t>(rid));
}

int Connector::GetTransitionCost(uint16_t rid, uint16_t lid) const {
  const int slot = (3 * rid + lid) & (cache_size_ - 1);
  // The whole pair is the key, so pairs that share a slot are told apart; (1, 2) gives 0x00010002.
  const uint32_t key = static_cast<uint32_t>(lid) | static_cast<uint32_t>(rid) << 16;
  absl::MutexLock lock(&mutex_);
  if (cache_key_[slot] == key) return cache_value_[slot];
  // The mutex stays held through the lookup, so a key and its cost change together.
  const int cost = LookupCost(rid, lid);
  cache_key_[slot] = key;
  cache_value_[slot] = cost;
  return cost;
}

void Connector::ClearCache() {
  absl::MutexLock lock(&mutex_);
  // Every key becomes 0xFFFFFFFF, the pair (65535, 65535). A 16-bit row count allows ids up to
  // 65534 only, so no valid pair matches, and the old costs can stay.
  std::memset(cache_key_.data(), 0xFF, cache_key_.size() * sizeof(cache_key_[0]));
}

}  // namespace i18n_kenro
