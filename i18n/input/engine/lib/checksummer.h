// A running checksum over bytes with the CRC library's shared default
// polynomial of one degree (32 for user dictionaries, 64 for tables).
//
//   Checksummer sum(32);
//   sum.Extend(bytes, n);
//   uint64_t stored = sum.Value();
#ifndef I18N_INPUT_ENGINE_LIB_CHECKSUMMER_H_
#define I18N_INPUT_ENGINE_LIB_CHECKSUMMER_H_

#include <cstddef>
#include <cstdint>

#include "util/hash/crc.h"

namespace i18n_input::engine {

class Checksummer {
 public:
  explicit Checksummer(int degree) : crc_(CRC::Default(degree, 0)) { crc_->Empty(&lo_, &hi_); }
  void Extend(const void* bytes, int64_t n) {
    if (n > 0) crc_->Extend(&lo_, &hi_, bytes, static_cast<size_t>(n));
  }
  // The word callers store.
  uint64_t Value() const { return lo_; }
  uint64_t high() const { return hi_; }

 private:
  const CRC* crc_;
  uint64_t lo_ = 0;
  uint64_t hi_ = 0;
};

}  // namespace i18n_input::engine

#endif  // I18N_INPUT_ENGINE_LIB_CHECKSUMMER_H_
