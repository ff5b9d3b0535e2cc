// proto2::Message: protobuf's full message type under the proto2 name that
// the tree's schemas use (the message-set schema opens that namespace).
// Declared only, so that interfaces taking messages stay light.
#ifndef TOLVA_BASE_LOGGING_PROTO2_MESSAGE_H_
#define TOLVA_BASE_LOGGING_PROTO2_MESSAGE_H_

namespace google {
namespace protobuf {
class Message;
}  // namespace protobuf
}  // namespace google

namespace proto2 {
using Message = ::google::protobuf::Message;
}  // namespace proto2

#endif  // TOLVA_BASE_LOGGING_PROTO2_MESSAGE_H_
