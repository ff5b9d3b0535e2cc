// DecodeOut: what the legacy recurrent decoder produces for one sentence,
// read and rewritten by the NMT rapid-response rules and the WordPiece
// merge of the phrase decoder front end.
//
//   std::vector<std::unique_ptr<DecodeOut>> outputs;
//   decoder.Decode(inputs, /*pool=*/nullptr, &outputs);
//   rapid_response.ApplyRules(source_words, outputs[0].get());
#ifndef NLP_PARLUX_DECODE_OUT_H_
#define NLP_PARLUX_DECODE_OUT_H_

#include <string>
#include <vector>

namespace parlux {

struct DecodeOut {
  // Output words in output order; the end marker is never included.
  std::vector<std::string> tokens;
  // One row per source word in the sentence's order, then one for the end
  // marker "</s>"; row k holds, per output word, the attention that the step
  // producing it paid to source word k. Every row is as long as `tokens`.
  std::vector<std::vector<float>> align_prob;
};

}  // namespace parlux

#endif  // NLP_PARLUX_DECODE_OUT_H_
