// Credential schema messages, and option messages that carry the schemas'
// annotations, from outside bytes: the first byte selects the message type,
// the rest is its wire form. What parses is written back in a
// canonical form: known fields in number order, then what was unknown; that
// form parses again and writes the same bytes, with the size it announced.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "google/protobuf/message.h"
#include "security/credentials/fuzz/credential_schemas.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(credential_schemas_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const auto& prototypes = credential_schemas_fuzz::Prototypes();
  const google::protobuf::Message& prototype = *prototypes[in.Byte() % prototypes.size()];
  const auto rest = in.Rest();

  std::unique_ptr<google::protobuf::Message> message(prototype.New());
  if (!message->ParsePartialFromArray(rest.data(), static_cast<int>(rest.size()))) return 0;
  const std::string written = message->SerializePartialAsString();
  FUZZ_CHECK(message->ByteSizeLong() == written.size()) << prototype.GetTypeName();

  std::unique_ptr<google::protobuf::Message> again(prototype.New());
  FUZZ_CHECK(again->ParsePartialFromString(written))
      << prototype.GetTypeName() << ": written bytes do not parse";
  FUZZ_CHECK(again->SerializePartialAsString() == written)
      << prototype.GetTypeName() << ": written bytes change on a second round";
  FUZZ_CHECK(again->IsInitialized() == message->IsInitialized()) << prototype.GetTypeName();
  return 0;
}
