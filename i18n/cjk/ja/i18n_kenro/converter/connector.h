// The cost of placing a word with left POS id `lid` right after a word with
// right POS id `rid`, from the data set's connection matrix: a square
// matrix stored sparsely row by row, with a small direct-mapped cache.
//
//   std::unique_ptr<Connector> connector =
//       Connector::Create(data_set.connection_data.data(),
//                         data_set.connection_data.size(), 1024);
//   if (connector == nullptr) return false;  // broken connection data
//   int cost = connector->GetTransitionCost(rid, lid);
//
// Layout (little-endian): magic 0xCDAB, resolution, row count, column
// count, one default cost per row (padded to an even count), then per row
// the sizes of its compact bits and values, one chunk bit per group of 8
// columns, 8 compact bits per marked group, and the stored values (one
// byte each, 255 meaning 30000, unless the resolution is 1, then two).
// A cost is resolution × stored value, or the row's default unscaled.
// The data is read in place and must outlive the connector.
#ifndef I18N_CJK_JA_I18N_KENRO_CONVERTER_CONNECTOR_H_
#define I18N_CJK_JA_I18N_KENRO_CONVERTER_CONNECTOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "i18n/cjk/ja/i18n_kenro/storage/louds/simple_succinct_bit_vector_index.h"

namespace i18n_kenro {

inline constexpr uint16_t kConnectorMagicNumber = 0xCDAB;

class Connector {
 public:
  // The connector over `size` bytes at `data`, or null after one error line
  // when the magic is wrong, the matrix is not square, a row's sizes are
  // not multiples of 4, a row runs past the data or marks more columns
  // than it stores values for. `cache_size` is a power of two.
  static std::unique_ptr<Connector> Create(const char* data, size_t size, int cache_size);

  Connector(const Connector&) = delete;
  Connector& operator=(const Connector&) = delete;
  ~Connector();

  // Both ids must be below matrix_size(). Through the cache, under its
  // mutex, so that threads share it.
  int GetTransitionCost(uint16_t rid, uint16_t lid) const;
  // The same cost without the cache or a lock.
  int LookupCost(uint16_t rid, uint16_t lid) const;

  int GetResolution() const { return resolution_; }
  // Rows and columns: every POS id used with the connector lies below it.
  int matrix_size() const { return static_cast<int>(rows_.size()); }

  void ClearCache();

  class Row {
   public:
    Row() = default;
    // False when the bits are not whole 32-bit words.
    bool Init(const uint8_t* chunk_bits, int chunk_bits_size, const uint8_t* compact_bits,
              int compact_bits_size, const uint8_t* values, bool one_byte_values);
    // The stored value of `column`, if the row stores one.
    bool GetValue(uint16_t column, uint16_t* value) const;
    // How many columns the row marks as stored.
    int stored_count() const { return compact_bits_index_.CountOnes(); }

   private:
    // The rows' bit vectors are short: chunks of one 32-bit word.
    storage::louds::SimpleSuccinctBitVectorIndex chunk_bits_index_{4};
    storage::louds::SimpleSuccinctBitVectorIndex compact_bits_index_{4};
    const uint8_t* values_ = nullptr;
    bool one_byte_values_ = false;
  };

 private:
  explicit Connector(int cache_size);

  std::vector<Row> rows_;
  int resolution_ = 0;
  const uint8_t* default_costs_ = nullptr;
  const int cache_size_;
  mutable absl::Mutex mutex_;
  mutable std::vector<uint32_t> cache_key_ ABSL_GUARDED_BY(mutex_);
  mutable std::vector<int> cache_value_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_CONVERTER_CONNECTOR_H_
