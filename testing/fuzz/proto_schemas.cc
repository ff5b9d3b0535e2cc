/*
 * Maps a fuzz input to a message type with its wire bytes, and back: CheckSchemaRoundTrip takes
 * the first byte as the choice of a prototype and hands the rest to the stability check, while
 * SchemaInput builds such an input from a message.
 */
#include "testing/fuzz/proto_schemas.h"

#include <cstdlib>
#include <memory>

#include "testing/fuzz/fuzz_support.h"

namespace tolva_fuzz {

void CheckSchemaRoundTrip(Prototypes prototypes, const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // With three prototypes, a first byte of 7 selects the second, as 7 % 3 is 1. The list must not
  // be empty.
  const google::protobuf::Message& prototype = *prototypes[in.Byte() % prototypes.size()];
  CheckProtoRewriteIsStable(prototype, in.Rest());
}

void CheckProtoRewriteIsStable(const google::protobuf::Message& prototype,
                               absl::string_view bytes) {
  std::unique_ptr<google::protobuf::Message> message(prototype.New());
  if (!message->ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()))) return;
  const std::string written = message->SerializePartialAsString();
  FUZZ_CHECK(message->ByteSizeLong() == written.size()) << prototype.GetTypeName();

  std::unique_ptr<google::protobuf::Message> again(prototype.New());
  FUZZ_CHECK(again->ParsePartialFromString(written))
      << prototype.GetTypeName() << ": written bytes do not parse";
  FUZZ_CHECK(again->SerializePartialAsString() == written)
      << prototype.GetTypeName() << ": written bytes change on a second round";
  FUZZ_CHECK(again->IsInitialized() == message->IsInitialized()) << prototype.GetTypeName();
}

std::string SchemaInput(Prototypes prototypes, const google::protobuf::Message& message) {
  for (size_t i = 0; i < prototypes.size(); ++i) {
    if (prototypes[i]->GetDescriptor() == message.GetDescriptor()) {
      // The reader takes this byte modulo the list's size, so index i selects entry i again as
      // long as it fits in a byte.
      return static_cast<char>(i) + message.SerializePartialAsString();
    }
  }
  std::abort();
}

}  // namespace tolva_fuzz
