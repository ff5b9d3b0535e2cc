/*
 * Manages temporary test directories and counts open descriptors through /proc.
 */
#include "testing/scratch_dir.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

namespace tolva_testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // The serial keeps objects of one process apart, the process id those of concurrent processes.
  static std::atomic<int> serial{0};
  path_ = fs::temp_directory_path() /
          ("tolva_scratch_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
  // An earlier process with the same id may have left files here.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // With an error_code, a failed removal does not throw from the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::Path(const std::string& relative) const {
  return (path_ / relative).string();
}

std::string ScratchDir::Write(const std::string& relative, const std::string& bytes) const {
  const fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are written before the
  // path is returned.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  return file.string();
}

int OpenDescriptorCount() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count - 1;
}

}  // namespace tolva_testing
