// The translation schemas read from bytes. Input: a byte choosing the
// message (modulo their count), then its wire form. What parses is written
// back in a canonical form that parses again into the same bytes.
#include <cstddef>
#include <cstdint>

#include "schemas/fuzz/translation_schemas_messages.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/proto_schemas.h"

TOLVA_FUZZ_TARGET(translation_schemas_fuzzer) {
  tolva_fuzz::QuietLogs();
  const auto messages = translation_schemas_fuzz::TranslationSchemaMessages();
  tolva_fuzz::CheckSchemaRoundTrip(messages, data, size);
  return 0;
}
