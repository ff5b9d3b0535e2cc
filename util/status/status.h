// Statuses in error spaces: making them, reading their space and code back,
// rewriting their message or code while keeping space and payloads, and
// their text form.
//
//   absl::Status s = util::MakeStatus(util::PosixErrorSpace(), ENOENT, "no model");
//   util::HasErrorCode(s, util::PosixErrorSpace(), ENOENT);   // true
//   s.code();                                                  // kNotFound
//   util::StatusToString(s);   // "util::PosixErrorSpace::No such file or directory: no model"
//   util::Annotate(s, "while loading");   // message "no model; while loading"
//
// Debugging context. While the process-wide flag util_status_save_stack_trace
// is on, every non-OK status made here (and by the status builder) records
// the stack that made it and its source locations. The packaged absl::Status
// holds neither, so both travel as payloads under keys of their own
// (kStackTracePayloadKey, kSourceLocationsPayloadKey); StatusToString prints
// the traces at its end but never lists these payloads, and they are never
// saved into status messages. Off by default, so that statuses made from
// different places still compare equal.
#ifndef TOLVA_UTIL_STATUS_STATUS_H_
#define TOLVA_UTIL_STATUS_STATUS_H_

#include <optional>
#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/types/source_location.h"
#include "util/status/error_codes.h"
#include "util/status/error_space.h"

ABSL_DECLARE_FLAG(bool, util_status_save_stack_trace);

namespace util {

// Code 0 gives OK (the message is dropped). The canonical space gives the
// plain status of that code. Any other space gives a status of the space's
// canonical code for `code` carrying the space and code as its payload; where
// the space maps a non-zero code to OK the status is still an error (see
// status_internal::MakeNonOkStatusWithOkCode).
absl::Status MakeStatus(const ErrorSpace* space, int code, absl::string_view message,
                        absl::SourceLocation location = absl::SourceLocation::current());

// For code 0 whether the status is OK; otherwise whether it carries that
// space and code.
bool HasErrorCode(const absl::Status& status, const ErrorSpace* space, int code);
bool HasErrorSpace(const absl::Status& status, const ErrorSpace* space);

// New statuses from old ones; the argument is left alone. Space, code,
// payloads and source locations are kept unless said otherwise.
//
// The message followed by "; " and `extra` (just `extra` for an empty
// message); an OK status or empty `extra` gives the status unchanged.
absl::Status Annotate(const absl::Status& status, absl::string_view extra);
absl::Status SetMessage(const absl::Status& status, absl::string_view message);
// Space and code only: payloads and source locations are dropped.
absl::Status StripMessage(const absl::Status& status);
// The canonical code follows from the new space.
absl::Status SetErrorSpaceAndCode(const absl::Status& status, const ErrorSpace* space, int code);
absl::Status SetMessageErrorSpaceAndCode(const absl::Status& status, absl::string_view message,
                                         const ErrorSpace* space, int code);
// Changes `*status` in place to carry the canonical `code` (0: the space's
// own mapping) while keeping its space, code and payloads. Statuses of the
// canonical space are left alone.
void SetCanonicalCode(absl::StatusCode code, absl::Status* status);

// "OK", or the space name, "::", the space's text for the code, ": " and the
// message, then each other payload as " [key='bytes']" (C-escaped), then the
// saved stack traces.
std::string StatusToString(const absl::Status& status);

absl::StatusCode ErrnoToCanonicalCode(int errno_value);
// The code of `errno_value`; the message is `message`, ": " and the
// system's text for the error.
absl::Status ErrnoToCanonicalStatus(int errno_value, absl::string_view message);

// Records the calling stack (at most `max_frames`, up to 32, skipping `skip`
// frames besides this one) as a saved trace of a non-OK status.
void SaveStackTraceToStatus(absl::Status* status, int max_frames, int skip);

// A source location recorded in a status.
struct StatusSourceLocation {
  std::string file_name;
  int line;
  bool operator==(const StatusSourceLocation& other) const {
    return line == other.line && file_name == other.file_name;
  }
};
// The status's source locations, oldest first.
std::vector<StatusSourceLocation> GetSourceLocations(const absl::Status& status);

// Makes sure the error-space payload support is part of the program.
void LinkErrorSpacePayloadReflection();

namespace status_internal {

inline constexpr absl::string_view kMessageSetPayloadUrl =
    "type.googleapis.com/util.MessageSetPayload";
// Saved stack traces: the wire form of util::StackTraces.
inline constexpr absl::string_view kStackTracePayloadKey = "AbslStatusStackTracePayload";
// Source locations: "file:line\n" each, oldest first.
inline constexpr absl::string_view kSourceLocationsPayloadKey = "AbslStatusSourceLocationsPayload";

// Keys that the status library keeps for itself: never listed, printed or
// saved as payloads.
bool IsDebugPayloadKey(absl::string_view key);

// Whether statuses made now record stack traces and source locations.
bool ShouldSaveDebugContext();

// The common step of MakeStatus: `canonical_override`, when given, replaces
// the space's mapping; without a location none is recorded.
absl::Status MakeStatusWithCanonicalCode(const ErrorSpace* space, int code,
                                         absl::string_view message,
                                         std::optional<absl::StatusCode> canonical_override,
                                         std::optional<absl::SourceLocation> location);

// A status of a space that maps its code to OK. absl::Status cannot be an
// error with code 0, so it is made UNKNOWN: the failure stays a failure.
absl::Status MakeNonOkStatusWithOkCode(absl::string_view message);

// A plain status of `code`, with the debugging context when it is on.
absl::Status NewStatus(absl::StatusCode code, absl::string_view message,
                       std::optional<absl::SourceLocation> location);

// Appends `location` to a non-OK status's source locations (when the
// debugging context is on).
void AddSourceLocation(absl::Status* status, absl::SourceLocation location);

// Every payload of `from` but its error-space payload onto `to`; saved
// stack traces become from's followed by to's.
void CopyPayloads(const absl::Status& from, absl::Status* to);
// Appends from's source locations to to's.
void CopySourceLocations(const absl::Status& from, absl::Status* to);

// The installer of the status type's payload printer, which prints the
// error-space payload as "space::text". One instance runs at start-up.
class RegisterStatusPayloadPrinter {
 public:
  RegisterStatusPayloadPrinter();
};

}  // namespace status_internal
}  // namespace util

#endif  // TOLVA_UTIL_STATUS_STATUS_H_
