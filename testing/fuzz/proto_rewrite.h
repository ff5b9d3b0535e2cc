// The check of the fuzz targets over schema messages: bytes read as one
// message type are written back in a canonical form (known fields in number
// order, then the unknown ones), which must be stable.
#ifndef TESTING_FUZZ_PROTO_REWRITE_H_
#define TESTING_FUZZ_PROTO_REWRITE_H_

#include "absl/strings/string_view.h"
#include "google/protobuf/message.h"

namespace tolva_fuzz {

// Parses `bytes` as a message of `prototype`'s type, missing required
// fields allowed; bytes that do not parse end the check. What parses must
// write as many bytes as it announces, and those bytes must parse again
// into a message as initialised as the first that writes the same bytes.
void CheckProtoRewriteIsStable(const google::protobuf::Message& prototype,
                               absl::string_view bytes);

}  // namespace tolva_fuzz

#endif  // TESTING_FUZZ_PROTO_REWRITE_H_
