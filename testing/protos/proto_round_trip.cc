/*
 * Checks protobuf encodings in two ways: by sending a message through its wire and text forms, and
 * by comparing tables of cases with expected bytes in hex. Written cases start from a built
 * message and read cases start from bytes. Both tables use partial parsing and serializing, so a
 * case may lack required fields.
 */
#include "testing/protos/proto_round_trip.h"

#include <memory>
#include <string>

#include "absl/strings/escaping.h"
#include "google/protobuf/text_format.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"

namespace tolva_testing {

using ::google::protobuf::Message;
using ::google::protobuf::TextFormat;
using ::google::protobuf::util::MessageDifferencer;

void ExpectRoundTrips(const Message& message) {
  std::string wire;
  ASSERT_TRUE(message.SerializeToString(&wire));
  std::unique_ptr<Message> from_wire(message.New());
  // Fails when a required field is missing, so the message must be complete.
  ASSERT_TRUE(from_wire->ParseFromString(wire));
  EXPECT_TRUE(MessageDifferencer::Equals(message, *from_wire)) << from_wire->DebugString();

  std::string text;
  ASSERT_TRUE(TextFormat::PrintToString(message, &text));
  std::unique_ptr<Message> from_text(message.New());
  ASSERT_TRUE(TextFormat::ParseFromString(text, from_text.get())) << text;
  EXPECT_TRUE(MessageDifferencer::Equals(message, *from_text)) << text;
}

void ExpectWrittenCases(const std::vector<WrittenCase>& cases) {
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Message> made = c.make();
    // BytesToHexString gives lower-case digits, so the expected hex must be lower-case too.
    EXPECT_EQ(absl::BytesToHexString(made->SerializePartialAsString()), c.hex);
    // Two hex digits make one byte: "0801" stands for a size of 2.
    EXPECT_EQ(made->ByteSizeLong(), std::string(c.hex).size() / 2);
    std::unique_ptr<Message> parsed(made->New());
    // A failure here returns from the function, so later cases do not run.
    ASSERT_TRUE(parsed->ParsePartialFromString(absl::HexStringToBytes(c.hex)));
    EXPECT_TRUE(MessageDifferencer::Equals(*made, *parsed)) << parsed->DebugString();
    if (c.check) c.check(*parsed);
  }
}

void ExpectReadCases(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = absl::HexStringToBytes(c.in_hex);
    std::unique_ptr<Message> parsed(c.type->New());
    // Bytes that are well formed but lack a required field fail here and pass the partial parse
    // below.
    EXPECT_EQ(parsed->ParseFromString(in), c.parses == Parses::kFully);
    if (c.parses == Parses::kNot) continue;
    ASSERT_TRUE(parsed->ParsePartialFromString(in));
    EXPECT_EQ(parsed->IsInitialized(), c.parses == Parses::kFully);
    // Called without a test for presence, so every case that parses needs a check.
    c.check(*parsed);
    // The output can differ from the input: an int32 field 1 read from "088100" is written back as
    // "0801".
    EXPECT_EQ(absl::BytesToHexString(parsed->SerializePartialAsString()), c.out_hex);
  }
}

}  // namespace tolva_testing
