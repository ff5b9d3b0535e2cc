// Readers of memory images: one block of bytes holding a header, an index
// message and raw data blobs, read in place (no blob is copied).
//
//   offset 0    25 bytes  "Memory image $5%1#o3-1x32"
//   25          4 + H     H, then a MemoryImageHeader
//   29 + H      4 + T     T, then the index message
//   33 + H + T  ...       the blobs, each padded to start at a multiple of
//                         the header's blob_alignment
//
//   MemoryImageReader<memory_image::DataStoreProto> reader(data, size);
//   if (reader.success()) {
//     DataBlobView blob = reader.data_blob_view(0);
//   }
//
// Lengths are little-endian uint32. Every check that fails is logged and
// leaves the reader unsuccessful; nothing is read outside the block.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_MEMORY_IMAGE_READER_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_MEMORY_IMAGE_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/memory_image.pb.h"

namespace nlp_pomar {
namespace mobile {

// A view of bytes inside an image; null with size 0 is the empty view.
class DataBlobView {
 public:
  DataBlobView() = default;
  DataBlobView(const void* data, uint64_t size) : data_(data), size_(size) {}

  const void* data() const { return data_; }
  uint64_t size() const { return size_; }
  absl::string_view ToStringView() const {
    return data_ == nullptr ? absl::string_view()
                            : absl::string_view(static_cast<const char*>(data_), size_);
  }

 private:
  const void* data_ = nullptr;
  uint64_t size_ = 0;
};

// Reads forward through a block of bytes.
class LowLevelMemReader {
 public:
  LowLevelMemReader(const void* start, uint64_t num_available_bytes)
      : current_(static_cast<const char*>(start)),
        num_available_bytes_(start == nullptr ? 0 : num_available_bytes) {}

  // Copies n bytes and advances; false, with a warning, when fewer remain.
  bool Read(void* out, uint64_t n);
  // A 4-byte length L, then a view of the next L bytes.
  bool ReadString(DataBlobView* view);
  bool ReadString(std::string* out);
  // Advances n bytes; false when fewer remain.
  bool Advance(uint64_t n);

  const char* GetCurrent() const { return current_; }
  uint64_t GetNumAvailableBytes() const { return num_available_bytes_; }
  uint64_t GetNumConsumedBytes() const { return num_consumed_bytes_; }

 private:
  const char* current_;
  uint64_t num_available_bytes_;
  uint64_t num_consumed_bytes_ = 0;
};

class GeneralMemoryImageReader {
 public:
  // Reads the image at once; a null start reads as an empty image.
  GeneralMemoryImageReader(const void* start, uint64_t num_bytes);
  GeneralMemoryImageReader(const GeneralMemoryImageReader&) = delete;
  GeneralMemoryImageReader& operator=(const GeneralMemoryImageReader&) = delete;
  virtual ~GeneralMemoryImageReader() = default;

  bool success() const { return success_; }
  const MemoryImageHeader& header() const { return header_; }
  int num_data_blobs() const { return static_cast<int>(data_blob_views_.size()); }
  // The empty view, after an error log, for i outside [0, blobs).
  DataBlobView data_blob_view(int i) const;
  DataBlobView trimmed_proto_serialization() const { return trimmed_proto_serialization_; }

 protected:
  void set_success(bool success) { success_ = success; }

 private:
  bool ReadMemoryImage();

  const void* const start_;
  const uint64_t num_bytes_;
  MemoryImageHeader header_;
  std::vector<DataBlobView> data_blob_views_;
  DataBlobView trimmed_proto_serialization_;
  bool success_ = false;
};

namespace internal {
// False, after logging "Unable to parse the trimmed proto", when `index` is
// no message of the parser's type.
bool ParseTrimmedProto(DataBlobView index, bool (*parse)(const void*, int, void*), void* proto);
}  // namespace internal

// Also parses the index message, of type T.
template <class T>
class MemoryImageReader : public GeneralMemoryImageReader {
 public:
  MemoryImageReader(const void* start, uint64_t num_bytes)
      : GeneralMemoryImageReader(start, num_bytes) {
    if (!success()) return;
    if (!internal::ParseTrimmedProto(trimmed_proto_serialization(), &ParseInto, &trimmed_proto_)) {
      set_success(false);
    }
  }

  const T& trimmed_proto() const { return trimmed_proto_; }

 private:
  static bool ParseInto(const void* data, int size, void* proto) {
    return static_cast<T*>(proto)->ParseFromArray(data, size);
  }

  T trimmed_proto_;
};

// The signature at the start of every image (25 bytes, no terminator).
extern const char kMemoryImageSignature[];
constexpr int kMemoryImageSignatureSize = 25;

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_MEMORY_IMAGE_READER_H_
