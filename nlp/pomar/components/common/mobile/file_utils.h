// Whole files for the toolkit: private read-only-in-effect memory maps
// (the file itself is never written), reading a file's bytes, and tests
// for files and directories.
//
//   ScopedMmap mapped(path);
//   if (mapped.handle().ok()) Use(mapped.handle().to_stringview());
//
//   std::string content;
//   if (file_utils::GetFileContent(path, &content)) ...
//
// Failures are logged through the toolkit's logger and reported by a false
// result or an empty handle.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_FILE_UTILS_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_FILE_UTILS_H_

#include <cstddef>
#include <string>

#include "absl/strings/string_view.h"

namespace nlp_pomar {
namespace mobile {

// A mapped region: its start (null when mapping failed) and length.
class MmapHandle {
 public:
  MmapHandle() = default;
  MmapHandle(void* start, size_t num_bytes) : start_(start), num_bytes_(num_bytes) {}

  void* start() const { return start_; }
  size_t num_bytes() const { return num_bytes_; }
  bool ok() const { return start_ != nullptr; }
  absl::string_view to_stringview() const {
    return ok() ? absl::string_view(static_cast<const char*>(start_), num_bytes_)
                : absl::string_view();
  }

 private:
  void* start_ = nullptr;
  size_t num_bytes_ = 0;
};

// The whole file, mapped privately (copy-on-write); an empty handle when it
// cannot be opened or mapped (an empty file cannot be mapped).
MmapHandle MmapFile(const std::string& path);
MmapHandle MmapFile(int fd);
// `size` bytes from `offset`; the mapping starts at the page boundary below
// `offset` and the handle at `offset`.
MmapHandle MmapFile(int fd, size_t offset, size_t size);

// Releases the whole mapping of a handle from MmapFile; true for an empty
// handle.
bool Unmap(MmapHandle handle);

// Owns one mapping.
class ScopedMmap {
 public:
  explicit ScopedMmap(const std::string& path) : handle_(MmapFile(path)) {}
  explicit ScopedMmap(int fd) : handle_(MmapFile(fd)) {}
  ScopedMmap(int fd, size_t offset, size_t size) : handle_(MmapFile(fd, offset, size)) {}
  ~ScopedMmap() { Unmap(handle_); }
  ScopedMmap(const ScopedMmap&) = delete;
  ScopedMmap& operator=(const ScopedMmap&) = delete;

  const MmapHandle& handle() const { return handle_; }

 private:
  MmapHandle handle_;
};

namespace file_utils {

// The file's bytes; false, after logging "Error opening " + path, when it
// cannot be mapped (`content` is then untouched).
bool GetFileContent(const std::string& path, std::string* content);
// Whether stat (following links) succeeds and the file-type bits include
// the regular-file (directory) bit.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

}  // namespace file_utils
}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_FILE_UTILS_H_
