// Credential schema messages from outside bytes: the first byte selects the
// message type, the rest is its wire form. What parses is written back in a
// canonical form: known fields in number order, then what was unknown; that
// form parses again and writes the same bytes, with the size it announced.
#include <cstddef>
#include <cstdint>

#include "security/credentials/fuzz/credential_schemas.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/proto_rewrite.h"

TOLVA_FUZZ_TARGET(credential_schemas_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const auto& prototypes = credential_schemas_fuzz::Prototypes();
  const google::protobuf::Message& prototype = *prototypes[in.Byte() % prototypes.size()];
  tolva_fuzz::CheckProtoRewriteIsStable(prototype, in.Rest());
  return 0;
}
