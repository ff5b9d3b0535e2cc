// Memory mappings that back a MemoryChunk: a whole file by path, a byte
// range of an open descriptor, or memory somebody else owns.
//
//   FileMMapFactory::Status status;
//   std::unique_ptr<MMap> map(FileMMapFactory::Create(
//       path, MMap::kReadOnly, /*create=*/false, 0, &status));
//   if (map == nullptr) LOG(WARNING) << "status " << status;
//
// Failures are reported only through the status code.
#ifndef I18N_INPUT_ENGINE_LIB_MMAP_H_
#define I18N_INPUT_ENGINE_LIB_MMAP_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace i18n_input::engine {

class MMap {
 public:
  enum AccessAttribute : int32_t {
    kReadOnly = 0,
    kReadWrite = 1,     // writes reach the file
    kPrivateWrite = 2,  // writes stay in memory
  };

  virtual ~MMap() = default;
  virtual AccessAttribute GetAccessAttribute() const = 0;
  virtual const uint8_t* GetBasePointer() const = 0;
  virtual uint64_t GetSize() const = 0;
};

class MMapBase : public MMap {
 public:
  AccessAttribute GetAccessAttribute() const override { return attribute_; }
  const uint8_t* GetBasePointer() const override { return base_; }
  uint64_t GetSize() const override { return size_; }

 protected:
  AccessAttribute attribute_ = kReadOnly;
  uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
};

// Status codes of FileMMapFactory.
struct FileMMapFactory {
  enum Status : int32_t {
    kCreated = 0,
    kMapped = 1,
    kCreateFailed = 3,
    kSizeFailed = 7,
    kMissing = 9,
    kEmptyPath = 10,
    kCreateSizeZero = 11,
    kMapFailed = 12,
    kOpenFailed = 13,
    kNegativeOffset = 15,
    kNegativeLength = 16,
  };

  // A new mapping of the file at `path`, or null. With `create` a missing
  // file is first made `size` zero bytes long (mode 0600).
  static class FileMMap* Create(const std::string& path, MMap::AccessAttribute attribute,
                                bool create, uint64_t size, Status* status);
  // A new mapping of `length` bytes at `offset` of `fd` (which stays the
  // caller's), or null. A range that passes the end of the file is refused
  // (kMapFailed): touching its pages would raise SIGBUS.
  static class FileMMapByFileDescriptor* CreateByFileDescriptor(
      int fd, int64_t offset, int64_t length, MMap::AccessAttribute attribute, Status* status);
};

class FileMMap : public MMapBase {
 public:
  explicit FileMMap(std::string path) : path_(std::move(path)) {}
  ~FileMMap() override { Reset(); }
  FileMMap(const FileMMap&) = delete;
  FileMMap& operator=(const FileMMap&) = delete;

  bool Initialize(AccessAttribute attribute, FileMMapFactory::Status* status);
  void Reset();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

class FileMMapByFileDescriptor : public MMapBase {
 public:
  FileMMapByFileDescriptor(int fd, int64_t offset, int64_t length)
      : fd_(fd), offset_(offset), length_(length) {}
  ~FileMMapByFileDescriptor() override { Reset(); }
  FileMMapByFileDescriptor(const FileMMapByFileDescriptor&) = delete;
  FileMMapByFileDescriptor& operator=(const FileMMapByFileDescriptor&) = delete;

  bool Initialize(AccessAttribute attribute, FileMMapFactory::Status* status);
  void Reset();
  // The page-aligned mapping actually made (base and size sit inside it).
  const uint8_t* mapped_address() const { return static_cast<const uint8_t*>(map_); }
  size_t mapped_length() const { return map_length_; }

 private:
  int fd_;
  int64_t offset_;
  int64_t length_;
  void* map_ = nullptr;
  size_t map_length_ = 0;
};

// Wraps memory it does not own; the destructor leaves it alone.
class PointerWrapperMMap : public MMap {
 public:
  PointerWrapperMMap(const void* pointer, uint64_t size, AccessAttribute attribute = kReadOnly)
      : attribute_(attribute), base_(static_cast<const uint8_t*>(pointer)), size_(size) {}
  AccessAttribute GetAccessAttribute() const override { return attribute_; }
  const uint8_t* GetBasePointer() const override { return base_; }
  uint64_t GetSize() const override { return size_; }

 private:
  AccessAttribute attribute_;
  const uint8_t* base_;
  uint64_t size_;
};

// The system page size, read once.
size_t PageSize();

}  // namespace i18n_input::engine

#endif  // I18N_INPUT_ENGINE_LIB_MMAP_H_
