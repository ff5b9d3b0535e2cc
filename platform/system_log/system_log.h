// The system log writer: one line per message on standard error, with the
// time, the process, the level, the subsystem and category, and the message
// code.
//
//   platform::system_log::Write(platform::system_log::kWarning, "tolva-sdk", "[Tolva]",
//                               "I-TLV021000", "Completion handler was nil.");
//
// writes
//
//   2024-05-01 12:00:00.123456 tolva-app[4242] <Warning> tolva-sdk [Tolva][I-TLV021000] Completion handler was nil.
//
// Line breaks inside the message are written as "\n", so each message stays
// one line. Safe to call from any thread; lines are never interleaved.
#ifndef TOLVA_PLATFORM_SYSTEM_LOG_SYSTEM_LOG_H_
#define TOLVA_PLATFORM_SYSTEM_LOG_SYSTEM_LOG_H_

#include <functional>
#include <string>

#include "absl/strings/string_view.h"

namespace platform::system_log {

// Levels are syslog severities.
enum Level : int {
  kError = 3,
  kWarning = 4,
  kNotice = 5,
  kInfo = 6,
  kDebug = 7,
};

void Write(int level, absl::string_view subsystem, absl::string_view category,
           absl::string_view message_code, absl::string_view message);

// The line Write() prints, without time and process, and without the final
// line break: "<Warning> tolva-sdk [Tolva][I-TLV021000] text". An empty
// subsystem is left out.
std::string FormatMessage(int level, absl::string_view subsystem, absl::string_view category,
                          absl::string_view message_code, absl::string_view message);

// Sends the lines (as FormatMessage() makes them) to `sink` in place of
// standard error; an empty sink restores standard error. For tests.
void SetSinkForTesting(std::function<void(const std::string& line)> sink);

}  // namespace platform::system_log

#endif  // TOLVA_PLATFORM_SYSTEM_LOG_SYSTEM_LOG_H_
