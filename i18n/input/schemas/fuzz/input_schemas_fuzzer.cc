// The input-method schemas read from bytes. Input: a byte choosing the
// message (modulo their count), then its wire form. A message that parses
// writes bytes that parse again and write the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "i18n/input/schemas/fuzz/input_schemas_messages.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(input_schemas_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const auto messages = i18n_input_fuzz::InputSchemaMessages();
  const google::protobuf::Message* type = messages[in.Byte() % messages.size()];
  const std::string bytes(in.Rest());
  std::unique_ptr<google::protobuf::Message> message(type->New());
  if (!message->ParseFromString(bytes)) return 0;
  std::string written;
  FUZZ_CHECK(message->SerializeToString(&written)) << type->GetTypeName();
  std::unique_ptr<google::protobuf::Message> again(type->New());
  FUZZ_CHECK(again->ParseFromString(written)) << type->GetTypeName();
  FUZZ_CHECK(again->SerializeAsString() == written) << type->GetTypeName();
  return 0;
}
