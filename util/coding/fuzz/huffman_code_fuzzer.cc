// Restoring a saved Huffman code. The input is tried as it is, then with its
// magic number and check value made right, so that the lengths themselves
// (any bytes) reach the encoder. A restored code saves back to exactly the
// bytes it was read from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testing/fuzz/fuzz_support.h"
#include "util/coding/bit_encoder.h"
#include "util/coding/huffman_code.h"
#include "util/hash/string_hash.h"

namespace {

void Put32(std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Exercise(const std::vector<uint8_t>& bytes) {
  size_t consumed = 0;
  std::unique_ptr<HuffmanCode> code =
      HuffmanCode::SafeRestore(bytes.data(), bytes.size(), &consumed);
  if (code == nullptr) return;
  FUZZ_CHECK(consumed <= bytes.size());
  std::vector<uint8_t> saved;
  code->Save(&saved);
  FUZZ_CHECK(saved == std::vector<uint8_t>(bytes.begin(), bytes.begin() + consumed))
      << "a restored code does not save back to its bytes";
  TableEncoder encoder;
  code->InitializeEncoder(&encoder);
  FUZZ_CHECK(encoder.num_symbols() == code->num_symbols());
  std::string out;
  BitEncoder bits(&out);
  for (int i = 0; i < encoder.num_symbols() && i < 4096; ++i) {
    FUZZ_CHECK(encoder.length(i) == code->length(i));
    encoder.Encode(i, &bits);
  }
  bits.Flush();
}

}  // namespace

TOLVA_FUZZ_TARGET(huffman_code_fuzzer) {
  tolva_fuzz::QuietLogs();
  std::vector<uint8_t> bytes(data, data + size);
  Exercise(bytes);

  // The same lengths with a right header: N is what the input leaves room for.
  if (size < 12) return 0;
  const uint32_t n = static_cast<uint32_t>(size - 12);
  Put32(&bytes, 0, HuffmanCode::kMagicNumber);
  Put32(&bytes, 4, n);
  for (uint32_t i = 0; i < n; ++i) bytes[8 + i] %= 32;
  uint32_t check = TOLVAx_Hash32StringWithSeed(reinterpret_cast<const char*>(bytes.data()),
                                               8 + uint64_t{n}, HuffmanCode::kCheckSeed);
  if (check >= 0xFFFFFFFE) check = 0xFFFFFFFE;
  Put32(&bytes, 8 + n, check);
  Exercise(bytes);

  // A code built from counts taken from the input restores to itself.
  std::vector<uint32_t> counts(data, data + std::min<size_t>(size, 300));
  for (int max_length : {27, 8}) {
    // Create's precondition: no more symbols than codes of max_length bits.
    const int symbols = static_cast<int>(std::min<size_t>(counts.size(), size_t{1} << max_length));
    std::unique_ptr<HuffmanCode> built = HuffmanCode::Create(counts.data(), symbols, max_length);
    if (built == nullptr) continue;
    std::vector<uint8_t> saved;
    built->Save(&saved);
    size_t consumed = 0;
    std::unique_ptr<HuffmanCode> back =
        HuffmanCode::SafeRestore(saved.data(), saved.size(), &consumed);
    FUZZ_CHECK(back != nullptr && consumed == saved.size()) << "a saved code is refused";
    for (int i = 0; i < built->num_symbols(); ++i) {
      FUZZ_CHECK(back->length(i) == built->length(i));
      FUZZ_CHECK(built->length(i) <= max_length) << "a code longer than asked for";
    }
    Exercise(saved);
  }
  return 0;
}
