/*
 * Maps files into memory, either a whole file by path or a byte range of an open descriptor. The
 * factory methods check arguments, create the file when asked, and hand a new object to the caller
 * once Initialize has succeeded. Initialize calls Reset first, so an object can be mapped again,
 * and each failing exit records a status before returning. Callers that don't need the status may
 * pass null.
 */
#include "i18n/input/engine/lib/mmap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace i18n_input::engine {
namespace {

void SetStatus(FileMMapFactory::Status* status, FileMMapFactory::Status value) {
  if (status != nullptr) *status = value;
}

int Protection(MMap::AccessAttribute attribute) {
  return attribute == MMap::kReadWrite || attribute == MMap::kPrivateWrite
             ? PROT_READ | PROT_WRITE
             : PROT_READ;
}

// Writes reach the file under MAP_SHARED; MAP_PRIVATE keeps them in this process's own pages.
int Sharing(MMap::AccessAttribute attribute) {
  return attribute == MMap::kPrivateWrite ? MAP_PRIVATE : MAP_SHARED;
}

}  // namespace

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

FileMMap* FileMMapFactory::Create(const std::string& path, MMap::AccessAttribute attribute,
                                  bool create, uint64_t size, Status* status) {
  if (path.empty()) {
    SetStatus(status, kEmptyPath);
    return nullptr;
  }
  auto map = std::make_unique<FileMMap>(path);
  bool created = false;
  if (access(path.c_str(), F_OK) != 0) {
    if (!create) {
      SetStatus(status, kMissing);
      return nullptr;
    }
    if (size == 0) {
      SetStatus(status, kCreateSizeZero);
      return nullptr;
    }
    // O_EXCL makes this fail if another process created the file after the access check.
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
      SetStatus(status, kCreateFailed);
      return nullptr;
    }
    const char zero = 0;
    // Writing one byte at size - 1 sets the length: for 4096, a zero at offset 4095. The bytes
    // before it read as zero.
    const bool sized = lseek(fd, static_cast<off_t>(size - 1), SEEK_SET) >= 0 &&
                       write(fd, &zero, 1) == 1;
    if (close(fd) != 0 || !sized) {
      SetStatus(status, kCreateFailed);
      return nullptr;
    }
    created = true;
  }
  // A failing Initialize has already set a more precise status.
  if (!map->Initialize(attribute, status)) return nullptr;
  SetStatus(status, created ? kCreated : kMapped);
  return map.release();
}

FileMMapByFileDescriptor* FileMMapFactory::CreateByFileDescriptor(
    int fd, int64_t offset, int64_t length, MMap::AccessAttribute attribute, Status* status) {
  if (offset < 0) {
    SetStatus(status, kNegativeOffset);
    return nullptr;
  }
  if (length < 0) {
    SetStatus(status, kNegativeLength);
    return nullptr;
  }
  auto map = std::make_unique<FileMMapByFileDescriptor>(fd, offset, length);
  if (!map->Initialize(attribute, status)) return nullptr;
  SetStatus(status, kMapped);
  return map.release();
}

bool FileMMap::Initialize(AccessAttribute attribute, FileMMapFactory::Status* status) {
  Reset();
  attribute_ = attribute;
  // A private writable mapping needs just read access to the file, so kPrivateWrite also works on
  // a file the process may not write.
  const bool read_only = attribute == kReadOnly || attribute == kPrivateWrite;
  fd_ = open(path_.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd_ < 0) {
    SetStatus(status, FileMMapFactory::kOpenFailed);
    return false;
  }
  struct stat st;
  // mmap rejects a length of 0, so an empty file ends here.
  if (fstat(fd_, &st) != 0 || st.st_size <= 0) {
    SetStatus(status, FileMMapFactory::kSizeFailed);
    Reset();
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, Protection(attribute), Sharing(attribute), fd_, 0);
  if (map == MAP_FAILED) {
    SetStatus(status, FileMMapFactory::kMapFailed);
    Reset();
    return false;
  }
  base_ = static_cast<uint8_t*>(map);
  size_ = size;
  return true;
}

void FileMMap::Reset() {
  // munmap needs the mapped size, so it runs before size_ is cleared.
  if (base_ != nullptr) munmap(base_, size_);
  base_ = nullptr;
  size_ = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool FileMMapByFileDescriptor::Initialize(AccessAttribute attribute,
                                          FileMMapFactory::Status* status) {
  Reset();
  attribute_ = attribute;
  struct stat st;
  // Touching pages past the end of a file raises SIGBUS, so the range must fit. Subtracting avoids
  // an overflow in offset + length.
  if (offset_ < 0 || length_ < 0 || fstat(fd_, &st) != 0 || st.st_size < offset_ ||
      st.st_size - offset_ < length_) {
    SetStatus(status, FileMMapFactory::kMapFailed);
    return false;
  }
  // mmap takes page-aligned offsets. With 4096-byte pages, offset 5000 becomes 4096 with in_page
  // 904, and base_ is moved forward by that much.
  const size_t in_page = static_cast<size_t>(offset_) % PageSize();
  const size_t map_length = in_page + static_cast<size_t>(length_);
  void* map = mmap(nullptr, map_length, Protection(attribute), Sharing(attribute), fd_,
                   static_cast<off_t>(offset_ - static_cast<int64_t>(in_page)));
  if (map == MAP_FAILED) {
    SetStatus(status, FileMMapFactory::kMapFailed);
    return false;
  }
  map_ = map;
  map_length_ = map_length;
  base_ = static_cast<uint8_t*>(map) + in_page;
  size_ = static_cast<uint64_t>(length_);
  return true;
}

// Unmaps from map_, since base_ may lie inside a page. The descriptor is left open for its owner.
void FileMMapByFileDescriptor::Reset() {
  if (map_ != nullptr) munmap(map_, map_length_);
  map_ = nullptr;
  map_length_ = 0;
  base_ = nullptr;
  size_ = 0;
}

}  // namespace i18n_input::engine
