// Statuses saved into messages and rebuilt from them: util::StatusProto (the
// engine's result messages keep failed statuses so), the RPC status message,
// and the message-set payload of a status.
//
//   util::StatusProto proto;
//   util::SaveStatusToProto(status, &proto);
//   ...
//   absl::Status again = util::MakeStatusFromProto(proto);   // equal to status
//
// Space, code, message and payloads are saved; the debugging context of a
// status (stack traces, source locations) is not.
#ifndef TOLVA_UTIL_STATUS_STATUS_PROTO_UTIL_H_
#define TOLVA_UTIL_STATUS_STATUS_PROTO_UTIL_H_

#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/types/source_location.h"
#include "util/status/error_space.h"
#include "util/status/message_set.pb.h"
#include "util/status/rpc_status.pb.h"
#include "util/status/status.pb.h"

namespace util {

// MakeStatus (util/status/status.h) that also stores `payloads`, when given,
// as the status's message-set payload.
absl::Status MakeStatus(const ErrorSpace* space, int code, absl::string_view message,
                        const proto2::bridge::MessageSet* payloads,
                        absl::SourceLocation location = absl::SourceLocation::current());

// Clears `proto`, then saves code and space (the canonical code too for a
// space other than "generic"), the message, and every other payload as an
// Any of the NonMessageSetPayload extension; the status's message-set payload
// is merged into `message_set`.
void SaveStatusToProto(const absl::Status& status, StatusProto* proto);
// The same without the message-set payload.
void InternalSaveStatusToProto(const absl::Status& status, StatusProto* proto);

// Code 0 gives OK. A space that this process does not know gives UNKNOWN (or
// the saved canonical code) with the message "invalid status <space>::<code>:
// <message>".
absl::Status MakeStatusFromProto(const StatusProto& proto,
                                 absl::SourceLocation location = absl::SourceLocation::current());

// Whether the status has a message-set payload; the set parsed from it (as
// far as it parses; empty when absent); its bytes ("" when absent).
bool HasPayload(const absl::Status& status);
proto2::bridge::MessageSet MakePayloadsSet(const absl::Status& status);
std::string InternalGetMessageSetPayloadString(const absl::Status& status);

// Whether a failed status's message-set payload holds the message-set
// extension of T (a message declaring `message_set_extension`).
template <typename T>
bool HasPayloadWithType(const absl::Status& status) {
  if (status.ok() || !HasPayload(status)) return false;
  return MakePayloadsSet(status).HasExtension(T::message_set_extension);
}

// `status` with its message-set payload replaced by `payloads` (removed
// when `payloads` is empty); space, code, message and other payloads stay.
absl::Status ReplacePayloadsSet(const absl::Status& status,
                                const proto2::bridge::MessageSet& payloads);

// `status` without the message-set extension of T.
template <typename T>
absl::Status RemovePayloadWithType(const absl::Status& status) {
  if (!HasPayloadWithType<T>(status)) return status;
  proto2::bridge::MessageSet payloads = MakePayloadsSet(status);
  payloads.ClearExtension(T::message_set_extension);
  return ReplacePayloadsSet(status, payloads);
}

// Canonical code (codes outside 0 to 16 become 2), message, and one Any per
// payload in the status's payload order.
ostrand::rpc::Status SaveStatusAsRpcStatus(const absl::Status& status);
// Code 0 gives OK; otherwise the code, the message and each detail as a payload.
absl::Status MakeStatusFromRpcStatus(const ostrand::rpc::Status& rpc_status,
                                     absl::SourceLocation location = absl::SourceLocation::current());

}  // namespace util

#endif  // TOLVA_UTIL_STATUS_STATUS_PROTO_UTIL_H_
