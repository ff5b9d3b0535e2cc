// Weight compactors of split compact transducers: the policy that turns a
// weight into the small unsigned code a transducer stores, and back, and
// that names itself in the transducer's type string. Stateless.
//
//   speech::Float16WeightCompactor<fst::TropicalWeight> wc;
//   uint64_t code = wc.Compact(fst::TropicalWeight(0.1));   // 0x2E66
//   wc.Expand(code);                                          // 0.0999755859375
//   speech::UnweightedWeightCompactor<fst::TropicalWeight>::Type();
//                                                // "unweight_comp_tropical"
//
// W is a weight over a float value (W::Value(), W(float), W::Type()).
#ifndef TOLVA_SPEECH_PORTABLE_FST_COMPACT_WEIGHT_COMPACTORS_H_
#define TOLVA_SPEECH_PORTABLE_FST_COMPACT_WEIGHT_COMPACTORS_H_

#include <cstdint>
#include <string>

#include "speech/portable/fst/compact/binary16.h"

namespace speech {

// Keeps each weight as a binary16 code (truncated toward zero).
template <class W>
class Float16WeightCompactor {
 public:
  using Weight = W;

  static const std::string& Type() {
    static const std::string* const type = new std::string("flt16_weight_comp_" + W::Type());
    return *type;
  }
  uint64_t Compact(const W& weight) const { return Binary16::FromFloat(weight.Value()); }
  W Expand(uint64_t code) const { return W(Binary16::ToFloat(static_cast<uint16_t>(code))); }
};

// Keeps no weight: every code is 0 and expands to One.
template <class W>
class UnweightedWeightCompactor {
 public:
  using Weight = W;

  static const std::string& Type() {
    static const std::string* const type = new std::string("unweight_comp_" + W::Type());
    return *type;
  }
  uint64_t Compact(const W&) const { return 0; }
  W Expand(uint64_t) const { return W::One(); }
};

}  // namespace speech

#endif  // TOLVA_SPEECH_PORTABLE_FST_COMPACT_WEIGHT_COMPACTORS_H_
