// Fuzzing schema messages from outside bytes: the first byte selects one of
// a list of message types, the rest is its wire form. What parses is written
// back in the canonical form (known fields in number order, then what was
// unknown); that form must parse again, write the same bytes, have the size
// it announced and keep its initialisation.
//
//   TOLVA_FUZZ_TARGET(my_schemas_fuzzer) {
//     tolva_fuzz::QuietLogs();
//     tolva_fuzz::CheckSchemaRoundTrip(MyPrototypes(), data, size);
//     return 0;
//   }
#ifndef TESTING_FUZZ_PROTO_SCHEMAS_H_
#define TESTING_FUZZ_PROTO_SCHEMAS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "google/protobuf/message.h"

namespace tolva_fuzz {

using Prototypes = absl::Span<const google::protobuf::Message* const>;

void CheckSchemaRoundTrip(Prototypes prototypes, const uint8_t* data, size_t size);

// The check for one type: `bytes` are parsed as a message of `prototype`'s
// type, missing required fields allowed; bytes that do not parse end it.
void CheckProtoRewriteIsStable(const google::protobuf::Message& prototype,
                               absl::string_view bytes);

// The input that selects `message`'s type among `prototypes` followed by its
// wire form, for seed writers; aborts when the type is not listed.
std::string SchemaInput(Prototypes prototypes, const google::protobuf::Message& message);

}  // namespace tolva_fuzz

#endif  // TESTING_FUZZ_PROTO_SCHEMAS_H_
