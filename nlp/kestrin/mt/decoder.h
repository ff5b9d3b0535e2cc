// The driver of the phrase-based search: per sentence, Reset on its chart,
// Decode, then the single best translation as (target words, source word
// count) steps.
//
//   kestrin_mt::Decoder decoder(spec);
//   decoder.Reset(chart, /*census=*/nullptr);
//   absl::Status decoded = decoder.Decode();   // a fault of the data
//   for (const auto& [text, words] : decoder.Traceback()) ...
//   // ("<S>", 1), ("x", 1), ..., ("</S>", 1)
//
// A sentence for which no hypothesis covers every word, or whose data
// failed the search, traces back empty: it has no translation.
#ifndef TOLVA_NLP_KESTRIN_MT_DECODER_H_
#define TOLVA_NLP_KESTRIN_MT_DECODER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "nlp/kestrin/mt/dyn_pro.h"
#include "nlp/kestrin/mt/mt_graph.h"

namespace kestrin_mt {

class Decoder : public DynPro {
 public:
  using TracebackItem = std::pair<std::string, int16_t>;

  explicit Decoder(const DecoderSpec& spec) : DynPro(spec) {}
  ~Decoder() override;

  // Starts the sentence of `chart`, which must stay unchanged until the
  // next Reset. A null census selects the decoder's own. Stops the process
  // on a chart without nodes or on stacks left by an unfinished Decode.
  void Reset(const Chart& chart, kestrin_nlp::Census* census);
  // Expands the stacks in order of covered words, prunes the later ones
  // after each pass and finalises the complete states. Stops at the pass
  // where the sentence's data fails the search (sentence_status()) and
  // returns that fault; the sentence then has no translation.
  absl::Status Decode();
  // The best path, first step first; empty after Reset alone and for a
  // sentence without a complete translation. Needs a configuration with
  // `single_best_decoding_only`.
  std::vector<TracebackItem> Traceback() const;
  // The source words each step of Traceback() translates, same order.
  std::vector<Span> TracebackSpans() const;

  // Replaces `graph`'s contents with the search lattice: a node per state
  // (the empty state is the only source, the final state the only sink), an
  // edge per hypothesis, at most `max_traceback_arcs` best per state; the
  // others are dropped from their states. Edge features are keyed by the
  // Thumbprint of the feature name ("NAME" for a feature's first value,
  // "NAME/i" for value i), and the graph maps the keys back to the names.
  void Traceback(MT_Graph* graph) const;

  // The exception pass over the stacks [first, last).
  void Exception(Stacks::iterator first, Stacks::iterator last);
  // Replaces the hypotheses of `stack` by copies without state words.
  void Release(Stacks::iterator stack) const;

  // Whether the last Decode finalised at least one complete translation.
  bool HasTranslation() const { return final_ != nullptr && !final_->hyps.empty(); }

 private:
  Stacks stacks_;
  BackPtrPtr final_;
};

}  // namespace kestrin_mt

#endif  // TOLVA_NLP_KESTRIN_MT_DECODER_H_
