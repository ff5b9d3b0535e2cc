// OfflineGreedyDecoderEigen: greedy search over the legacy graph decoder.
// Sentences are WordPiece tokens separated by spaces; each is reversed and
// ended with "</s>" (the model's order), mapped to ids, encoded, and decoded
// one best word per step until the end id or the step limit. An unknown-word
// id is replaced by the source word the step attended to most.
//
//   ASSIGN_OR_RETURN(auto greedy, OfflineGreedyDecoderEigen::Create(spec));
//   std::vector<std::unique_ptr<parlux::DecodeOut>> outs;
//   greedy->Search(std::vector<std::string>{"\u2581hello \u2581world"}, &outs);
//
// The decoder is immutable; searches may run on several threads at once.
#ifndef NLP_PARLUX_NMT_DECODER_OFFLINE_GREEDY_DECODER_EIGEN_H_
#define NLP_PARLUX_NMT_DECODER_OFFLINE_GREEDY_DECODER_EIGEN_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "nlp/parlux/decode_out.h"
#include "nlp/parlux/nmt_decoder/offline_decoder_specs.h"

namespace kestrin_nmt {

class OfflineGraphDecoderEigen;
class Vocab;

class OfflineGreedyDecoderEigen {
 public:
  using DecodeOut = parlux::DecodeOut;

  // One sentence during a search.
  struct Sentence {
    // Model order: the words reversed, then "</s>".
    std::vector<std::string> src_words;
    std::vector<int> src_ids;
    // The start id and every id emitted so far (never the end id).
    std::vector<int> trg_ids;
    bool finished = false;
  };

  // Builds the graph decoder and the vocabularies and checks the
  // settings; the first failed check gives its error (the graph's,
  // the vocabulary's, or INVALID_ARGUMENT naming the condition, such as
  // "0.0 < max_length_factor_"). Vocabularies with more words than the
  // graph's embedding tables have rows are refused.
  static absl::StatusOr<std::unique_ptr<OfflineGreedyDecoderEigen>> Create(
      const OfflineGreedyDecoderSpec& decoder_spec);

  OfflineGreedyDecoderEigen(const OfflineGreedyDecoderEigen&) = delete;
  OfflineGreedyDecoderEigen& operator=(const OfflineGreedyDecoderEigen&) = delete;
  ~OfflineGreedyDecoderEigen();

  // The words of `text` at single spaces, blank pieces dropped and one final
  // "</s>" removed, in reverse order, then "</s>".
  static std::vector<std::string> ToWords(absl::string_view text);

  // One DecodeOut per input, in order. The first form takes raw sentences,
  // the second word lists from ToWords.
  void Search(absl::Span<const std::string> inputs,
              std::vector<std::unique_ptr<DecodeOut>>* decode_outs) const;
  void Search(absl::Span<const std::vector<std::string>> inputs,
              std::vector<std::unique_ptr<DecodeOut>>* decode_outs) const;
  // The step loop; `max_src_len` is the longest `src_ids`.
  void Search(std::vector<Sentence>* sentences, int max_src_len,
              std::vector<std::unique_ptr<DecodeOut>>* decode_outs) const;

 private:
  OfflineGreedyDecoderEigen();

  std::shared_ptr<const Vocab> src_vocab_;
  std::shared_ptr<const Vocab> trg_vocab_;
  std::unique_ptr<OfflineGraphDecoderEigen> decoder_;
  float max_length_factor_ = 0.0f;
};

}  // namespace kestrin_nmt

#endif  // NLP_PARLUX_NMT_DECODER_OFFLINE_GREEDY_DECODER_EIGEN_H_
