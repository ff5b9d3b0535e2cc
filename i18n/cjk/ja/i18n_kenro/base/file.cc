/*
 * Reads and writes files through binary streams that stop the process when opening fails, and maps
 * whole files into memory, reporting failure as false. The streams keep their position between
 * calls, so each read or write continues where the last one ended. A mapping belongs to its
 * object: opening again, closing or destroying it unmaps the old bytes, and pointers into them die
 * then.
 */
#include "i18n/cjk/ja/i18n_kenro/base/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/string_view.h"

namespace i18n_kenro {

ReadableFile::ReadableFile(absl::string_view path)
    : is_(std::string(path), std::ios::binary | std::ios::in) {
  CHECK(is_) << "\"" << path << "\": " << strerror(errno);
}

bool ReadableFile::ReadLine(std::string* line) { return static_cast<bool>(std::getline(is_, *line)); }

bool ReadableFile::ReadAll(std::string* contents) {
  // Starts at the current position, so after one ReadLine it yields the second line onwards.
  contents->assign(std::istreambuf_iterator<char>(is_), std::istreambuf_iterator<char>());
  return true;
}

WritableFile::WritableFile(absl::string_view path)
    : os_(std::string(path), std::ios::binary | std::ios::out | std::ios::trunc) {
  CHECK(os_) << "\"" << path << "\": " << strerror(errno);
}

bool WritableFile::WriteString(absl::string_view data) {
  return Write(data.data(), static_cast<int>(data.size()));
}

bool WritableFile::Write(const char* data, int length) {
  os_.write(data, length);
  return static_cast<bool>(os_);
}

bool WritableFile::WriteLine(absl::string_view line) {
  if (!WriteString(line)) return false;
  os_ << "\n";
  return static_cast<bool>(os_);
}

Mmap::~Mmap() { Close(); }

bool Mmap::Open(absl::string_view path, absl::string_view mode) {
  // Comes before the mode check, so even a refused Open drops the previous mapping.
  Close();
  int flags, prot;
  if (mode == "r") {
    flags = O_RDONLY, prot = PROT_READ;
  } else if (mode == "r+") {
    flags = O_RDWR, prot = PROT_READ | PROT_WRITE;
  } else {
    LOG(WARNING) << "unknown open mode: " << path;
    return false;
  }
  // open() needs a terminating NUL, which a string_view need not have.
  const std::string file(path);
  const int fd = open(file.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    LOG(WARNING) << "open failed: " << path;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    LOG(WARNING) << "failed to get file size: " << path;
    close(fd);
    return false;
  }
  // A zero length makes mmap() fail, so an empty file ends in the warning below.
  void* p = mmap(nullptr, st.st_size, prot, MAP_SHARED, fd, 0);
  // The mapping outlives its descriptor.
  close(fd);
  if (p == MAP_FAILED) {
    LOG(WARNING) << "mmap() failed: " << path;
    return false;
  }
  text_ = static_cast<char*>(p);
  size_ = st.st_size;
  return true;
}

void Mmap::Close() {
  if (text_ != nullptr) munmap(text_, size_);
  text_ = nullptr;
  size_ = 0;
}

}  // namespace i18n_kenro
