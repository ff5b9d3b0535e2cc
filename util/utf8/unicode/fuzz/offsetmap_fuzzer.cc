// OffsetMap's serialized form. The "OffEdits1" prefix is the caller's to
// check (its absence is fatal by contract), so inputs without it get it.
// A map read back from its own serialization serializes the same; mapping,
// composing and appending maps read from any bytes must be harmless.
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "testing/fuzz/fuzz_support.h"
#include "util/utf8/unicode/offsetmap.h"

TOLVA_FUZZ_TARGET(offsetmap_fuzzer) {
  tolva_fuzz::QuietLogs();
  constexpr absl::string_view kPrefix = "OffEdits1";
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!absl::StartsWith(bytes, kPrefix)) bytes.insert(0, std::string(kPrefix));

  OffsetMap map(bytes);
  const std::string serialized = map.Serialize();
  OffsetMap back(serialized);
  FUZZ_CHECK(back.Serialize() == serialized) << map.DebugString();
  map.DebugString();

  for (int offset : {-1, 0, 1, 2, 7, 100, 1 << 20}) {
    map.MapBack(offset);
    map.MapForward(offset);
  }
  OffsetMap copy(map);
  OffsetMap composed;
  OffsetMap::ComposeOffsetMap(&copy, &back, &composed);
  OffsetMap appended(map);
  appended.AppendAll(back);
  appended.Serialize();
  return 0;
}
