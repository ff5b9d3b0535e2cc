// Quantizer: maps a non-negative cost (a negative natural-log probability)
// to one of 2^bits levels and back. Level i stands for range / (levels - 1)
// × i; owners decode through table() (a level above last_index() decodes
// to 0). A multiplier extends the decoding table beyond the encoding range.
//
//   Quantizer q;                       // 8 bits, costs 0 to 20
//   int level = q.Encode(3.2f);        // 41
//   float cost = q.table()[level];     // 3.2156863
//
// Not the language-model quantizer of nlp/common.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_QUANTIZER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_QUANTIZER_H_

#include <vector>

namespace i18n_input::engine::hmm {

class Quantizer {
 public:
  Quantizer() { Init(20, 8); }
  Quantizer(float range, unsigned bits) { Init(range, bits); }
  explicit Quantizer(int multiplier) : multiplier_(multiplier) { Init(20, 8); }
  Quantizer(int multiplier, float range, unsigned bits) : multiplier_(multiplier) {
    Init(range, bits);
  }

  // `bits` from 1 to 16; a multiplier below 1 counts as 1.
  void Init(float range, unsigned bits);
  // The nearest level; half-way and negative costs go to the lower one.
  int Encode(float cost) const;
  float Decode(int level) const {
    return level >= 0 && level <= last_index_ ? table_[level] : 0.0f;
  }

  const std::vector<float>& table() const { return table_; }
  int last_index() const { return last_index_; }
  unsigned levels() const { return levels_; }
  unsigned bits() const { return bits_; }
  float range() const { return range_; }
  int multiplier() const { return multiplier_; }

 private:
  int multiplier_ = 1;
  float range_ = 20;
  unsigned bits_ = 8;
  unsigned levels_ = 256;
  int last_index_ = 255;
  std::vector<float> table_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_QUANTIZER_H_
