// The SDK's log call: a level, a numbered message code and a printf-style
// message, written through the system log with the category "[Tolva]" and
// the code as "I-TLV%06ld".
//
//   TLVLog(TLVLogLevelWarning, 16000, "Failed to get file size at URL: %s, error: %s",
//          url.absolute_string(), error->Description());
//
// Code blocks: 3000 incompatible-model records, 4000 model download, 8000
// remote configuration, 15000 usage logging, 16000 files, 17000 model
// manifests, 21000 translator, 22000 translate-model loading, 27000 custom
// models.
#ifndef TOLVA_SDK_CORE_TLV_LOG_H_
#define TOLVA_SDK_CORE_TLV_LOG_H_

#include <string>

#include "absl/strings/str_format.h"
#include "absl/strings/string_view.h"

// Syslog severities; 5 is not used by the SDK.
enum TLVLogLevel : int {
  TLVLogLevelError = 3,
  TLVLogLevelWarning = 4,
  TLVLogLevelInfo = 6,
  TLVLogLevelDebug = 7,
};

// The subsystem text the SDK's lines carry.
inline constexpr char TLVLogSubsystem[] = "tolva-sdk";
inline constexpr char TLVLogCategory[] = "[Tolva]";

// "I-TLV" and the code in at least six digits: 21000 gives "I-TLV021000".
std::string TLVLogMessageCode(long code);

// Writes an already formatted message.
void TLVLogMessage(TLVLogLevel level, long code, absl::string_view message);

template <typename... Args>
void TLVLog(TLVLogLevel level, long code, const absl::FormatSpec<Args...>& format,
            const Args&... args) {
  TLVLogMessage(level, code, absl::StrFormat(format, args...));
}

#endif  // TOLVA_SDK_CORE_TLV_LOG_H_
