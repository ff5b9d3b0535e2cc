/*
 * Takes a protobuf message through parse, write, parse and write again, and uses FUZZ_CHECK to
 * hold the second round to the bytes, the parsed size and the initialisation of the first.
 */
#include "testing/fuzz/proto_rewrite.h"

#include <memory>
#include <string>

#include "testing/fuzz/fuzz_support.h"

namespace tolva_fuzz {

void CheckProtoRewriteIsStable(const google::protobuf::Message& prototype,
                               absl::string_view bytes) {
  std::unique_ptr<google::protobuf::Message> message(prototype.New());
  if (!message->ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()))) return;
  const std::string written = message->SerializePartialAsString();
  FUZZ_CHECK(message->ByteSizeLong() == written.size()) << prototype.GetTypeName();

  // A fresh object, so that nothing left in the first message can hide a field lost in writing.
  std::unique_ptr<google::protobuf::Message> again(prototype.New());
  FUZZ_CHECK(again->ParsePartialFromString(written))
      << prototype.GetTypeName() << ": written bytes do not parse";
  FUZZ_CHECK(again->SerializePartialAsString() == written)
      << prototype.GetTypeName() << ": written bytes change on a second round";
  FUZZ_CHECK(again->IsInitialized() == message->IsInitialized()) << prototype.GetTypeName();
}

}  // namespace tolva_fuzz
