// Exact-length reads from a ByteSource, for the compact trie loader.
#ifndef UTIL_QTL_COMPACTTRIE_READ_BYTES_H_
#define UTIL_QTL_COMPACTTRIE_READ_BYTES_H_

#include <cstddef>

#include "strings/bytes/byte_source.h"

namespace qtl {
namespace compacttrie_internal {

// Copies exactly n bytes of `source` into dest, fragment by fragment. True
// when all n were read (always for n == 0); false when the source ran dry
// first (what there was has been consumed and copied).
bool ReadBytes(TOLVAx_strings::ByteSource* source, char* dest, size_t n);

}  // namespace compacttrie_internal
}  // namespace qtl

#endif  // UTIL_QTL_COMPACTTRIE_READ_BYTES_H_
