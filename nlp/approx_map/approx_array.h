// Bit-packed arrays of fixed-width unsigned elements (1 to 64 bits) stored as
// 64-bit little-endian words: the cells of the approximate tables. An array
// loaded through a reader over memory points into the reader's bytes (which
// must outlive it); otherwise it holds a private copy.
//
//   std::unique_ptr<nlp::ApproxArray> array =
//       nlp::ApproxArray::LoadApproxArray(reader, padding_factor);
//   if (array == nullptr) return false;
//   uint64_t cell = array->Get(i);  // i < array->addresses()
//
// Loading refuses a record whose elements would not lie inside its words
// (cells_ * 64 < addresses_ * width_) or whose layout is not the 64-bit one
// (width_ 1 to 64, cell_width_ 64, log_cell_width_ 6), so that Get of any
// index below addresses() stays inside the data. In-place words are read
// with memcpy: they are 8-aligned only when the padding factor is 1 or a
// multiple of 8.
#ifndef TOLVA_NLP_APPROX_MAP_APPROX_ARRAY_H_
#define TOLVA_NLP_APPROX_MAP_APPROX_ARRAY_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "absl/flags/declare.h"
#include "nlp/approx_map/public/input_reader.h"

ABSL_DECLARE_FLAG(bool, approx_map_mlock_varwidtharray);

namespace nlp {

static_assert(std::endian::native == std::endian::little,
              "approximate-map words are read as stored, little-endian");

template <typename T>
class VarWidthArray;

template <>
class VarWidthArray<unsigned long long> {
 public:
  VarWidthArray() = default;
  virtual ~VarWidthArray();
  VarWidthArray(const VarWidthArray&) = delete;
  VarWidthArray& operator=(const VarWidthArray&) = delete;

  // Reads the record body after the type code (and its filler).
  virtual bool Load(approx_map::InputReader* reader, int padding_factor);

  // Element i, for i below addresses().
  uint64_t Get(uint64_t index) const {
    // Loading fixed the layout to 64-bit words.
    const uint64_t p = index * static_cast<uint64_t>(width_);
    const uint64_t b = p >> 6;
    const unsigned f = static_cast<unsigned>(p & 63);
    // The second word is the next one, except for the last in-place word,
    // which is read again: an element that starts in it ends in it, and the
    // mask drops the bits that come from the repeat. (Shifting in two steps
    // gives 0 for f = 0 without a branch.)
    const uint64_t next = b + 1 < next_word_limit_ ? b + 1 : next_word_limit_;
    return ((Word(b) >> f) | ((Word(next) << 1) << (63 - f))) & mask_;
  }
  // Bit h of the word stream, for h below cells() * 64.
  bool GetBit(uint64_t h) const {
    return (static_cast<unsigned char>(data_[h >> 3]) >> (h & 7)) & 1;
  }

  // Replaces the data by an owned block of cells() + 1 words, zeroed when
  // `zero` is true. Always true.
  bool InitData(bool zero);
  // Unlocks and, when owned, frees the data.
  void ReleaseData();
  // Writes element i of owned data (for building tables); false for data in
  // place, an index not below addresses() or a value wider than the element.
  bool Set(uint64_t index, uint64_t value);

  uint64_t addresses() const { return addresses_; }
  int width() const { return width_; }
  uint64_t cells() const { return cells_; }
  int cell_width() const { return cell_width_; }
  int log_cell_width() const { return log_cell_width_; }
  uint64_t mask() const { return mask_; }
  int32_t padding() const { return padding_; }
  uint64_t ones() const { return ones_; }
  bool has_data() const { return data_ != nullptr; }
  bool data_in_place() const { return in_place_; }
  // The first byte of the words.
  const char* data() const { return data_; }

 protected:
  uint64_t Word(uint64_t b) const {
    uint64_t w;
    memcpy(&w, data_ + b * 8, sizeof(w));
    return w;
  }

  uint64_t addresses_ = 0;
  int32_t width_ = 0;
  uint64_t cells_ = 0;
  int32_t cell_width_ = 0;
  int64_t word_offset_mask_ = 0;
  int32_t log_cell_width_ = 0;
  // The words: into the reader's bytes (in place) or into owned_.
  const char* data_ = nullptr;
  bool in_place_ = false;
  // The last word Get may read: the spare word of an owned copy, the last
  // word of data in place.
  uint64_t next_word_limit_ = 0;
  std::unique_ptr<uint64_t[]> owned_;
  // Bytes of data_ this array locked into memory.
  uint64_t locked_bytes_ = 0;
  int32_t padding_ = 0;
  uint64_t mask_ = 0;
  uint64_t ones_ = 0;
};

class ApproxArray : public VarWidthArray<unsigned long long> {
 public:
  static constexpr int kApproxVarWidthArrayCode = 1;
  static constexpr int kFastApproxVarWidthArrayCode = 2;
  static constexpr int kApproxBitArrayCode = 3;

  virtual int GetType() = 0;

  // A new, empty array of type 1, 2 or 3; any other type is a programming
  // error.
  static std::unique_ptr<ApproxArray> GetApproxArray(int type);
  // Reads one array record; nothing on failure (reported at error severity).
  static std::unique_ptr<ApproxArray> LoadApproxArray(approx_map::InputReader* reader,
                                                      int padding_factor);
};

class ApproxVarWidthArray : public ApproxArray {
 public:
  int GetType() override { return kApproxVarWidthArrayCode; }
};

class FastApproxVarWidthArray : public ApproxArray {
 public:
  int GetType() override { return kFastApproxVarWidthArrayCode; }
  // Also refuses widths of 57 bits or more.
  bool Load(approx_map::InputReader* reader, int padding_factor) override;
  const uint8_t* bytes() const { return bytes_; }

 private:
  const uint8_t* bytes_ = nullptr;
};

class ApproxBitArray : public ApproxArray {
 public:
  int GetType() override { return kApproxBitArrayCode; }
  // An all-zero owned array of num_bits one-bit elements.
  bool Init(uint64_t num_bits);
  // Set bits among the first addresses() bits, divided by addresses().
  float Rho() const;
};

}  // namespace nlp

#endif  // TOLVA_NLP_APPROX_MAP_APPROX_ARRAY_H_
