// File option, stat and traffic-class messages from outside bytes,
// round-tripped through their canonical wire form
// (testing/fuzz/proto_schemas.h).
#include <cstddef>
#include <cstdint>

#include "file/base/fuzz/file_schemas.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/proto_schemas.h"

TOLVA_FUZZ_TARGET(file_schemas_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::CheckSchemaRoundTrip(file_schemas_fuzz::Prototypes(), data, size);
  return 0;
}
