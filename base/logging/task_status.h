// The task's status file: when the environment names a status directory
// ("OSTRAND_STATUS_DIR"), a failing process leaves its last words in
// "<dir>/STATUS", optionally followed by a link to its symbolised stack.
//
//   base::TaskStatus::CreateStatusFile("out of memory in decoder", true);
#ifndef TOLVA_BASE_LOGGING_TASK_STATUS_H_
#define TOLVA_BASE_LOGGING_TASK_STATUS_H_

#include "absl/strings/string_view.h"

namespace base {

class TaskStatus {
 public:
  // Writes `content` to "<dir>/STATUS.new" and renames it over
  // "<dir>/STATUS". True when no directory is set (nothing written) or the
  // file is in place; false when it could not be written. errno is kept.
  static bool CreateStatusFile(absl::string_view content, bool symbolize);

  // Writes a link to the symbolised current stack to `fd`, when a stack
  // trace hook is installed in Abseil's debugging support. errno is kept.
  static void RunSymbolizeUrlEmitter(int fd);
};

// A stack-dump writer: writes `text` to the descriptor carried in `fd`
// (cast to a pointer) with one write call; failures are raw-logged. errno
// is kept.
void DebugWriteToFD(const char* text, void* fd);

}  // namespace base

#endif  // TOLVA_BASE_LOGGING_TASK_STATUS_H_
