// ExpectRoundTrips: parses a message's wire form and text form into fresh
// messages of its type and expects both to equal it, unknown fields
// included.
#ifndef TESTING_PROTO_ROUND_TRIP_H_
#define TESTING_PROTO_ROUND_TRIP_H_

#include "google/protobuf/message.h"

namespace tolva_testing {

void ExpectRoundTrips(const google::protobuf::Message& message);

}  // namespace tolva_testing

#endif  // TESTING_PROTO_ROUND_TRIP_H_
