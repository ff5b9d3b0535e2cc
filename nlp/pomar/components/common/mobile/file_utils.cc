/*
 * Maps files into memory and builds whole-file reading on top of that. The path form of MmapFile
 * opens the file and hands the descriptor to the next form, which finds the size and calls the
 * form that does the mapping. Unmap undoes the page alignment done there.
 */
#include "nlp/pomar/components/common/mobile/file_utils.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "nlp/pomar/components/common/mobile/pomar_logging.h"

namespace nlp_pomar {
namespace mobile {
namespace {

size_t PageSize() {
  static const size_t page_size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page_size;
}

// Closes its descriptor when it goes.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (close(fd_) != 0) {
      POMAR_LOG(ERROR) << "Error closing file descriptor: " << std::strerror(errno);
    }
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  const int fd_;
};

}  // namespace

// The mapping outlives the descriptor, so closer may close it on return. The descriptor form
// leaves closing to its caller.
MmapHandle MmapFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    POMAR_LOG(ERROR) << "Error opening " << path << ": " << std::strerror(errno);
    return MmapHandle();
  }
  FileCloser closer(fd);
  return MmapFile(fd);
}

MmapHandle MmapFile(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    POMAR_LOG(ERROR) << "Unable to stat fd: " << std::strerror(errno);
    return MmapHandle();
  }
  return MmapFile(fd, 0, static_cast<size_t>(info.st_size));
}

// mmap needs a page-aligned offset. With 4096-byte pages, offset 5000 and size 3 give delta 904:
// 907 bytes are mapped from 4096, and the handle starts 904 bytes in.
MmapHandle MmapFile(int fd, size_t offset, size_t size) {
  const size_t delta = offset % PageSize();
  // MAP_PRIVATE allows PROT_WRITE on a descriptor opened read-only, since written pages are copied
  // and never reach the file.
  void* start = mmap(nullptr, size + delta, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd,
                     static_cast<off_t>(offset - delta));
  if (start == MAP_FAILED) {
    POMAR_LOG(ERROR) << "Error while mmapping: " << std::strerror(errno);
    return MmapHandle();
  }
  return MmapHandle(static_cast<char*>(start) + delta, size);
}

// Handles are plain copies that still say ok() after this, so a mapping must be released through
// one of them only.
bool Unmap(MmapHandle handle) {
  if (!handle.ok()) return true;
  const uintptr_t start = reinterpret_cast<uintptr_t>(handle.start());
  // Mappings start on a page boundary, so the remainder of the address is the delta MmapFile
  // added.
  const size_t delta = start % PageSize();
  if (munmap(reinterpret_cast<void*>(start - delta), handle.num_bytes() + delta) != 0) {
    POMAR_LOG(ERROR) << "Error during Unmap / munmap: " << std::strerror(errno);
    return false;
  }
  return true;
}

namespace file_utils {

bool GetFileContent(const std::string& path, std::string* content) {
  ScopedMmap mapped(path);
  if (!mapped.handle().ok()) {
    POMAR_LOG(ERROR) << "Error opening " << path;
    return false;
  }
  // Copies the bytes out before mapped releases them at the end of the function.
  content->assign(static_cast<const char*>(mapped.handle().start()), mapped.handle().num_bytes());
  return true;
}

bool FileExists(const std::string& path) {
  struct stat info;
  // info is filled only when stat succeeds, so the result must be tested first.
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT & S_IFREG) != 0;
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT & S_IFDIR) != 0;
}

}  // namespace file_utils
}  // namespace mobile
}  // namespace nlp_pomar
