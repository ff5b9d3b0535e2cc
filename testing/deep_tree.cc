/*
 * Builds a chain of nested directories, each with a one-byte file, by opening every level below
 * the root relative to its parent's descriptor, so the path length limit does not bound the depth.
 * A separate guard can lower the process's soft descriptor limit and restores the saved one when
 * destroyed.
 */
#include "testing/deep_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/scratch_dir.h"

namespace tolva_testing {

bool MakeDeepTree(const std::string& root, int depth) {
  if (mkdir(root.c_str(), 0755) != 0) return false;
  int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; dir >= 0; ++level) {
    const int file = openat(dir, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const bool written = file >= 0 && write(file, "x", 1) == 1;
    if (file >= 0) close(file);
    if (!written) break;
    if (level == depth) {
      close(dir);
      return true;
    }
    const int next = mkdirat(dir, "d", 0755) == 0
                         ? openat(dir, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                         : -1;
    // The parent is closed at each step, so open descriptors do not add up with the depth.
    close(dir);
    dir = next;
  }
  if (dir >= 0) close(dir);
  return false;
}

DescriptorLimit::DescriptorLimit(int headroom) {
  getrlimit(RLIMIT_NOFILE, &saved_);
  rlimit lowered = saved_;
  lowered.rlim_cur = static_cast<rlim_t>(OpenDescriptorCount() + headroom);
  if (lowered.rlim_cur < saved_.rlim_cur) setrlimit(RLIMIT_NOFILE, &lowered);
}

DescriptorLimit::~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

}  // namespace tolva_testing
