/*
 * Leaves a process's last message in a status file: the text goes to a temporary file first and
 * rename() then puts it in place, so a reader of STATUS meets the previous file until the new one
 * is ready. The optional trace link is added before the rename, its middle part produced by
 * Abseil's hook through DebugWriteToFD. The public functions restore errno on return.
 */
#include "base/logging/task_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "absl/base/internal/raw_logging.h"
#include "absl/debugging/internal/examine_stack.h"
#include "absl/log/log.h"
#include "base/logging/stack_trace.h"

namespace base {
namespace {

// Restores errno when the scope ends.
class ErrnoSaver {
 public:
  ErrnoSaver() : saved_(errno) {}
  ~ErrnoSaver() { errno = saved_; }

 private:
  int saved_;
};

// write() may accept only part of the text: if it takes 4 of 10 bytes, the loop goes on with the
// other 6. A call interrupted before writing anything is repeated.
bool WriteAll(int fd, absl::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool TaskStatus::CreateStatusFile(absl::string_view content, bool symbolize) {
  // Declared first and so destroyed last, after the strings below have released their memory.
  ErrnoSaver errno_saver;
  const char* dir = std::getenv("OSTRAND_STATUS_DIR");
  if (dir == nullptr) return true;
  const std::string path = std::string(dir) + "/STATUS";
  const std::string temporary = path + ".new";
  // A link planted at the temporary name is not followed.
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  if (!WriteAll(fd, content)) {
    LOG(ERROR) << "Failed to write status: " << std::strerror(errno);
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  if (symbolize) RunSymbolizeUrlEmitter(fd);
  close(fd);
  // Both names share a directory, as rename() cannot move a file across file systems.
  return rename(temporary.c_str(), path.c_str()) == 0;
}

void TaskStatus::RunSymbolizeUrlEmitter(int fd) {
  ErrnoSaver errno_saver;
  absl::debugging_internal::SymbolizeUrlEmitter emitter =
      absl::debugging_internal::GetDebugStackTraceHook();
  if (emitter == nullptr) return;
  static constexpr char kHeader[] = " <a href=\"";
  static constexpr char kFooter[] = "\"><b>stack trace</b></a>";
  if (write(fd, kHeader, sizeof(kHeader) - 1) < 0) {
    LOG(ERROR) << "Failed to write symbolize header: " << std::strerror(errno);
  }
  SavedStackTrace trace;
  // Skip 1 leaves out this function's frame too.
  trace.CreateCurrent(1);
  // The descriptor travels inside the pointer argument; DebugWriteToFD casts it back, so it must
  // never be dereferenced.
  emitter(trace.stack, trace.depth, DebugWriteToFD,
          reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  if (write(fd, kFooter, sizeof(kFooter) - 1) < 0) {
    LOG(ERROR) << "Failed to write symbolize footer: " << std::strerror(errno);
  }
}

void DebugWriteToFD(const char* text, void* fd) {
  ErrnoSaver errno_saver;
  const int descriptor = static_cast<int>(reinterpret_cast<intptr_t>(fd));
  if (write(descriptor, text, std::strlen(text)) < 0) {
    ABSL_RAW_LOG(ERROR, "Failed to write debug info: %s", std::strerror(errno));
  }
}

}  // namespace base
