// Scalar quantizers: a non-negative float becomes an unsigned code of a
// fixed number of bits, and a code becomes a representative float. The
// computations are fixed to the rounding step, so that a decoder reproduces
// the values a model's producer assumed.
//
//   EqualSizeBinQuantizer q(/*max=*/10.0f, /*nbits=*/2);
//   if (!q.is_initialized()) ...  // a bad maximum or bit count, reported
//   float v = q.Decode(q.Encode(5.0f));
//
// A broken precondition (a bad init argument, a code outside the codes) is
// reported at error severity and never ends the process: init leaves the
// quantizer uninitialised, Decode answers 0 (see each class). Quantizers
// are built from model data, so nothing here may stop the process on it.
#ifndef NLP_COMMON_QUANTIZER_H_
#define NLP_COMMON_QUANTIZER_H_

#include <cstdint>
#include <memory>

#include "absl/flags/declare.h"

// ANDed into the code by the equal-size-bin decoders.
ABSL_DECLARE_FLAG(int32_t, quantizer_decode_mask);

class Quantizer {
 public:
  Quantizer() = default;
  Quantizer(float max, int nbits) { Quantizer::init(max, nbits); }
  virtual ~Quantizer() = default;
  Quantizer(const Quantizer&) = delete;
  Quantizer& operator=(const Quantizer&) = delete;

  // Requires max >= 0 and 1 <= nbits <= 32; otherwise nothing is stored.
  virtual void init(float max, int nbits);
  virtual bool is_initialized() const { return nbits_ != 0; }
  virtual float max() const { return max_; }
  virtual int nbits() const { return nbits_; }
  virtual uint32_t Encode(float value) const = 0;
  virtual float Decode(uint32_t code) const = 0;

 protected:
  float max_ = 0;
  int32_t nbits_ = 0;
};

// 2^nbits equally spaced values from 0 to max, nbits at most 8.
class UpTo8BitEqualSizeBinQuantizer : public Quantizer {
 public:
  UpTo8BitEqualSizeBinQuantizer() = default;
  UpTo8BitEqualSizeBinQuantizer(float max, int nbits) { init(max, nbits); }

  void init(float max, int nbits) override;
  bool is_initialized() const override { return table_ != nullptr && nbits_ != 0; }
  // Midway values take the lower code; negative values 0.
  uint32_t Encode(float x) const override;
  // 0 for a code that is not below the number of codes (reported).
  float Decode(uint32_t code) const override;

 private:
  int32_t num_ = 0;
  std::unique_ptr<float[]> table_;
};

// Equal bins of width max / (2^nbits - 1) without a table, nbits up to 32.
class EqualSizeBinQuantizer : public Quantizer {
 public:
  EqualSizeBinQuantizer() = default;
  EqualSizeBinQuantizer(float max, int nbits) { init(max, nbits); }

  void init(float max, int nbits) override;
  uint32_t Encode(float x) const override;
  // 0 for a code above the largest code (reported).
  float Decode(uint32_t code) const override;
  uint32_t max_encoded() const { return max_encoded_; }

 private:
  uint32_t max_encoded_ = 0;
  float width_ = 0;
};

// A codebook with explicit decoding values and lower bin edges, nbits at
// most 16.
class TableQuantizer : public Quantizer {
 public:
  static constexpr int kMaxNumCodes = 65536;

  TableQuantizer() = default;
  TableQuantizer(float max, int nbits);

  // Each table once, strictly increasing, of one codebook size; false
  // (reported) otherwise.
  bool InitDecodingTable(const float* values, int num_codes);
  bool InitEncodingTable(const float* values, int num_codes);
  bool CheckOrSetCodebookSize(int num_codes);
  // 0 for a value below the first bin edge or without a table (reported).
  uint32_t Encode(float x) const override;
  float Decode(uint32_t code) const override;

 private:
  bool InitTable(const float* values, int num_codes, std::unique_ptr<float[]>* table,
                 const char* name);

  int32_t num_ = 0;
  std::unique_ptr<float[]> table_;
  std::unique_ptr<float[]> encoding_table_;
};

// Codes for counts on a logarithmic scale: 0, 1, base, base^2, ..., max.
class LogCountQuantizer : public Quantizer {
 public:
  static constexpr int kMinNBits = 2;
  static constexpr int kMaxNBits = 16;

  LogCountQuantizer() = default;
  LogCountQuantizer(float max, int nbits) { init(max, nbits); }

  // Once, with 2 <= nbits <= 16 and those bits of the decode mask set.
  void init(float max, int nbits) override;
  bool is_initialized() const override { return table_ != nullptr && nbits_ != 0; }
  // Midway values take the upper code; 0 for a negative value (reported).
  uint32_t Encode(float f) const override;
  float Decode(uint32_t code) const override;
  float RelativeErrorBound() const;
  // The fewest bits (at least 2) whose codes reach max_count with steps of
  // at most 1 + error_rate; -1 for a max_count that is not positive.
  static int GetNBitsForErrorRateAndMaxCount(float error_rate, float max_count);

 private:
  double base_ = 0;
  int32_t num_ = 0;
  std::unique_ptr<float[]> table_;
};

#endif  // NLP_COMMON_QUANTIZER_H_
