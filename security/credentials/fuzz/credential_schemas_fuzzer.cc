// Credential schema messages, and option messages that carry the schemas'
// annotations, from outside bytes, round-tripped through their canonical
// wire form (testing/fuzz/proto_schemas.h).
#include <cstddef>
#include <cstdint>

#include "security/credentials/fuzz/credential_schemas.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/proto_schemas.h"

TOLVA_FUZZ_TARGET(credential_schemas_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::CheckSchemaRoundTrip(credential_schemas_fuzz::Prototypes(), data, size);
  return 0;
}
