// Fields reached by number through reflection, and wire bytes written by
// hand: for tests of schemas whose field names are ours to choose, so that a
// test states the field numbers and bytes of the wire format and nothing of
// the names.
//
//   LoggableIAMRequestAttributes attributes;
//   SetField(&attributes, 1, true);
//   SetField(&attributes, 3, "x");
//   const std::string wire = Wire({0x08, 0x01, 0x1A, 0x01, 0x78});
//   EXPECT_EQ(attributes.SerializeAsString(), wire);
//   EXPECT_EQ(StringField(Parsed<LoggableIAMRequestAttributes>(wire), 3), "x");
//
// Every function aborts the program when the message has no field of the
// number or the field is of another kind: that is a fault of the test.
#ifndef TESTING_PROTO_FIELDS_H_
#define TESTING_PROTO_FIELDS_H_

#include <cstdint>
#include <initializer_list>
#include <string>

#include "absl/strings/string_view.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "gtest/gtest.h"

namespace tolva_testing {

// The bytes given, in order.
std::string Wire(std::initializer_list<uint8_t> bytes);

// The message of type M parsed from `wire`, required fields or not; a test
// failure when the bytes do not parse.
template <typename M>
M Parsed(absl::string_view wire) {
  M message;
  EXPECT_TRUE(message.ParsePartialFromArray(wire.data(), static_cast<int>(wire.size())))
      << M::descriptor()->full_name();
  return message;
}

const google::protobuf::FieldDescriptor& FieldNumbered(const google::protobuf::Message& message,
                                                       int number);

// Sets a singular field or appends to a repeated one: integers, booleans and
// enumerations (by number; a number a closed enumeration lacks goes to the
// unknown fields, as it would from the wire) take the first form, strings and
// bytes the second.
void SetField(google::protobuf::Message* message, int number, int64_t value);
void SetField(google::protobuf::Message* message, int number, absl::string_view value);
// The sub-message of a singular message field (created when absent), or a new
// element appended to a repeated one.
google::protobuf::Message* MutableField(google::protobuf::Message* message, int number);

// Presence of a singular field; whether a repeated one has elements.
bool HasField(const google::protobuf::Message& message, int number);
int FieldSize(const google::protobuf::Message& message, int number);
// The value of a singular field, or the element `index` of a repeated one.
int64_t IntField(const google::protobuf::Message& message, int number, int index = -1);
std::string StringField(const google::protobuf::Message& message, int number, int index = -1);
const google::protobuf::Message& MessageField(const google::protobuf::Message& message,
                                              int number, int index = -1);

}  // namespace tolva_testing

#endif  // TESTING_PROTO_FIELDS_H_
