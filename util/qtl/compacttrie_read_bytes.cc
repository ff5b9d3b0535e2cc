/*
 * Copies a fragmented byte source into one flat buffer by peeking, copying and skipping.
 */
#include "util/qtl/compacttrie_read_bytes.h"

#include <algorithm>
#include <cstring>

namespace qtl {
namespace compacttrie_internal {

bool ReadBytes(TOLVAx_strings::ByteSource* source, char* dest, size_t n) {
  while (n > 0) {
    const absl::string_view fragment = source->Peek();
    if (fragment.empty()) return false;
    // The last fragment may outrun n; its rest stays in the source.
    const size_t k = std::min(fragment.size(), n);
    std::memcpy(dest, fragment.data(), k);
    source->Skip(k);
    dest += k;
    n -= k;
  }
  return true;
}

}  // namespace compacttrie_internal
}  // namespace qtl
