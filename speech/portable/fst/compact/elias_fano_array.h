// EliasFanoArray: an immutable array of non-decreasing unsigned 64-bit
// integers in Elias-Fano form (util/coding/elias_fano), with access by index,
// lower-bound search and a stream section of its own. Compact transducers
// keep their state offsets and final states in it. Its memory is either its
// own or a region of a memory-mapped model file; copies share it.
//
//   speech::EliasFanoArray offsets({0, 2, 2, 7}, /*select_zeros=*/false);
//   offsets.Get(3);          // 7
//   offsets.LowerBound(3);   // 3
//   offsets.Write(out);
//   std::optional<speech::EliasFanoArray> back =
//       speech::EliasFanoArray::Read(in, /*memory_map=*/true, "model.fst");
//
// Section (little-endian): magic 0x16D557F502EE3699 (8 bytes), version 1 (1
// byte), the encoding's byte count B (8 bytes), zero bytes up to a stream
// position that is a multiple of 16, then the B bytes of the encoding. Read
// refuses a section whose B bytes do not hold a whole encoding that agrees
// with its own header.
//
// This header stays C++17 and free of logging macros.
#ifndef TOLVA_SPEECH_PORTABLE_FST_COMPACT_ELIAS_FANO_ARRAY_H_
#define TOLVA_SPEECH_PORTABLE_FST_COMPACT_ELIAS_FANO_ARRAY_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "absl/types/span.h"
#include "util/coding/elias_fano/elias_fano.h"

namespace fst {
class MappedFile;
}  // namespace fst

namespace speech {

class EliasFanoArray {
 public:
  // An empty array (a 13-byte encoding of no values).
  EliasFanoArray();
  // The values in order; a value below its predecessor is left out.
  // `select_zeros` adds the select index over clear bits.
  EliasFanoArray(absl::Span<const uint64_t> values, bool select_zeros);

  // 0 for a moved-from array.
  uint32_t Size() const { return impl_ ? impl_->decoder.size() : 0; }
  size_t StorageBytes() const { return impl_ ? impl_->decoder.RawBytes().size() : 0; }
  // i below Size().
  uint64_t Get(uint32_t i) const { return impl_->decoder.Get(i); }
  // The first index whose value is at least x, Size() when none is.
  uint32_t LowerBound(uint64_t x) const { return impl_->decoder.LowerBound(x); }

  bool Write(std::ostream& strm) const;
  // No array on any failure (nothing is logged).
  static std::optional<EliasFanoArray> Read(std::istream& strm, bool memory_map,
                                            const std::string& source);

 private:
  struct Impl {
    std::shared_ptr<fst::MappedFile> region;
    elias_fano::Decoder decoder;
  };
  explicit EliasFanoArray(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

  std::shared_ptr<const Impl> impl_;
};

}  // namespace speech

#endif  // TOLVA_SPEECH_PORTABLE_FST_COMPACT_ELIAS_FANO_ARRAY_H_
