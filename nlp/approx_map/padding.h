// Filler between the items of an approximate-map stream: after an item of k
// bytes, pf - (k mod pf) filler bytes follow when k is not a multiple of the
// padding factor pf. The filler is skipped unread.
#ifndef TOLVA_NLP_APPROX_MAP_PADDING_H_
#define TOLVA_NLP_APPROX_MAP_PADDING_H_

#include <cstdint>

#include "nlp/approx_map/public/input_reader.h"

namespace nlp {
namespace approx_map {

// Number of filler bytes after an item of item_bytes bytes; padding_factor > 0.
inline uint64_t FillerBytes(int padding_factor, uint64_t item_bytes) {
  const uint64_t pf = static_cast<uint64_t>(padding_factor);
  const uint64_t r = item_bytes % pf;
  return r == 0 ? 0 : pf - r;
}

// Skips the filler after an item of item_bytes bytes; false when the stream
// ends first (nothing is reported).
inline bool SkipFiller(InputReader* reader, int padding_factor, uint64_t item_bytes) {
  const uint64_t n = FillerBytes(padding_factor, item_bytes);
  return n == 0 || reader->Advance(n);
}

}  // namespace approx_map
}  // namespace nlp

#endif  // TOLVA_NLP_APPROX_MAP_PADDING_H_
