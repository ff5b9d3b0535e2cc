/*
 * Serializes a message to wire and text form, parses each into a new message and reports
 * differences as test failures.
 */
#include "testing/proto_round_trip.h"

#include <memory>
#include <string>

#include "google/protobuf/text_format.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"

namespace tolva_testing {

using ::google::protobuf::Message;
using ::google::protobuf::TextFormat;
using ::google::protobuf::util::MessageDifferencer;

void ExpectRoundTrips(const Message& message) {
  std::string wire;
  // A failed ASSERT returns from this function only; the calling test goes on.
  ASSERT_TRUE(message.SerializeToString(&wire));
  std::unique_ptr<Message> from_wire(message.New());
  ASSERT_TRUE(from_wire->ParseFromString(wire));
  // Equals treats NaN as unequal to itself, so a message holding one fails here.
  EXPECT_TRUE(MessageDifferencer::Equals(message, *from_wire)) << from_wire->DebugString();

  std::string text;
  ASSERT_TRUE(TextFormat::PrintToString(message, &text));
  std::unique_ptr<Message> from_text(message.New());
  ASSERT_TRUE(TextFormat::ParseFromString(text, from_text.get())) << text;
  EXPECT_TRUE(MessageDifferencer::Equals(message, *from_text)) << text;
}

}  // namespace tolva_testing
