/*
 * Saves statuses to StatusProto and to the RPC status message, checks the fields, and rebuilds
 * them for comparison with the original. Status equality covers payloads as well as code and
 * message, so one comparison checks the whole round trip. Most tests save through Saved, whose
 * target message starts out dirty. The debugging flag stays off except in one test, since recorded
 * locations are not saved and would make the rebuilt status differ.
 */
#include "util/status/status_proto_util.h"

#include <cerrno>
#include <string>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/cord.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/status/status.h"

namespace util {
namespace {

using status_internal::kErrorSpacePayloadUrl;
using ::testing::SizeIs;
using ::testing::StartsWith;

StatusProto Saved(const absl::Status& status) {
  StatusProto proto;
  proto.set_message("stale");  // saving starts from a cleared message
  SaveStatusToProto(status, &proto);
  return proto;
}

TEST(StatusProtoTest, GenericStatusSavesCodeSpaceMessage) {
  const absl::Status status = absl::NotFoundError("M");
  const StatusProto proto = Saved(status);
  EXPECT_EQ(proto.code(), 5);
  EXPECT_EQ(proto.space(), "generic");
  EXPECT_EQ(proto.message(), "M");
  // The canonical code would only repeat code 5, so it is left out.
  EXPECT_FALSE(proto.has_canonical_code());
  EXPECT_FALSE(proto.has_message_set());
  EXPECT_EQ(MakeStatusFromProto(proto), status);
}

TEST(StatusProtoTest, OkStatusSavesNothing) {
  const StatusProto proto = Saved(absl::OkStatus());
  // Zero bytes means that no field is set, and that the stale message from Saved is gone too.
  EXPECT_EQ(proto.ByteSizeLong(), 0u);
  EXPECT_TRUE(MakeStatusFromProto(proto).ok());
}

TEST(StatusProtoTest, SpaceStatusSavesCanonicalCodeAndRebuildsEqual) {
  const absl::Status status = MakeStatus(PosixErrorSpace(), ENOENT, "M");
  const StatusProto proto = Saved(status);
  // The two codes differ: 2 is ENOENT in its own space, 5 is the canonical NOT_FOUND it maps to.
  EXPECT_EQ(proto.code(), 2);
  EXPECT_EQ(proto.space(), "util::PosixErrorSpace");
  EXPECT_EQ(proto.canonical_code(), 5);
  EXPECT_EQ(MakeStatusFromProto(proto), status);

  // The saved canonical code wins over the space's mapping.
  StatusProto changed = proto;
  // 14 is UNAVAILABLE, which ENOENT does not map to, so the result shows which source was used.
  changed.set_canonical_code(14);
  const absl::Status rebuilt = MakeStatusFromProto(changed);
  EXPECT_EQ(rebuilt.code(), absl::StatusCode::kUnavailable);
  EXPECT_TRUE(HasErrorCode(rebuilt, PosixErrorSpace(), ENOENT));
}

TEST(StatusProtoTest, UnknownSpaceRebuildsAsInvalidStatus) {
  StatusProto proto;
  proto.set_code(7);
  proto.set_space("elsewhere::Space");
  proto.set_message("M");
  const absl::Status status = MakeStatusFromProto(proto);
  EXPECT_EQ(status, absl::UnknownError("invalid status elsewhere::Space::7: M"));
  // The space's name survives only in the message text; no space payload is made for it.
  EXPECT_FALSE(status.GetPayload(kErrorSpacePayloadUrl).has_value());

  // 9 is FAILED_PRECONDITION. With an unknown space it replaces the UNKNOWN seen above.
  proto.set_canonical_code(9);
  EXPECT_EQ(MakeStatusFromProto(proto).code(), absl::StatusCode::kFailedPrecondition);
}

TEST(StatusProtoTest, PayloadsTravelAsAnyInsideTheMessageSet) {
  absl::Status status = MakeStatus(PosixErrorSpace(), EACCES, "M");
  // The value starts with a zero byte, so its length is given; read as a C string it would be
  // empty.
  status.SetPayload("type.example/x", absl::Cord(std::string("\x00\x01", 2)));
  const StatusProto proto = Saved(status);
  ASSERT_TRUE(proto.message_set().HasExtension(NonMessageSetPayload::message_set_extension));
  const NonMessageSetPayload& payloads =
      proto.message_set().GetExtension(NonMessageSetPayload::message_set_extension);
  // The status holds two payloads, but the space payload went into the code and space fields,
  // leaving one Any.
  ASSERT_THAT(payloads.payloads(), SizeIs(1));
  EXPECT_EQ(payloads.payloads(0).type_url(), "type.example/x");
  EXPECT_EQ(payloads.payloads(0).value(), std::string("\x00\x01", 2));
  EXPECT_EQ(MakeStatusFromProto(proto), status);

  // The message set is in the standard wire form: group 1 items with a type
  // id and the message bytes.
  const std::string wire = proto.message_set().SerializeAsString();
  // A tag byte is the field number times 8 plus the wire type: 0x0b opens group 1 (8 + 3), 0x10 is
  // field 2 as a varint (16 + 0), and the closing 0x0c ends group 1 (8 + 4).
  EXPECT_THAT(wire, StartsWith("\x0b\x10"));
  EXPECT_EQ(wire.back(), '\x0c');
}

TEST(StatusProtoTest, MessageSetPayloadMergesAndRebuilds) {
  proto2::bridge::MessageSet set;
  set.MutableExtension(StackTraces::message_set_extension)->add_trace()->add_frame(0x1234);
  const absl::Status status = MakeStatus(PosixErrorSpace(), EIO, "M", &set);
  EXPECT_TRUE(HasPayload(status));
  EXPECT_EQ(InternalGetMessageSetPayloadString(status), set.SerializeAsString());
  EXPECT_EQ(MakePayloadsSet(status).GetExtension(StackTraces::message_set_extension).trace(0).frame(0),
            0x1234u);
  // Not listed by the text form.
  EXPECT_EQ(StatusToString(status), "util::PosixErrorSpace::Input/output error: M");

  StatusProto internal;
  InternalSaveStatusToProto(status, &internal);
  // The set is the only payload besides the space, and this variant leaves it out, so the field is
  // not even created.
  EXPECT_FALSE(internal.has_message_set());

  const StatusProto proto = Saved(status);
  EXPECT_TRUE(proto.message_set().HasExtension(StackTraces::message_set_extension));
  EXPECT_EQ(MakeStatusFromProto(proto), status);

  EXPECT_FALSE(HasPayload(absl::InternalError("")));
  EXPECT_EQ(MakePayloadsSet(absl::InternalError("")).ByteSizeLong(), 0u);
  EXPECT_EQ(InternalGetMessageSetPayloadString(absl::InternalError("")), "");
}

TEST(StatusProtoTest, StatusProtoIsAMessageSetMember) {
  proto2::bridge::MessageSet set;
  // Saving clears just this extension's StatusProto, not the set around it.
  SaveStatusToProto(absl::AbortedError("M"), set.MutableExtension(StatusProto::message_set_extension));
  proto2::bridge::MessageSet parsed;
  ASSERT_TRUE(parsed.ParseFromString(set.SerializeAsString()));
  EXPECT_EQ(MakeStatusFromProto(parsed.GetExtension(StatusProto::message_set_extension)),
            absl::AbortedError("M"));
}

TEST(StatusProtoTest, HandWrittenErrorSpacePayloadParsesAsItsMessage) {
  const absl::Status status = MakeStatus(PosixErrorSpace(), -1, "M");
  const std::string bytes(*status.GetPayload(kErrorSpacePayloadUrl));
  // 0x08 tags field 1 as a varint. As 32 bits, -1 is all ones: four bytes of 0xff carry 7 bits
  // each and 0x0f carries the last 4, which makes five bytes.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x08\xff\xff\xff\xff\x0f", 6));
  ErrorSpacePayload payload;
  ASSERT_TRUE(payload.ParseFromString(bytes));
  EXPECT_EQ(payload.code(), -1);
  EXPECT_EQ(payload.space(), "util::PosixErrorSpace");
}

TEST(StatusProtoTest, DebugContextIsNotSaved) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_util_status_save_stack_trace, true);
  const absl::Status status = MakeStatus(PosixErrorSpace(), ENOENT, "M");
  // Shows that there is context to drop; without it the two checks below would prove nothing.
  EXPECT_FALSE(GetSourceLocations(status).empty());
  EXPECT_FALSE(Saved(status).has_message_set());
  EXPECT_EQ(SaveStatusAsRpcStatus(status).details_size(), 1);  // the space payload alone
}

TEST(RpcStatusTest, RoundTripKeepsCodeMessageAndPayloads) {
  absl::Status status = MakeStatus(PosixErrorSpace(), ENOENT, "M");
  status.SetPayload("type.example/x", absl::Cord("v"));
  const ostrand::rpc::Status rpc = SaveStatusAsRpcStatus(status);
  EXPECT_EQ(rpc.code(), 5);
  EXPECT_EQ(rpc.message(), "M");
  // One detail is the space payload, which holds ENOENT, and the other is "type.example/x". The
  // RPC code itself is only the canonical 5.
  ASSERT_EQ(rpc.details_size(), 2);
  EXPECT_EQ(MakeStatusFromRpcStatus(rpc), status);

  EXPECT_EQ(SaveStatusAsRpcStatus(absl::OkStatus()).code(), 0);
  ostrand::rpc::Status ok;
  // Code 0 decides alone; a message that comes with it is dropped.
  ok.set_message("ignored");
  EXPECT_TRUE(MakeStatusFromRpcStatus(ok).ok());
}

}  // namespace
}  // namespace util
