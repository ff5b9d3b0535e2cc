// ExpectRoundTrips: parses a message's wire form and text form into fresh
// messages of its type and expects both to equal it, unknown fields
// included.
//
// Byte tables of a schema, one case a row:
//
//   ExpectWrittenCases({
//       {"a zero float is written", Made<Retranslation>([](auto& r) { r.set_value_2(0); }),
//        "1500000000"},
//   });
//   ExpectReadCases({
//       {"an enum number without a name stays unknown",
//        &BlobSentenceAlignmentOptions::default_instance(), "0805",
//        [](const Message& m) { EXPECT_FALSE(As<BlobSentenceAlignmentOptions>(m)
//                                   .has_alignment_type()); },
//        "0805"},
//   });
#ifndef TESTING_PROTO_ROUND_TRIP_H_
#define TESTING_PROTO_ROUND_TRIP_H_

#include <functional>
#include <memory>
#include <vector>

#include "google/protobuf/message.h"

namespace tolva_testing {

void ExpectRoundTrips(const google::protobuf::Message& message);

template <typename T>
const T& As(const google::protobuf::Message& message) {
  return static_cast<const T&>(message);
}

using MessageMaker = std::function<std::unique_ptr<google::protobuf::Message>()>;

// A maker of a new M handed to `fill`.
template <typename M>
MessageMaker Made(std::function<void(M&)> fill) {
  return [fill = std::move(fill)] {
    auto message = std::make_unique<M>();
    fill(*message);
    return std::unique_ptr<google::protobuf::Message>(std::move(message));
  };
}

// A message made by `make` is written as the bytes `hex` (lower-case
// hexadecimal), which parse back into a message equal to it; `check`, when
// given, reads the parsed one.
struct WrittenCase {
  const char* name;
  MessageMaker make;
  const char* hex;
  std::function<void(const google::protobuf::Message&)> check = nullptr;
};

void ExpectWrittenCases(const std::vector<WrittenCase>& cases);

// How far bytes parse.
enum class Parses {
  kFully,
  // Only partially: a required field is missing somewhere.
  kPartially,
  // Not at all.
  kNot,
};

// The bytes `in_hex`, parsed into a new message of `type`'s type, pass
// `check` and are written again as `out_hex`. With Parses::kNot only the
// refusal is checked.
struct ReadCase {
  const char* name;
  const google::protobuf::Message* type;
  const char* in_hex;
  std::function<void(const google::protobuf::Message&)> check;
  const char* out_hex;
  Parses parses = Parses::kFully;
};

void ExpectReadCases(const std::vector<ReadCase>& cases);

}  // namespace tolva_testing

#endif  // TESTING_PROTO_ROUND_TRIP_H_
