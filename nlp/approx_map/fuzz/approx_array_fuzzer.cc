// Array records of approximate-map streams. A loaded array answers every
// index below addresses() and every bit below cells() * 64 from inside its
// data (the sanitizer sees any read past the fuzzer's bytes or the owned
// copy), and values never exceed the element mask.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "nlp/approx_map/approx_array.h"
#include "nlp/approx_map/fuzz/approx_fuzz_stream.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(approx_array_fuzzer) {
  tolva_fuzz::QuietLogs();
  ApproxFuzzStream stream(data, size);
  std::unique_ptr<nlp::ApproxArray> array =
      nlp::ApproxArray::LoadApproxArray(stream.reader(), stream.padding_factor());
  FUZZ_CHECK(stream.reader()->GetNumLoadedBytes() <= stream.bytes().size());
  if (array == nullptr) return 0;
  FUZZ_CHECK(array->width() >= 1 && array->width() <= 64);
  FUZZ_CHECK(array->addresses() <= array->cells() * 64 / array->width())
      << "elements past the words";
  if (array->data_in_place()) {
    FUZZ_CHECK(stream.in_place() && stream.Inside(array->data()));
  }
  // Every index of small arrays; the ends and a stride of large ones.
  const uint64_t n = array->addresses();
  const uint64_t step = std::max<uint64_t>(1, n / 4096);
  for (uint64_t i = 0; i < n; i += step) {
    FUZZ_CHECK((array->Get(i) & ~array->mask()) == 0);
  }
  if (n > 0) FUZZ_CHECK((array->Get(n - 1) & ~array->mask()) == 0);
  const uint64_t bits = array->cells() * 64;
  for (uint64_t h = 0; h < bits; h += std::max<uint64_t>(1, bits / 4096)) array->GetBit(h);
  if (bits > 0) array->GetBit(bits - 1);
  if (auto* bit_array = dynamic_cast<nlp::ApproxBitArray*>(array.get())) bit_array->Rho();
  return 0;
}
