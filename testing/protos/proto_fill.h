// FillEveryField: sets every field of a message, and of the messages inside
// it, to a value other than the field's default, so that a round trip or a
// seed exercises each field's encoding. Required fields are set too.
#ifndef TESTING_PROTO_FILL_H_
#define TESTING_PROTO_FILL_H_

#include "google/protobuf/message.h"

namespace tolva_testing {

// Repeated fields get two different elements, maps one entry; message
// fields are filled down to `depth` levels (below that they stay absent).
void FillEveryField(google::protobuf::Message* message, int depth = 6);

}  // namespace tolva_testing

#endif  // TESTING_PROTO_FILL_H_
