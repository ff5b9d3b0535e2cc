// The input-method schemas read from bytes. Input: a byte choosing the
// message (modulo their count), then its wire form. A message that parses
// writes bytes that parse again and write the same bytes.
#include <cstddef>
#include <cstdint>

#include "i18n/input/schemas/fuzz/input_schemas_messages.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/proto_rewrite.h"

TOLVA_FUZZ_TARGET(input_schemas_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const auto messages = i18n_input_fuzz::InputSchemaMessages();
  tolva_fuzz::CheckProtoRewriteIsStable(*messages[in.Byte() % messages.size()], in.Rest());
  return 0;
}
