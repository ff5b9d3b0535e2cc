/*
 * Holds a shrunk array as two header words and a region of 64-bit words, and carries it to and
 * from streams. Building from values and reading a section both end by pointing data_ into region_
 * and binding a reader to data_ and header_. Copies share the region but bind readers of their
 * own. Write produces a single layout, while Read picks between two by the first four bytes, after
 * which both paths share the size check and the mapping of the words.
 */
#include "speech/portable/fst/compact/shrunk_data_and_reader.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "speech/portable/fst/compact/openfst_io.h"
#include "util/coding/shrunk_array.h"

namespace fst {
namespace {

constexpr int32_t kMagicNumber = 0x7EAF929D;
constexpr int32_t kFileVersion = 1;

using fst_io::ReadValue;
using fst_io::WriteValue;

}  // namespace

ShrunkDataAndReader::ShrunkDataAndReader(const std::vector<uint64_t>& values, int complexity) {
  // The members keep their defaults: zero header words, null data_ and no reader. Such an object
  // can still be written, as a section of size 0.
  if (values.empty()) return;
  std::vector<uint64_t> words;
  ShrunkArray::Write(values.data(), values.size(), complexity, header_, &words);
  const size_t bytes = words.size() * sizeof(uint64_t);
  region_ = fst_io::AllocateRegion(bytes, alignof(uint64_t));
  CHECK(region_ != nullptr) << "ShrunkDataAndReader: no memory for " << bytes << " bytes";
  // An empty vector may return a null data(), which memcpy must not be given even for zero bytes.
  if (bytes > 0) std::memcpy(fst_io::RegionMutableData(*region_), words.data(), bytes);
  data_ = static_cast<const uint64_t*>(fst_io::RegionData(*region_));
  size_ = static_cast<int64_t>(words.size());
  BindNewReader();
}

ShrunkDataAndReader::ShrunkDataAndReader(const ShrunkDataAndReader& other)
    : data_(other.data_), size_(other.size_), region_(other.region_) {
  header_[0] = other.header_[0];
  header_[1] = other.header_[1];
  // The reader keeps a cursor, so it is made anew rather than shared. A source without a reader
  // gives a copy without one.
  if (other.reader_ != nullptr) BindNewReader();
}

ShrunkDataAndReader& ShrunkDataAndReader::operator=(const ShrunkDataAndReader& other) {
  if (this == &other) return *this;
  header_[0] = other.header_[0];
  header_[1] = other.header_[1];
  data_ = other.data_;
  size_ = other.size_;
  region_ = other.region_;
  // Without this, assigning from an object that has no reader would leave the old one in place,
  // bound to the former words.
  reader_.reset();
  if (other.reader_ != nullptr) BindNewReader();
  return *this;
}

ShrunkDataAndReader::ShrunkDataAndReader(ShrunkDataAndReader&& other) noexcept
    : data_(other.data_),
      size_(other.size_),
      reader_(std::move(other.reader_)),
      region_(std::move(other.region_)) {
  header_[0] = other.header_[0];
  header_[1] = other.header_[1];
}

ShrunkDataAndReader& ShrunkDataAndReader::operator=(ShrunkDataAndReader&& other) noexcept {
  if (this == &other) return *this;
  header_[0] = other.header_[0];
  header_[1] = other.header_[1];
  data_ = other.data_;
  size_ = other.size_;
  reader_ = std::move(other.reader_);
  region_ = std::move(other.region_);
  return *this;
}

ShrunkDataAndReader::~ShrunkDataAndReader() = default;

// data_ and header_ must be set before this is called, since the new reader is bound to both.
void ShrunkDataAndReader::BindNewReader() {
  reader_ = ShrunkArray::Reader::New();
  reader_->Bind(data_, header_);
}

bool ShrunkDataAndReader::Write(std::ostream& strm) const {
  WriteValue(strm, kMagicNumber);
  WriteValue(strm, kFileVersion);
  // The stream carries bytes while size_ counts words: 11 words are written as 88.
  WriteValue(strm, static_cast<int64_t>(size_ * sizeof(uint64_t)));
  WriteValue(strm, header_[0]);
  WriteValue(strm, header_[1]);
  if (!fst_io::AlignOutput(strm)) {
    LOG(ERROR) << "ShrunkDataAndReader::Write: Alignment failed.";
    return false;
  }
  // data_ is null in an object built from no values.
  if (size_ > 0) {
    strm.write(reinterpret_cast<const char*>(data_),
               static_cast<std::streamsize>(size_ * sizeof(uint64_t)));
  }
  // Flushing brings out errors that buffering would hide, before the stream's state is tested.
  strm.flush();
  if (!strm) {
    LOG(ERROR) << "ShrunkDataAndReader::Write: Write failed.";
    return false;
  }
  return true;
}

std::optional<ShrunkDataAndReader> ShrunkDataAndReader::Read(std::istream& strm, bool memory_map,
                                                             const std::string& source,
                                                             bool align) {
  ShrunkDataAndReader result;
  int64_t bytes = 0;
  int32_t magic = 0;
  ReadValue(strm, &magic);
  // An older section starts with padding zeros or with the low bytes of a size in whole words, a
  // multiple of 8. The magic number is odd, so neither can be taken for it.
  if (strm && magic == kMagicNumber) {
    int32_t version = 0;
    ReadValue(strm, &version);
    if (version != kFileVersion) {
      LOG(ERROR) << "ShrunkDataAndReader::Read: Incorrect file version: " << source;
      return std::nullopt;
    }
    // These results are not tested one by one: a failed read leaves the stream failed, its
    // position can then not be told, and AlignInput returns false.
    ReadValue(strm, &bytes);
    ReadValue(strm, &result.header_[0]);
    ReadValue(strm, &result.header_[1]);
    // The data are aligned whatever the caller asks.
    if (!fst_io::AlignInput(strm)) {
      LOG(ERROR) << "ShrunkDataAndReader::Read: Alignment failed: " << source;
      return std::nullopt;
    }
  } else {
    // Gives back the bytes tried as a magic number, since here they belong to the older layout. If
    // fewer than four were present the stream has failed and stays so, and a test below refuses
    // the section.
    for (int i = 0; i < 4; ++i) strm.unget();
    if (align && !fst_io::AlignInput(strm)) {
      LOG(ERROR) << "ShrunkDataAndReader::Read: Alignment failed: " << source;
      return std::nullopt;
    }
    ReadValue(strm, &bytes);
    if (!strm) {
      LOG(ERROR) << "ShrunkDataAndReader::Read: Failed to read size of region: " << source;
      return std::nullopt;
    }
    // The 8-byte size began at a multiple of 16, so this skips 8 bytes. The two header words then
    // fill 16, and the last alignment skips none.
    if (align && !fst_io::AlignInput(strm)) {
      LOG(ERROR) << "ShrunkDataAndReader::Read: Alignment failed: " << source;
      return std::nullopt;
    }
    ReadValue(strm, &result.header_[0]);
    ReadValue(strm, &result.header_[1]);
    if (align && !fst_io::AlignInput(strm)) {
      LOG(ERROR) << "ShrunkDataAndReader::Read: Alignment failed: " << source;
      return std::nullopt;
    }
  }
  // A negative size would ask for nearly all of the address space.
  if (bytes < 0) {
    LOG(ERROR) << "ShrunkDataAndReader::Read: Incorrect size of region: " << source;
    return std::nullopt;
  }
  if (strm) {
    result.region_ = fst_io::MapRegion(strm, memory_map, source, static_cast<size_t>(bytes));
  }
  if (!strm || result.region_ == nullptr) {
    LOG(ERROR) << "ShrunkDataAndReader::Read: Read failed: " << source;
    return std::nullopt;
  }
  result.data_ = static_cast<const uint64_t*>(fst_io::RegionData(*result.region_));
  // Only whole words count: 20 bytes would give 2. InBounds measures against this number.
  result.size_ = bytes / static_cast<int64_t>(sizeof(uint64_t));
  // A reader is bound even for a section of size 0, unlike in an object built from no values.
  result.BindNewReader();
  return result;
}

const std::string& ShrunkDataAndReader::Type() {
  // The string is never destroyed, so the reference stays valid while other statics are torn down.
  static const std::string* const type = new std::string("shrunk");
  return *type;
}

// Zero elements need no words, so an object without a reader passes for n = 0. The sign is tested
// before the cast, which would turn -1 into a huge count.
bool ShrunkDataAndReader::InBounds(int64_t n) const {
  if (n < 0) return false;
  if (n == 0) return true;
  if (reader_ == nullptr) return false;
  return reader_->InBounds(static_cast<size_t>(n), static_cast<size_t>(size_));
}

}  // namespace fst
