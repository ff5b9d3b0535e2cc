/*
 * Makes, rewrites and prints absl::Status values that carry an error space and its code as a
 * payload. Setting a message or a space builds a fresh status through MakeStatusWithCanonicalCode;
 * functions that keep payloads then merge the old ones in with CopyPayloads and
 * CopySourceLocations. One flag decides whether new errors also get a stack trace and source
 * locations. Traces are stored as nested length-delimited fields, written by
 * SaveStackTraceToStatus and read back by SavedTraces for StatusToString.
 */
#include "util/status/status.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/flags/flag.h"
#include "absl/status/status_payload_printer.h"
#include "absl/strings/cord.h"
#include "absl/strings/escaping.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/logging/stack_trace.h"

// Read again for each new error, so a change affects later statuses only; context already stored
// in a status is still copied and printed.
ABSL_FLAG(bool, util_status_save_stack_trace, false,
          "Record the stack and source locations of every error status made.");

namespace util {
namespace {

using status_internal::ErrorSpaceAndCode;
using status_internal::kErrorSpacePayloadUrl;
using status_internal::kMessageSetPayloadUrl;
using status_internal::kSourceLocationsPayloadKey;
using status_internal::kStackTracePayloadKey;

// Base-128 form, lowest seven bits first, with the top bit set on every byte but the last: 300
// becomes 0xAC 0x02.
void AppendVarint(uint64_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

// Consumes the varint from the front of `*bytes`. Returns false when the input ends early or when
// ten bytes in a row have the top bit set; `*value` is then untouched, but the bytes read are
// gone.
bool ReadVarint(absl::string_view* bytes, uint64_t* value) {
  uint64_t result = 0;
  for (int shift = 0; shift < 64 && !bytes->empty(); shift += 7) {
    const uint8_t byte = static_cast<uint8_t>(bytes->front());
    bytes->remove_prefix(1);
    result |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) {
      *value = result;
      return true;
    }
  }
  return false;
}

// One length-delimited field 1 holding `body`.
void AppendField1(absl::string_view body, std::string* out) {
  // The protobuf tag for field 1 with wire type 2: (1 << 3) | 2 is 0x0a.
  out->push_back(0x0a);
  AppendVarint(body.size(), out);
  out->append(body.data(), body.size());
}

// The bodies of every length-delimited field 1 of `bytes`; false when the
// bytes are not such a sequence.
bool SplitFields1(absl::string_view bytes, std::vector<absl::string_view>* bodies) {
  while (!bytes.empty()) {
    uint64_t length;
    if (bytes.front() != 0x0a) return false;
    bytes.remove_prefix(1);
    // The length must be checked before the cut below, because remove_prefix past the end is
    // undefined.
    if (!ReadVarint(&bytes, &length) || length > bytes.size()) return false;
    // The bodies are views into the caller's bytes and are valid only as long as those are. After
    // a false return, the ones found so far remain in the vector.
    bodies->push_back(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return true;
}

// The saved traces of a status, each its frames innermost first.
std::vector<std::vector<void*>> SavedTraces(const absl::Status& status) {
  std::vector<std::vector<void*>> traces;
  absl::optional<absl::Cord> payload = status.GetPayload(kStackTracePayloadKey);
  if (!payload) return traces;
  // Holds the flat copy that all the views below point into, so it must outlive both loops.
  std::string bytes(*payload);
  std::vector<absl::string_view> trace_bodies;
  if (!SplitFields1(bytes, &trace_bodies)) return traces;
  for (absl::string_view trace_body : trace_bodies) {
    std::vector<absl::string_view> packed;
    // A malformed trace is skipped alone, whereas malformed outer framing above gives no traces at
    // all.
    if (!SplitFields1(trace_body, &packed)) continue;
    std::vector<void*> frames;
    for (absl::string_view frame_bytes : packed) {
      uint64_t address;
      // A truncated address ends this run of frames and keeps those already read.
      while (!frame_bytes.empty() && ReadVarint(&frame_bytes, &address)) {
        frames.push_back(reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
      }
    }
    traces.push_back(std::move(frames));
  }
  return traces;
}

absl::optional<std::string> PrintPayload(absl::string_view key, const absl::Cord& payload) {
  if (key != kErrorSpacePayloadUrl) return absl::nullopt;
  std::string name;
  int code = 0;
  if (!status_internal::ErrorSpacePayload::Decode(std::string(payload), &name, &code)) return absl::nullopt;
  const ErrorSpace* space = ErrorSpaceAndCode(std::move(name), code).GetErrorSpace();
  return absl::StrCat(space->SpaceName(), "::", space->String(code));
}

// Its constructor installs PrintPayload during static initialization, so the printer is present
// only in programs that link this object file.
const status_internal::RegisterStatusPayloadPrinter kRegisterPayloadPrinter;

}  // namespace

absl::Status MakeStatus(const ErrorSpace* space, int code, absl::string_view message,
                        absl::SourceLocation location) {
  return status_internal::MakeStatusWithCanonicalCode(space, code, message, std::nullopt,
                                                      location);
}

bool HasErrorCode(const absl::Status& status, const ErrorSpace* space, int code) {
  if (code == 0) return status.ok();
  ErrorSpaceAndCode space_and_code = status_internal::ErrorSpacePayload::Retrieve(status);
  return space_and_code.code() == code && space_and_code.MatchErrorSpace(space);
}

bool HasErrorSpace(const absl::Status& status, const ErrorSpace* space) {
  return status_internal::ErrorSpacePayload::Retrieve(status).MatchErrorSpace(space);
}

absl::Status Annotate(const absl::Status& status, absl::string_view extra) {
  if (status.ok() || extra.empty()) return status;
  if (status.message().empty()) return SetMessage(status, extra);
  return SetMessage(status, absl::StrCat(status.message(), "; ", extra));
}

absl::Status SetMessage(const absl::Status& status, absl::string_view message) {
  ErrorSpaceAndCode space_and_code = status_internal::ErrorSpacePayload::Retrieve(status);
  // Passing status.code() as the override keeps a canonical code that SetCanonicalCode changed;
  // the space's own mapping would undo it. No location is given, so the old ones are carried over
  // without a new entry. With the debugging flag on, the rebuilt status records its own trace,
  // which CopyPayloads places after the old ones.
  absl::Status result = status_internal::MakeStatusWithCanonicalCode(
      space_and_code.GetErrorSpace(), space_and_code.code(), message, status.code(),
      std::nullopt);
  status_internal::CopyPayloads(status, &result);
  status_internal::CopySourceLocations(status, &result);
  return result;
}

absl::Status StripMessage(const absl::Status& status) {
  ErrorSpaceAndCode space_and_code = status_internal::ErrorSpacePayload::Retrieve(status);
  // Leaving out the two copy steps is what drops the payloads. The new status can still hold a
  // trace of its own when the debugging flag is on.
  return status_internal::MakeStatusWithCanonicalCode(
      space_and_code.GetErrorSpace(), space_and_code.code(), "", status.code(), std::nullopt);
}

absl::Status SetErrorSpaceAndCode(const absl::Status& status, const ErrorSpace* space, int code) {
  return SetMessageErrorSpaceAndCode(status, status.message(), space, code);
}

absl::Status SetMessageErrorSpaceAndCode(const absl::Status& status, absl::string_view message,
                                         const ErrorSpace* space, int code) {
  // Unlike SetMessage, this gives no override, so the new space's mapping picks the canonical
  // code. For code 0 the result is OK and both copy steps return at once, leaving nothing of the
  // old payloads.
  absl::Status result =
      status_internal::MakeStatusWithCanonicalCode(space, code, message, std::nullopt, std::nullopt);
  status_internal::CopyPayloads(status, &result);
  status_internal::CopySourceLocations(status, &result);
  return result;
}

void SetCanonicalCode(absl::StatusCode code, absl::Status* status) {
  if (status->code() == code) return;
  ErrorSpaceAndCode space_and_code = status_internal::ErrorSpacePayload::Retrieve(*status);
  const ErrorSpace* space = space_and_code.GetErrorSpace();
  if (space == CanonicalErrorSpace()) return;
  if (code == absl::StatusCode::kOk) code = space->CanonicalCode(space_and_code.code());
  // A space's status stays an error even where its mapping says OK.
  absl::Status result = code == absl::StatusCode::kOk
                            ? status_internal::MakeNonOkStatusWithOkCode(status->message())
                            : absl::Status(code, status->message());
  // The error-space payload is among those copied, which is how the space and its code survive the
  // change of canonical code.
  status->ForEachPayload([&](absl::string_view key, const absl::Cord& value) {
    if (key != kStackTracePayloadKey) result.SetPayload(key, value);
  });
  *status = std::move(result);
}

std::string StatusToString(const absl::Status& status) {
  if (status.ok()) return "OK";
  ErrorSpaceAndCode space_and_code = status_internal::ErrorSpacePayload::Retrieve(status);
  const ErrorSpace* space = space_and_code.GetErrorSpace();
  std::string text = absl::StrCat(space->SpaceName(), "::", space->String(space_and_code.code()),
                                  ": ", status.message());
  status.ForEachPayload([&](absl::string_view key, const absl::Cord& value) {
    // The error space already stands at the front of the text, and traces are printed separately
    // below.
    if (key == kErrorSpacePayloadUrl || key == kMessageSetPayloadUrl ||
        status_internal::IsDebugPayloadKey(key)) {
      return;
    }
    absl::StrAppend(&text, " [", key, "='", absl::CHexEscape(std::string(value)), "']");
  });
  for (const std::vector<void*>& frames : SavedTraces(status)) {
    text += "\n";
    base::DumpPCAndStackTrace(nullptr, frames.data(), static_cast<int>(frames.size()),
                              base::DebugWriteToString, &text);
  }
  return text;
}

absl::StatusCode ErrnoToCanonicalCode(int errno_value) {
  return absl::ErrnoToStatusCode(errno_value);
}

absl::Status ErrnoToCanonicalStatus(int errno_value, absl::string_view message) {
  absl::Status status = absl::ErrnoToStatus(errno_value, message);
  if (!status.ok() && status_internal::ShouldSaveDebugContext()) {
    SaveStackTraceToStatus(&status, base::SavedStackTrace::kMaxDepth, 1);
  }
  return status;
}

// Kept out of line so that it is a real stack frame; the skip + 1 below counts on that.
ABSL_ATTRIBUTE_NOINLINE void SaveStackTraceToStatus(absl::Status* status, int max_frames,
                                                    int skip) {
  if (status->ok() || max_frames <= 0) return;
  base::SavedStackTrace trace;
  trace.CreateCurrent(skip + 1);
  std::string packed;
  for (int i = 0; i < trace.depth && i < max_frames; ++i) {
    AppendVarint(reinterpret_cast<uintptr_t>(trace.stack[i]), &packed);
  }
  std::string one_trace;
  // Two layers: the inner field holds the packed addresses, the outer one marks a single trace.
  // One frame at address 0x10 is packed as 10, wrapped as 0a 01 10, then stored as 0a 03 0a 01 10.
  // Repeated fields are simply concatenated, so appending after the saved bytes adds a trace
  // without parsing the earlier ones.
  AppendField1(packed, &one_trace);
  std::string traces;
  if (absl::optional<absl::Cord> saved = status->GetPayload(kStackTracePayloadKey)) {
    traces = std::string(*saved);
  }
  AppendField1(one_trace, &traces);
  status->SetPayload(kStackTracePayloadKey, absl::Cord(traces));
}

std::vector<StatusSourceLocation> GetSourceLocations(const absl::Status& status) {
  std::vector<StatusSourceLocation> locations;
  absl::optional<absl::Cord> payload = status.GetPayload(kSourceLocationsPayloadKey);
  if (!payload) return locations;
  // The splitter takes over the temporary string and lives as long as the loop, so the entries
  // stay valid. SkipEmpty drops the empty piece after the last newline.
  for (absl::string_view entry : absl::StrSplit(std::string(*payload), '\n', absl::SkipEmpty())) {
    // The last colon separates the line, so a name may contain colons itself: "C:/a.cc:12" gives
    // "C:/a.cc" and 12. Entries without a readable number are skipped.
    const size_t colon = entry.rfind(':');
    int line = 0;
    if (colon == absl::string_view::npos || !absl::SimpleAtoi(entry.substr(colon + 1), &line)) {
      continue;
    }
    locations.push_back({std::string(entry.substr(0, colon)), line});
  }
  return locations;
}

// Empty on purpose: a reference to it makes the linker take in this object file, and with it the
// printer registration above.
void LinkErrorSpacePayloadReflection() {}

namespace status_internal {

bool IsDebugPayloadKey(absl::string_view key) {
  return key == kStackTracePayloadKey || key == kSourceLocationsPayloadKey;
}

bool ShouldSaveDebugContext() { return absl::GetFlag(FLAGS_util_status_save_stack_trace); }

absl::Status MakeStatusWithCanonicalCode(const ErrorSpace* space, int code,
                                         absl::string_view message,
                                         std::optional<absl::StatusCode> canonical_override,
                                         std::optional<absl::SourceLocation> location) {
  // No payload is attached here and the override is ignored, since the code itself says
  // everything.
  if (space == CanonicalErrorSpace() || code == 0) {
    return NewStatus(static_cast<absl::StatusCode>(code), message, location);
  }
  // The argument of value_or is evaluated even when an override is given, so `space` is
  // dereferenced in either case.
  const absl::StatusCode canonical = canonical_override.value_or(space->CanonicalCode(code));
  absl::Status status = canonical != absl::StatusCode::kOk
                            ? NewStatus(canonical, message, location)
                            : MakeNonOkStatusWithOkCode(message);
  // MakeNonOkStatusWithOkCode takes no location, so it is added here. On the other path NewStatus
  // has already recorded it, and adding it again would duplicate the entry.
  if (canonical == absl::StatusCode::kOk && location.has_value()) {
    AddSourceLocation(&status, *location);
  }
  // Needs a status that is already an error, because absl::Status ignores payloads set on OK.
  status_internal::ErrorSpacePayload::Set(space, code, &status);
  return status;
}

absl::Status MakeNonOkStatusWithOkCode(absl::string_view message) {
  return NewStatus(absl::StatusCode::kUnknown, message, std::nullopt);
}

// Kept out of line so that the skip of 1 below removes this function's own frame from the trace.
ABSL_ATTRIBUTE_NOINLINE absl::Status NewStatus(absl::StatusCode code, absl::string_view message,
                                               std::optional<absl::SourceLocation> location) {
  absl::Status status(code, message);
  if (status.ok() || !ShouldSaveDebugContext()) return status;
  if (location.has_value()) AddSourceLocation(&status, *location);
  SaveStackTraceToStatus(&status, base::SavedStackTrace::kMaxDepth, 1);
  return status;
}

void AddSourceLocation(absl::Status* status, absl::SourceLocation location) {
  if (status->ok() || !ShouldSaveDebugContext()) return;
  std::string text;
  if (absl::optional<absl::Cord> saved = status->GetPayload(kSourceLocationsPayloadKey)) {
    text = std::string(*saved);
  }
  // The closing newline lets CopySourceLocations join two lists by plain concatenation.
  absl::StrAppend(&text, location.file_name(), ":", location.line(), "\n");
  status->SetPayload(kSourceLocationsPayloadKey, absl::Cord(text));
}

void CopyPayloads(const absl::Status& from, absl::Status* to) {
  if (to->ok()) return;
  from.ForEachPayload([&](absl::string_view key, const absl::Cord& value) {
    // The target already has its own space and code, which SetMessageErrorSpaceAndCode may just
    // have changed, so the old payload must not overwrite them. For other keys the source's value
    // replaces the target's.
    if (key == kErrorSpacePayloadUrl || IsDebugPayloadKey(key)) return;
    to->SetPayload(key, value);
  });
  absl::optional<absl::Cord> from_traces = from.GetPayload(kStackTracePayloadKey);
  if (!from_traces) return;
  absl::Cord traces = *from_traces;
  // Joining the bytes joins the lists of traces, as each trace carries its own tag and length.
  if (absl::optional<absl::Cord> own = to->GetPayload(kStackTracePayloadKey)) traces.Append(*own);
  to->SetPayload(kStackTracePayloadKey, std::move(traces));
}

void CopySourceLocations(const absl::Status& from, absl::Status* to) {
  if (to->ok()) return;
  absl::optional<absl::Cord> from_locations = from.GetPayload(kSourceLocationsPayloadKey);
  if (!from_locations) return;
  // The target's own locations come first here, the reverse of the order used for traces.
  absl::Cord locations;
  if (absl::optional<absl::Cord> own = to->GetPayload(kSourceLocationsPayloadKey)) {
    locations = *own;
  }
  locations.Append(*from_locations);
  to->SetPayload(kSourceLocationsPayloadKey, std::move(locations));
}

RegisterStatusPayloadPrinter::RegisterStatusPayloadPrinter() {
  absl::status_internal::SetStatusPayloadPrinter(&PrintPayload);
}

}  // namespace status_internal
}  // namespace util
