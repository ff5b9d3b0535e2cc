/*
 * Hashes an ASCII-lowercased copy of the text and XORs in the address of a static byte, so
 * spellings differing only in ASCII case match.
 */
#include "strings/encoding/case_hash.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "absl/strings/ascii.h"

namespace {
// Its address differs between processes (address-space randomisation).
const char kSalt = 0;
}  // namespace

size_t TOLVAx_StringPieceCaseHash::operator()(absl::string_view s) const {
  const std::string lower = absl::AsciiStrToLower(s);
  return std::hash<std::string_view>()(lower) ^
         reinterpret_cast<uintptr_t>(&kSalt);
}
