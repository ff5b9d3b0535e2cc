// The input-method schemas read from bytes. Input: a byte choosing the
// message (modulo their count), then its wire form. A message that parses
// writes bytes that parse again and write the same bytes.
#include <cstddef>
#include <cstdint>

#include "i18n/input/schemas/fuzz/input_schemas_messages.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/proto_schemas.h"

TOLVA_FUZZ_TARGET(input_schemas_fuzzer) {
  tolva_fuzz::QuietLogs();
  const auto messages = i18n_input_fuzz::InputSchemaMessages();
  tolva_fuzz::CheckSchemaRoundTrip(messages, data, size);
  return 0;
}
