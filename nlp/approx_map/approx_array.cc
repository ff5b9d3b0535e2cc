/*
 * Loads bit-packed array records from a reader and builds writable arrays in memory.
 * LoadApproxArray reads the type code, creates the matching subclass and calls its Load, which
 * takes the header, checks the layout, then points data_ into the reader's memory or copies the
 * words, and ends with the trailer. The reader only moves forward, so the reads must follow the
 * record's field order. InitData and ReleaseData keep the data pointer, ownership, lock size and
 * read limit in step with each other.
 */
#include "nlp/approx_map/approx_array.h"

#include <sys/mman.h>

#include <bit>
#include <cstdint>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "nlp/approx_map/padding.h"

// Consulted during each load, so a change affects only arrays loaded afterwards.
ABSL_FLAG(bool, approx_map_mlock_varwidtharray, true,
          "Lock the words of loaded approximate arrays into memory.");

namespace nlp {
namespace {

// Size of the record body from addresses_ to log_cell_width_.
constexpr uint64_t kArrayHeaderBytes = 28;
// Size of padding_, mask_ and ones_.
constexpr uint64_t kArrayTrailerBytes = 20;

// A shift by 64 is undefined in C++, so the full width is handled apart. Width 10 gives 0x3FF.
uint64_t WidthMask(int width) { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }

// A record whose elements all lie inside its 64-bit words.
bool WellFormedLayout(uint64_t addresses, int32_t width, uint64_t cells, int32_t cell_width,
                      int32_t log_cell_width) {
  if (width < 1 || width > 64 || cell_width != 64 || log_cell_width != 6) {
    LOG(ERROR) << "Unsupported ApproxArray layout: width_ " << width << ", cell_width_ "
               << cell_width << ", log_cell_width_ " << log_cell_width << ".";
    return false;
  }
  // The product is formed in 128 bits because it can wrap in 64: 2^62 elements of 64 bits need
  // 2^68 bits, which would become 0 and pass. With 2 cells, 12 elements of 10 bits fit (120 of
  // 128) and 13 do not. The cast of width relies on the range test above.
  if (static_cast<unsigned __int128>(cells) * 64 <
      static_cast<unsigned __int128>(addresses) * static_cast<unsigned>(width)) {
    LOG(ERROR) << "ApproxArray of " << addresses << " elements of " << width
               << " bits does not fit in " << cells << " cells.";
    return false;
  }
  return true;
}

}  // namespace

VarWidthArray<unsigned long long>::~VarWidthArray() { ReleaseData(); }

bool VarWidthArray<unsigned long long>::Load(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  // Dropping earlier words first means that a failed reload cannot leave old data under new sizes.
  ReleaseData();
  if (!reader->Read(&addresses_, sizeof(addresses_))) {
    LOG(ERROR) << "reader->Read(&addresses_, sizeof(addresses_))";
    return false;
  }
  if (!reader->Read(&width_, sizeof(width_))) {
    LOG(ERROR) << "reader->Read(&width_, sizeof(width_))";
    return false;
  }
  if (!reader->Read(&cells_, sizeof(cells_))) {
    LOG(ERROR) << "reader->Read(&cells_, sizeof(cells_))";
    return false;
  }
  if (!reader->Read(&cell_width_, sizeof(cell_width_))) {
    LOG(ERROR) << "reader->Read(&cell_width_, sizeof(cell_width_))";
    return false;
  }
  // Runs before the layout is checked, so cell_width_ may hold anything; widening to 64 bits first
  // keeps the subtraction from overflowing.
  word_offset_mask_ = int64_t{cell_width_} - 1;
  if (!reader->Read(&log_cell_width_, sizeof(log_cell_width_))) {
    LOG(ERROR) << "reader->Read(&log_cell_width_, sizeof(log_cell_width_))";
    return false;
  }
  // The filler rounds the 28 header bytes up to a multiple of the padding factor: 4 more bytes for
  // factor 8, 2 for factor 3.
  if (!approx_map::SkipFiller(reader, padding_factor, kArrayHeaderBytes)) return false;
  if (!WellFormedLayout(addresses_, width_, cells_, cell_width_, log_cell_width_)) {
    return false;
  }

  if (reader->SupportUseDataInPlace()) {
    // With factor 1 the record has no other filler, so the words are moved to the next 8-aligned
    // address: an address that is 3 past a multiple of 8 skips 5 bytes.
    if (padding_factor == 1) {
      const uintptr_t address = reinterpret_cast<uintptr_t>(reader->GetCurrent());
      if (address % 8 != 0 && !reader->Advance(8 - address % 8)) return false;
    }
    // Checked before the size is formed, so that it cannot wrap.
    if (cells_ > reader->GetNumAvailableBytes() / 8) return false;
    data_ = reader->GetCurrent();
    in_place_ = true;
    // In-place data has no spare word, so the limit is the last real one. Zero cells are handled
    // apart because 0 - 1 would wrap.
    next_word_limit_ = cells_ == 0 ? 0 : cells_ - 1;
    if (!reader->Advance(cells_ * 8)) return false;
  } else {
    // A count the stream cannot hold is refused before anything is
    // allocated for it.
    if (cells_ > reader->GetNumAvailableBytes() / 8) {
      LOG(ERROR) << "reader->Read(data_, data_size)";
      return false;
    }
    // No zeroing is needed since the read below fills the words; InitData still clears the spare
    // one.
    InitData(false);
    if (!reader->Read(owned_.get(), cells_ * 8)) {
      LOG(ERROR) << "reader->Read(data_, data_size)";
      return false;
    }
  }
  const uint64_t size = cells_ * 8;

  if (absl::GetFlag(FLAGS_approx_map_mlock_varwidtharray)) {
    const int result = mlock(data_, size);
    if (result != 0) {
      LOG(ERROR) << "Unable to mlock filter data: " << result;
    } else {
      // Set only after a successful lock, so ReleaseData never unlocks what was not locked here. A
      // failed lock does not fail the load.
      locked_bytes_ = size;
      LOG(INFO) << "mlock'ed varwidtharray data successfully.";
    }
  }

  if (!reader->Read(&padding_, sizeof(padding_))) {
    LOG(ERROR) << "reader->Read(&padding_, sizeof(padding_))";
    return false;
  }
  if (!reader->Read(&mask_, sizeof(mask_))) {
    LOG(ERROR) << "reader->Read(&mask_, sizeof(mask_))";
    return false;
  }
  if (!reader->Read(&ones_, sizeof(ones_))) {
    LOG(ERROR) << "reader->Read(&ones_, sizeof(ones_))";
    return false;
  }
  // Words and trailer are padded as one block: 24 + 20 bytes take 4 more with factor 8.
  return approx_map::SkipFiller(reader, padding_factor, size + kArrayTrailerBytes);
}

// cells_ must be set before the call, because it sizes the block.
bool VarWidthArray<unsigned long long>::InitData(bool zero) {
  ReleaseData();
  // The spare word lets Get read two words at the last element without a
  // bounds test; it is always zero.
  owned_.reset(new uint64_t[cells_ + 1]);
  if (zero) {
    for (uint64_t i = 0; i < cells_; ++i) owned_[i] = 0;
  }
  owned_[cells_] = 0;
  data_ = reinterpret_cast<const char*>(owned_.get());
  in_place_ = false;
  // Index of the spare word, so reading the last element takes its second word from there.
  next_word_limit_ = cells_;
  return true;
}

void VarWidthArray<unsigned long long>::ReleaseData() {
  if (data_ == nullptr) return;
  // Only what this array locked is unlocked: in-place words share pages
  // with the rest of the caller's block.
  if (locked_bytes_ != 0) munlock(data_, locked_bytes_);
  locked_bytes_ = 0;
  // Freed after the unlock, which still needs the block's address. For in-place data owned_ is
  // empty and the reader's bytes stay untouched.
  owned_.reset();
  data_ = nullptr;
  in_place_ = false;
  next_word_limit_ = 0;
}

bool VarWidthArray<unsigned long long>::Set(uint64_t index, uint64_t value) {
  if (in_place_ || owned_ == nullptr || index >= addresses_ || width_ < 1 || width_ > 64) {
    return false;
  }
  const uint64_t element_mask = WidthMask(width_);
  // Extra high bits would spill into the next element.
  if ((value & ~element_mask) != 0) return false;
  const uint64_t p = index * static_cast<uint64_t>(width_);
  const uint64_t b = p >> 6;
  const int f = static_cast<int>(p & 63);
  // Clears the element's bits before writing the new ones. With width 10, index 6 starts at bit
  // 60, so this step stores the low 4 bits in word 0.
  owned_[b] = (owned_[b] & ~(element_mask << f)) | (value << f);
  if (f + width_ > 64) {
    const int low_bits = 64 - f;
    // The remaining high bits go to the start of the next word, 6 of them in that example. An
    // element that crosses has f above 0, so low_bits is below 64 and the shifts are defined.
    owned_[b + 1] = (owned_[b + 1] & ~(element_mask >> low_bits)) | (value >> low_bits);
  }
  return true;
}

std::unique_ptr<ApproxArray> ApproxArray::GetApproxArray(int type) {
  switch (type) {
    case kApproxVarWidthArrayCode:
      return std::make_unique<ApproxVarWidthArray>();
    case kFastApproxVarWidthArrayCode:
      return std::make_unique<FastApproxVarWidthArray>();
    case kApproxBitArrayCode:
      return std::make_unique<ApproxBitArray>();
  }
  LOG(FATAL) << "Unrecognized array type: " << type;
}

std::unique_ptr<ApproxArray> ApproxArray::LoadApproxArray(approx_map::InputReader* reader,
                                                          int padding_factor) {
  CHECK(reader != nullptr);
  int32_t type;
  if (!reader->Read(&type, sizeof(type))) {
    LOG(ERROR) << "reader->Read(&type, sizeof(type))";
    return nullptr;
  }
  if (!approx_map::SkipFiller(reader, padding_factor, sizeof(type))) {
    LOG(ERROR) << "reader->Advance(padding_factor - modulo_bytes)";
    return nullptr;
  }
  // Tested here so that a bad record yields null; GetApproxArray would end the process.
  if (type != kApproxVarWidthArrayCode && type != kFastApproxVarWidthArrayCode &&
      type != kApproxBitArrayCode) {
    LOG(ERROR) << "Unrecognized array type.";
    return nullptr;
  }
  std::unique_ptr<ApproxArray> array = GetApproxArray(type);
  if (!array->Load(reader, padding_factor)) {
    LOG(ERROR) << "array->Load(reader, padding_factor)";
    return nullptr;
  }
  return array;
}

bool FastApproxVarWidthArray::Load(approx_map::InputReader* reader, int padding_factor) {
  if (!VarWidthArray::Load(reader, padding_factor)) {
    LOG(WARNING) << "Failed to load ApproxArray.";
    return false;
  }
  // Tested after the base class has loaded, so a refusal comes when the whole record has already
  // been consumed.
  if (width_ >= 57) {
    LOG(WARNING) << "Addresses are too large to read via ReadFast.";
    return false;
  }
  bytes_ = reinterpret_cast<const uint8_t*>(data_);
  if (bytes_ == nullptr) {
    LOG(WARNING) << "Failed to cast data_ to uint8*.";
    return false;
  }
  return true;
}

bool ApproxBitArray::Init(uint64_t num_bits) {
  addresses_ = num_bits;
  width_ = 1;
  // Rounds up without adding 63 first, which could wrap for huge sizes. 130 bits give 2 + 1 = 3
  // cells.
  cells_ = num_bits / 64 + (num_bits % 64 != 0 ? 1 : 0);
  return InitData(true);
}

float ApproxBitArray::Rho() const {
  CHECK(data_);
  uint64_t ones = 0;
  const uint64_t full_words = addresses_ / 64;
  for (uint64_t b = 0; b < full_words; ++b) ones += std::popcount(Word(b));
  const int rest = static_cast<int>(addresses_ % 64);
  // Counts only the bits below addresses_ in the last word: for 130 bits, the low 2 of word 2.
  if (rest != 0) ones += std::popcount(Word(full_words) & WidthMask(rest));
  // An array of zero bits passes the CHECK, as Init still allocates the spare word, and 0 / 0
  // gives NaN here.
  return static_cast<float>(ones) / static_cast<float>(addresses_);
}

}  // namespace nlp
