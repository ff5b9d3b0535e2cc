/*
 * Walks once through a memory image and records where its parts lie. GeneralMemoryImageReader does
 * this in its constructor through a LowLevelMemReader, whose position moves past the signature,
 * the header, the index and then the blobs, so the order of the steps is the format itself. The
 * header must be parsed before the blobs, as it holds their sizes and alignment. Views point into
 * the caller's block, which must outlive them.
 */
#include "nlp/pomar/components/common/mobile/memory_image_reader.h"

#include <climits>
#include <cstring>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"

namespace nlp_pomar {
namespace mobile {

const char kMemoryImageSignature[] = "Memory image $5%1#o3-1x32";

bool LowLevelMemReader::Read(void* out, uint64_t n) {
  if (n > num_available_bytes_) {
    LOG(WARNING) << "Not enough bytes: available " << num_available_bytes_ << " < required " << n;
    return false;
  }
  if (n > 0) std::memcpy(out, current_, n);
  return Advance(n);
}

bool LowLevelMemReader::Advance(uint64_t n) {
  if (n > num_available_bytes_) return false;
  current_ += n;
  num_available_bytes_ -= n;
  num_consumed_bytes_ += n;
  return true;
}

bool LowLevelMemReader::ReadString(DataBlobView* view) {
  unsigned char size_bytes[4];
  // Checking the size first keeps Read from adding its own warning to the error below.
  if (num_available_bytes_ < sizeof(size_bytes) || !Read(size_bytes, sizeof(size_bytes))) {
    LOG(ERROR) << "Unable to read string size";
    return false;
  }
  // Assembling the bytes by shifts gives the same length on any host: 03 00 00 00 is 3. The casts
  // keep the shift by 24 in unsigned arithmetic.
  const uint32_t size = static_cast<uint32_t>(size_bytes[0]) |
                        static_cast<uint32_t>(size_bytes[1]) << 8 |
                        static_cast<uint32_t>(size_bytes[2]) << 16 |
                        static_cast<uint32_t>(size_bytes[3]) << 24;
  if (size > num_available_bytes_) {
    LOG(WARNING) << "Not enough bytes: " << num_available_bytes_ << " available < " << size
                 << " required";
    return false;
  }
  *view = DataBlobView(current_, size);
  return Advance(size);
}

bool LowLevelMemReader::ReadString(std::string* out) {
  DataBlobView view;
  if (!ReadString(&view)) return false;
  out->assign(static_cast<const char*>(view.data()), view.size());
  return true;
}

GeneralMemoryImageReader::GeneralMemoryImageReader(const void* start, uint64_t num_bytes)
    : start_(start), num_bytes_(start == nullptr ? 0 : num_bytes) {
  // Runs after the members are initialized, since it fills the header and the views.
  success_ = ReadMemoryImage();
}

DataBlobView GeneralMemoryImageReader::data_blob_view(int i) const {
  if (i < 0 || i >= num_data_blobs()) {
    LOG(ERROR) << "Blob index " << i << " outside range [0, " << num_data_blobs()
               << "); will return empty data chunk";
    return DataBlobView();
  }
  return data_blob_views_[i];
}

bool GeneralMemoryImageReader::ReadMemoryImage() {
  LowLevelMemReader reader(start_, num_bytes_);

  if (reader.GetNumAvailableBytes() < kMemoryImageSignatureSize) {
    LOG(ERROR) << "Not enough bytes to check signature";
    return false;
  }
  const std::string actual(reader.GetCurrent(), kMemoryImageSignatureSize);
  reader.Advance(kMemoryImageSignatureSize);
  const absl::string_view expected(kMemoryImageSignature, kMemoryImageSignatureSize);
  if (actual != expected) {
    LOG(ERROR) << "Different signature: actual \"" << actual << "\" != expected \"" << expected
               << "\"";
    return false;
  }

  DataBlobView header_view;
  if (!reader.ReadString(&header_view)) {
    LOG(ERROR) << "Unable to read header_proto_str";
    return false;
  }
  // The parser takes an int, so a larger size must be refused before the cast.
  if (header_view.size() > static_cast<uint64_t>(INT_MAX) ||
      !header_.ParseFromArray(header_view.data(), static_cast<int>(header_view.size()))) {
    LOG(ERROR) << "Unable to parse MemoryImageHeader";
    return false;
  }
  if (!header_.is_little_endian()) {
    LOG(ERROR) << "Memory image is " << "big" << " endian. "
               << "Local system is different and we don't currently support "
               << "conversion between the two.";
    return false;
  }

  if (!reader.ReadString(&trimmed_proto_serialization_)) {
    LOG(ERROR) << "Unable to read trimmed proto binary serialization";
    return false;
  }

  const int32_t alignment = header_.blob_alignment();
  for (int i = 0; i < header_.blob_info_size(); ++i) {
    // Also protects the remainder below from a zero divisor.
    if (alignment < 1) {
      LOG(ERROR) << "Unable to align for blob #" << i;
      return false;
    }
    // Consumed bytes equal the offset from the image start, so blobs are aligned within the image,
    // not by memory address. At offset 63 with alignment 8 the remainder is 7 and one byte is
    // skipped.
    const uint64_t remainder = reader.GetNumConsumedBytes() % static_cast<uint64_t>(alignment);
    if (remainder != 0 && !reader.Advance(alignment - remainder)) {
      LOG(ERROR) << "Unable to align for blob #" << i;
      return false;
    }
    const uint64_t size = header_.blob_info(i).num_bytes();
    // Comparing with what remains, instead of adding the size to an offset, cannot overflow for a
    // huge num_bytes.
    if (size > reader.GetNumAvailableBytes()) {
      LOG(ERROR) << "Not enough bytes for blob #" << i;
      return false;
    }
    // If a later blob fails, the views gathered so far stay available, so callers must check
    // success() first.
    data_blob_views_.emplace_back(reader.GetCurrent(), size);
    reader.Advance(size);
  }
  return true;
}

namespace internal {

// `parse` supplies the only step that depends on the message type: MemoryImageReader passes its
// ParseInto, and `proto` points to its message of type T.
bool ParseTrimmedProto(DataBlobView index, bool (*parse)(const void*, int, void*), void* proto) {
  // Views come from 4-byte lengths; the parser takes an int.
  if (index.size() > static_cast<uint64_t>(INT_MAX) ||
      !parse(index.data(), static_cast<int>(index.size()), proto)) {
    LOG(INFO) << "Unable to parse the trimmed proto";
    return false;
  }
  return true;
}

}  // namespace internal
}  // namespace mobile
}  // namespace nlp_pomar
