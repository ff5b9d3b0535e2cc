/*
 * Converts statuses to and from StatusProto and the RPC status message. Saving to StatusProto
 * splits a status into space, code, message and ordinary payloads wrapped as Any entries, then
 * merges in its message-set payload. Rebuilding makes the status first and attaches payloads
 * afterwards, because an OK status cannot hold them. The RPC form has no field for the space, so
 * the space payload travels as one of the details.
 */
#include "util/status/status_proto_util.h"

#include <string>
#include <utility>

#include "absl/strings/cord.h"
#include "absl/strings/str_cat.h"
#include "google/protobuf/any.pb.h"
#include "util/status/status.h"

namespace util {
namespace {

using status_internal::ErrorSpaceAndCode;
using status_internal::kErrorSpacePayloadUrl;
using status_internal::kMessageSetPayloadUrl;

// Rejects the payloads that are handled elsewhere: the space becomes the code and space fields,
// the message set is merged by SaveStatusToProto, and debugging context is not saved.
bool IsOrdinaryPayloadKey(absl::string_view key) {
  return key != kErrorSpacePayloadUrl && key != kMessageSetPayloadUrl &&
         !status_internal::IsDebugPayloadKey(key);
}

void SetMessageSetPayload(const proto2::bridge::MessageSet& payloads, absl::Status* status) {
  if (status->ok()) return;
  // Partial serialization accepts a set whose required fields are unset.
  status->SetPayload(kMessageSetPayloadUrl, absl::Cord(payloads.SerializePartialAsString()));
}

}  // namespace

absl::Status MakeStatus(const ErrorSpace* space, int code, absl::string_view message,
                        const proto2::bridge::MessageSet* payloads,
                        absl::SourceLocation location) {
  absl::Status status = MakeStatus(space, code, message, location);
  if (payloads != nullptr) SetMessageSetPayload(*payloads, &status);
  return status;
}

void InternalSaveStatusToProto(const absl::Status& status, StatusProto* proto) {
  proto->Clear();
  ErrorSpaceAndCode space_and_code = status_internal::ErrorSpacePayload::Retrieve(status);
  // An OK status has code 0 and skips this block, so it saves as an empty message.
  if (space_and_code.code() != 0) {
    const ErrorSpace* space = space_and_code.GetErrorSpace();
    proto->set_code(space_and_code.code());
    proto->set_space(std::string(space->SpaceName()));
    // In the generic space the code already is the canonical one. ENOENT in the POSIX space needs
    // both: code 2 and canonical code 5.
    if (space != CanonicalErrorSpace()) proto->set_canonical_code(static_cast<int>(status.code()));
  }
  if (!status.message().empty()) proto->set_message(std::string(status.message()));
  status.ForEachPayload([&](absl::string_view key, const absl::Cord& value) {
    if (!IsOrdinaryPayloadKey(key)) return;
    // The message set is created inside the callback, so a status without ordinary payloads leaves
    // the field unset.
    google::protobuf::Any* any =
        proto->mutable_message_set()
            ->MutableExtension(NonMessageSetPayload::message_set_extension)
            ->add_payloads();
    any->set_type_url(std::string(key));
    any->set_value(std::string(value));
  });
}

void SaveStatusToProto(const absl::Status& status, StatusProto* proto) {
  InternalSaveStatusToProto(status, proto);
  // Merging keeps the Any entries that the call above may have put in the set; assigning would
  // lose them.
  if (HasPayload(status)) proto->mutable_message_set()->MergeFrom(MakePayloadsSet(status));
}

absl::Status MakeStatusFromProto(const StatusProto& proto, absl::SourceLocation location) {
  if (proto.code() == 0) return absl::OkStatus();
  const ErrorSpace* space = ErrorSpace::Find(proto.space());
  absl::Status status;
  if (space == CanonicalErrorSpace()) {
    status = MakeStatus(space, proto.code(), proto.message(), location);
  } else if (space != nullptr) {
    // The saved canonical code goes first because it may have been changed from the space's own
    // mapping.
    const absl::StatusCode canonical =
        proto.has_canonical_code() ? static_cast<absl::StatusCode>(proto.canonical_code())
                                   : space->CanonicalCode(proto.code());
    status = status_internal::MakeStatusWithCanonicalCode(space, proto.code(), proto.message(),
                                                          canonical, location);
  } else {
    // A saved 0 counts as absent here, since it would turn the failure into OK. Code 7 in
    // "elsewhere::Space" with message "M" gives UNKNOWN and "invalid status elsewhere::Space::7:
    // M".
    const absl::StatusCode canonical = proto.has_canonical_code() && proto.canonical_code() != 0
                                           ? static_cast<absl::StatusCode>(proto.canonical_code())
                                           : absl::StatusCode::kUnknown;
    status = status_internal::NewStatus(
        canonical,
        absl::StrCat("invalid status ", proto.space(), "::", proto.code(), ": ", proto.message()),
        location);
  }
  if (proto.has_message_set()) {
    // Works on a copy, as the extension is cleared below and the caller's message must stay as it
    // is.
    proto2::bridge::MessageSet rest = proto.message_set();
    if (rest.HasExtension(NonMessageSetPayload::message_set_extension)) {
      for (const google::protobuf::Any& any :
           rest.GetExtension(NonMessageSetPayload::message_set_extension).payloads()) {
        status.SetPayload(any.type_url(), absl::Cord(any.value()));
      }
      // These entries are payloads of their own by now. Left in, they would be stored a second
      // time within the message-set payload, and the rebuilt status would differ from the saved
      // one.
      rest.ClearExtension(NonMessageSetPayload::message_set_extension);
    }
    // Nothing left means that there were only Any entries, so no empty message-set payload is
    // added.
    if (rest.ByteSizeLong() > 0) SetMessageSetPayload(rest, &status);
  }
  return status;
}

bool HasPayload(const absl::Status& status) {
  return status.GetPayload(kMessageSetPayloadUrl).has_value();
}

proto2::bridge::MessageSet MakePayloadsSet(const absl::Status& status) {
  proto2::bridge::MessageSet payloads;
  if (absl::optional<absl::Cord> bytes = status.GetPayload(kMessageSetPayloadUrl)) {
    // A malformed set keeps what parsed before the fault.
    payloads.ParsePartialFromString(std::string(*bytes));
  }
  return payloads;
}

absl::Status ReplacePayloadsSet(const absl::Status& status,
                                const proto2::bridge::MessageSet& payloads) {
  absl::Status out = status;
  if (payloads.ByteSizeLong() == 0) {
    // Erasing, rather than storing empty bytes, makes HasPayload return false afterwards.
    out.ErasePayload(kMessageSetPayloadUrl);
  } else {
    SetMessageSetPayload(payloads, &out);
  }
  return out;
}

std::string InternalGetMessageSetPayloadString(const absl::Status& status) {
  absl::optional<absl::Cord> bytes = status.GetPayload(kMessageSetPayloadUrl);
  // Absent and empty payloads both give ""; HasPayload tells them apart.
  return bytes ? std::string(*bytes) : std::string();
}

ostrand::rpc::Status SaveStatusAsRpcStatus(const absl::Status& status) {
  ostrand::rpc::Status rpc_status;
  const int code = static_cast<int>(status.code());
  rpc_status.set_code(code >= 0 && code <= 16 ? code : 2);
  rpc_status.set_message(std::string(status.message()));
  status.ForEachPayload([&](absl::string_view key, const absl::Cord& value) {
    // Only debugging payloads are skipped. The space and message-set payloads go out as details,
    // which is how MakeStatusFromRpcStatus gets them back.
    if (status_internal::IsDebugPayloadKey(key)) return;
    google::protobuf::Any* any = rpc_status.add_details();
    any->set_type_url(std::string(key));
    any->set_value(std::string(value));
  });
  return rpc_status;
}

absl::Status MakeStatusFromRpcStatus(const ostrand::rpc::Status& rpc_status,
                                     absl::SourceLocation location) {
  if (rpc_status.code() == 0) return absl::OkStatus();
  absl::Status status = status_internal::NewStatus(static_cast<absl::StatusCode>(rpc_status.code()),
                                                   rpc_status.message(), location);
  for (const google::protobuf::Any& detail : rpc_status.details()) {
    // SetPayload replaces an entry with the same URL, so the last of several details sharing a
    // type URL wins.
    status.SetPayload(detail.type_url(), absl::Cord(detail.value()));
  }
  return status;
}

}  // namespace util
