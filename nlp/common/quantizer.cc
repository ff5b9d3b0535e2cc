#include "nlp/common/quantizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "util/math/mathutil.h"

ABSL_FLAG(int32_t, quantizer_decode_mask, -1,
          "Mask ANDed into codes by the equal-size-bin quantizers' decoders.");

namespace {

uint32_t DecodeMask() { return static_cast<uint32_t>(absl::GetFlag(FLAGS_quantizer_decode_mask)); }

// Number of entries of table[0, n) that are <= x.
int CountAtMost(const float* table, int n, float x) {
  return static_cast<int>(std::upper_bound(table, table + n, x) - table);
}

}  // namespace

void Quantizer::init(float max, int nbits) {
  if (!(max >= 0.0f)) {
    LOG(ERROR) << "Check failed: max >= 0.0";
    return;
  }
  if (!(nbits > 0)) {
    LOG(ERROR) << "Check failed: nbits > 0";
    return;
  }
  if (!(nbits <= 32)) {
    LOG(ERROR) << "Check failed: nbits <= 32";
    return;
  }
  max_ = max;
  nbits_ = nbits;
}

void UpTo8BitEqualSizeBinQuantizer::init(float max, int nbits) {
  if (!(nbits <= 8)) {
    LOG(ERROR) << "Check failed: nbits <= 8";
    return;
  }
  Quantizer::init(max, nbits);
  if (nbits_ != nbits || max_ != max) return;
  num_ = 1 << nbits;
  table_ = std::make_unique<float[]>(num_);
  const float step = max / static_cast<float>(num_ - 1);
  for (int i = 0; i < num_; ++i) table_[i] = step * static_cast<float>(i);
}

uint32_t UpTo8BitEqualSizeBinQuantizer::Encode(float x) const {
  if (!is_initialized()) return 0;
  if (x >= table_[num_ - 1]) return num_ - 1;
  int i = 0;
  while (!(x <= table_[i + 1])) ++i;
  return x - table_[i] > table_[i + 1] - x ? i + 1 : i;
}

float UpTo8BitEqualSizeBinQuantizer::Decode(uint32_t code) const {
  if (!is_initialized() || !(code < static_cast<uint32_t>(num_))) {
    LOG(ERROR) << "Check failed: num_ > i (" << num_ << " vs. " << code << ")";
    return 0.0f;
  }
  return table_[code & DecodeMask()];
}

void EqualSizeBinQuantizer::init(float max, int nbits) {
  Quantizer::init(max, nbits);
  if (!is_initialized()) return;
  max_encoded_ = static_cast<uint32_t>((uint64_t{1} << nbits_) - 1);
  width_ = max_ / static_cast<float>(max_encoded_);
}

uint32_t EqualSizeBinQuantizer::Encode(float x) const {
  if (std::isnan(x) || x <= 0.0f) return 0;
  if (x >= max_) return max_encoded_;
  const float q = x / width_;
  return static_cast<uint32_t>(std::floor(static_cast<double>(q) + 0.5));
}

float EqualSizeBinQuantizer::Decode(uint32_t code) const {
  if (!(max_encoded_ >= code)) {
    LOG(ERROR) << "Check failed: max_encoded_ >= i (" << max_encoded_ << " vs. " << code << ")";
    return 0.0f;
  }
  return width_ * static_cast<float>(code & DecodeMask());
}

TableQuantizer::TableQuantizer(float max, int nbits) : Quantizer(max, nbits) {
  if (is_initialized() && !((uint64_t{1} << nbits_) <= kMaxNumCodes)) {
    LOG(ERROR) << "Check failed: uint64_t{1} << nbits <= kMaxNumCodes";
    nbits_ = 0;
    max_ = 0;
  }
}

bool TableQuantizer::CheckOrSetCodebookSize(int n) {
  int b = 0;
  while (b < 31 && (int64_t{1} << b) < n) ++b;
  if (nbits_ != 0) {
    if (n >= 0 && b <= nbits_ && (num_ == 0 || num_ == n)) {
      num_ = n;
      return true;
    }
    LOG(ERROR) << "Wrong number of codes: " << n;
    return false;
  }
  if (n >= 1 && n <= kMaxNumCodes) {
    nbits_ = b;
    num_ = n;
    return true;
  }
  LOG(INFO) << "Invalid codebook size: " << n;
  return false;
}

bool TableQuantizer::InitTable(const float* values, int n, std::unique_ptr<float[]>* table,
                               const char* name) {
  if (*table != nullptr) {
    LOG(ERROR) << "Check failed: !" << name;
    return false;
  }
  if (!CheckOrSetCodebookSize(n)) {
    LOG(ERROR) << "Check failed: CheckOrSetCodebookSize(num_codes)";
    return false;
  }
  for (int i = 1; i < n; ++i) {
    if (!(values[i] > values[i - 1])) {
      LOG(ERROR) << "Check failed: " << name << "[i] > " << name << "[i-1]";
      return false;
    }
  }
  *table = std::make_unique<float[]>(n > 0 ? n : 1);
  std::copy(values, values + n, table->get());
  return true;
}

bool TableQuantizer::InitDecodingTable(const float* values, int n) {
  return InitTable(values, n, &table_, "table_");
}

bool TableQuantizer::InitEncodingTable(const float* values, int n) {
  return InitTable(values, n, &encoding_table_, "encoding_table_");
}

uint32_t TableQuantizer::Encode(float x) const {
  if (encoding_table_ == nullptr) {
    LOG(ERROR) << "Check failed: encoding_table_";
    return 0;
  }
  const int code = CountAtMost(encoding_table_.get(), num_, x) - 1;
  if (!(code >= 0 && code < num_)) {
    LOG(ERROR) << "Check failed: code < num_ (" << code << " vs. " << num_ << ")";
    return 0;
  }
  return static_cast<uint32_t>(code);
}

float TableQuantizer::Decode(uint32_t code) const {
  if (table_ == nullptr || !(code < static_cast<uint32_t>(num_))) {
    LOG(ERROR) << "Check failed: i < num_ (" << code << " vs. " << num_ << ")";
    return 0.0f;
  }
  return table_[code];
}

void LogCountQuantizer::init(float max, int nbits) {
  if (is_initialized()) {
    LOG(ERROR) << "Check failed: !is_initialized() Already initialized.";
    return;
  }
  if (!(nbits >= kMinNBits)) {
    LOG(ERROR) << "Check failed: nbits >= kMinNBits Need at least " << kMinNBits
               << " bits for LogCountQuantizer";
    return;
  }
  if (!(nbits <= kMaxNBits)) {
    LOG(ERROR) << "Check failed: nbits <= kMaxNBits LogCountQuantizer can't use "
               << " more than " << kMaxNBits;
    return;
  }
  for (int i = 0; i < nbits; ++i) {
    if (!(static_cast<uint64_t>(absl::GetFlag(FLAGS_quantizer_decode_mask)) & (1ull << i))) {
      LOG(ERROR) << "Check failed: absl::GetFlag(FLAGS_quantizer_decode_mask) & (1ull << i) "
                    "Can't change LogCountQuantizer quantization level.";
      return;
    }
  }
  Quantizer::init(max, nbits);
  if (nbits_ != nbits) return;
  num_ = 1 << nbits;
  base_ = std::exp(std::log(static_cast<double>(max)) / (num_ - 2));
  table_ = std::make_unique<float[]>(num_);
  table_[0] = 0.0f;
  for (int j = 0; j <= num_ - 2; ++j) {
    const float p = static_cast<float>(MathUtil::IPow<double>(base_, j));
    const double q = MathUtil::IPow<double>(base_, j + 1);
    table_[j + 1] = q - static_cast<double>(p) < 1.0 ? std::roundf(p) : p;
  }
}

uint32_t LogCountQuantizer::Encode(float f) const {
  if (!(f >= 0.0f)) {
    LOG(ERROR) << "Check failed: f >= 0.0f LogCountQuantizer is for +ve values only.";
    return 0;
  }
  if (!is_initialized()) return 0;
  const int i = CountAtMost(table_.get(), num_, f) - 1;
  if (i >= num_ - 1) return i;
  return std::fabs(table_[i] - f) < std::fabs(table_[i + 1] - f) ? i : i + 1;
}

float LogCountQuantizer::Decode(uint32_t code) const {
  if (!is_initialized() || !(code < static_cast<uint32_t>(num_))) {
    LOG(ERROR) << "Check failed: num_ > i (" << num_ << " vs. " << code << ")";
    return 0.0f;
  }
  return table_[code];
}

float LogCountQuantizer::RelativeErrorBound() const {
  if (!is_initialized()) {
    LOG(ERROR) << "Check failed: is_initialized() LogCountQuantizer not initialized.";
    return 0.0f;
  }
  return static_cast<float>((base_ - 1) / (base_ + 1));
}

int LogCountQuantizer::GetNBitsForErrorRateAndMaxCount(float error_rate, float max_count) {
  if (!(max_count > 0)) {
    LOG(ERROR) << "Check failed: max > 0 Max count must be positive.";
    return -1;
  }
  const float b = 1.0f + error_rate;
  int i = 0;
  // 2^31 - 1 is the largest exponent IPow takes; past it there is no answer.
  while (i < 31 && MathUtil::IPow<float>(b, static_cast<int>((1u << i) - 1)) < max_count) ++i;
  return std::max(i, 2);
}
