// The jump width of one sentence: the configured maximum, lowered until the
// phrase-to-phrase transitions the search would consider fit the
// configuration's budget.
//
//   int width = kestrin_mt::Leap::Reset(chart, config, [&](int from, int to) {
//     return rift.IsValidJump(from, to);
//   });
#ifndef TOLVA_NLP_KESTRIN_MT_LEAP_H_
#define TOLVA_NLP_KESTRIN_MT_LEAP_H_

#include <functional>

#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/decoder_spec.pb.h"

namespace kestrin_mt {

struct Leap {
  // Between 0 and `max_jump_width`: the largest width whose transitions,
  // counted over all shorter widths too, stay within `max_phrase_bigrams`.
  // `is_valid_jump(from, to)` tells whether a phrase may start at `to` after
  // one that ended before `from`.
  static int Reset(const Chart& chart, const DecoderSpec_Config& config,
                   const std::function<bool(int, int)>& is_valid_jump);
};

}  // namespace kestrin_mt

#endif  // TOLVA_NLP_KESTRIN_MT_LEAP_H_
