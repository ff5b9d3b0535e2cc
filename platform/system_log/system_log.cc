/*
 * Builds one log line from its parts and hands it to a single destination. Write() formats the
 * text before taking the writer mutex, then passes it to the installed sink or, with time and
 * process added, to standard error. Replacing the sink takes the same mutex, so the sink cannot
 * change while a line is being delivered.
 */
#include "platform/system_log/system_log.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"

namespace platform::system_log {
namespace {

absl::Mutex& WriterMutex() {
  static auto* mu = new absl::Mutex;
  return *mu;
}

std::function<void(const std::string&)>& Sink() {
  static auto* sink = new std::function<void(const std::string&)>;
  return *sink;
}

std::string LevelName(int level) {
  static const char* const kNames[] = {"Emergency", "Alert",  "Critical", "Error",
                                       "Warning",   "Notice", "Info",     "Debug"};
  // Level 4 gives "Warning"; 12 or -1 lies outside the table and becomes "Level 12" or "Level -1".
  if (level >= 0 && level < 8) return kNames[level];
  return absl::StrCat("Level ", level);
}

}  // namespace

std::string FormatMessage(int level, absl::string_view subsystem, absl::string_view category,
                          absl::string_view message_code, absl::string_view message) {
  std::string line = absl::StrCat("<", LevelName(level), "> ");
  if (!subsystem.empty()) absl::StrAppend(&line, subsystem, " ");
  absl::StrAppend(&line, category, "[", message_code, "] ",
                  absl::StrReplaceAll(message, {{"\r", "\\r"}, {"\n", "\\n"}}));
  return line;
}

void Write(int level, absl::string_view subsystem, absl::string_view category,
           absl::string_view message_code, absl::string_view message) {
  std::string text = FormatMessage(level, subsystem, category, message_code, message);
  absl::MutexLock lock(&WriterMutex());
  // The sink runs with the mutex held, and absl::Mutex is not reentrant, so a sink must not call
  // Write() or SetSinkForTesting().
  if (Sink()) {
    Sink()(text);
    return;
  }
  std::string line =
      absl::StrCat(absl::FormatTime("%Y-%m-%d %H:%M:%E6S", absl::Now(), absl::LocalTimeZone()),
                   " ", program_invocation_short_name, "[", getpid(), "] ", text, "\n");
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}

void SetSinkForTesting(std::function<void(const std::string& line)> sink) {
  absl::MutexLock lock(&WriterMutex());
  Sink() = std::move(sink);
}

}  // namespace platform::system_log
