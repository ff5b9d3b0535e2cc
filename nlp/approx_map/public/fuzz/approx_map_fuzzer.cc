// Whole string maps read through MemReader from memory: a map opens or
// refuses without reading outside the bytes, reports how far it read, and
// answers look-ups of any key.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "nlp/approx_map/fuzz/approx_fuzz_stream.h"
#include "nlp/approx_map/public/approx_map.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(approx_map_fuzzer) {
  tolva_fuzz::QuietLogs();
  ApproxFuzzStream stream(data, size);
  const int pf = stream.padding_factor();
  uint64_t loaded = ~uint64_t{0};
  std::unique_ptr<nlp::StringApproxMap> map =
      nlp::StringApproxMap::GetApproxMap(stream.bytes().data(), stream.bytes().size(), &loaded, pf);
  FUZZ_CHECK(loaded <= stream.bytes().size()) << loaded;
  // The same bytes through a reader that copies.
  ApproxFuzzStream copied(data, size);
  std::unique_ptr<nlp::StringApproxMap> copy =
      nlp::StringApproxMap::GetApproxMap(copied.reader(), pf);
  if (map == nullptr) return 0;
  long long value = 0;
  for (const char* key : {"", "a", "Haus", "the", "\xff\xfe", "key 12345"}) {
    map->GetValue(key, &value);
  }
  map->GetValue(std::string(stream.bytes().substr(0, 16)), &value);
  for (uint64_t fp : {uint64_t{0}, uint64_t{1}, ~uint64_t{0}, uint64_t{0x123456789abcdef}}) {
    map->Query(fp, &value);
  }
  return 0;
}
