/*
 * Loads a graph and its vocabularies, then translates batches by taking the best word at each
 * step. The Search overloads form a chain: raw text is split into words, words are mapped to ids
 * in a Sentence, and the last overload encodes the batch and runs the step loop. The whole batch
 * goes through every step together; a finished sentence stays in it and its further predictions
 * are ignored. What changes during a search lives in the Sentence list, the graph State and the
 * outputs, which is why Search can be const.
 */
#include "nlp/parlux/nmt_decoder/offline_greedy_decoder_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/types/span.h"
#include "nlp/parlux/nmt_decoder/offline_graph_decoder_eigen.h"
#include "nlp/parlux/nmt_decoder/vocab.h"

namespace kestrin_nmt {
namespace {

constexpr char kEndWord[] = "</s>";
// Reservations stop here, whatever the step limit: a package's length factor
// must not decide how much is allocated up front.
constexpr int kMaxReservedSteps = 256;

// `text` is usually the condition that failed, spelled as in the code, so the message leads
// straight to the check.
absl::Status GreedySpecError(absl::string_view text) {
  return absl::InvalidArgumentError(absl::StrCat("Invalid NMT decoder specification: ", text));
}

// trunc(factor * length) in single precision, at least 10, saturated rather
// than overflowing for absurd factors.
int MaxSteps(float max_length_factor, int max_src_len) {
  const float steps = std::trunc(max_length_factor * static_cast<float>(max_src_len));
  // Written as a negation so that NaN lands here too. The int maximum rounds up to 2^31 as a
  // float, so a value that passes is below 2^31 and the cast is defined.
  if (!(steps < static_cast<float>(std::numeric_limits<int>::max()))) {
    return std::numeric_limits<int>::max();
  }
  // A factor of 2 gives 40 steps for 20 words, but 10 rather than 8 for 4 words.
  return std::max(10, static_cast<int>(steps));
}

}  // namespace

OfflineGreedyDecoderEigen::OfflineGreedyDecoderEigen() = default;
// Defined here because the header only declares Vocab and the graph decoder, and unique_ptr needs
// the complete type to delete it.
OfflineGreedyDecoderEigen::~OfflineGreedyDecoderEigen() = default;

absl::StatusOr<std::unique_ptr<OfflineGreedyDecoderEigen>> OfflineGreedyDecoderEigen::Create(
    const OfflineGreedyDecoderSpec& decoder_spec) {
  // The constructor is private, which rules out make_unique.
  std::unique_ptr<OfflineGreedyDecoderEigen> greedy(new OfflineGreedyDecoderEigen());
  absl::StatusOr<std::unique_ptr<OfflineGraphDecoderEigen>> graph =
      OfflineGraphDecoderEigen::Create(decoder_spec.graph_spec);
  // The graph is checked before the vocabularies, so its error wins when both are bad.
  if (!graph.ok()) return graph.status();
  greedy->decoder_ = std::move(*graph);

  if (!(decoder_spec.src_vocab_data != nullptr)) {
    return GreedySpecError("decoder_spec.src_vocab_data != nullptr");
  }
  if (!(decoder_spec.src_vocab_size > 0)) return GreedySpecError("decoder_spec.src_vocab_size > 0");
  absl::StatusOr<std::unique_ptr<Vocab>> src_vocab =
      Vocab::Create(decoder_spec.src_vocab_data, decoder_spec.src_vocab_size);
  if (!src_vocab.ok()) return src_vocab.status();
  greedy->src_vocab_ = std::move(*src_vocab);
  if (decoder_spec.trg_vocab_data != nullptr) {
    absl::StatusOr<std::unique_ptr<Vocab>> trg_vocab =
        Vocab::Create(decoder_spec.trg_vocab_data, decoder_spec.trg_vocab_size);
    if (!trg_vocab.ok()) return trg_vocab.status();
    greedy->trg_vocab_ = std::move(*trg_vocab);
  } else {
    // No target data means that source and target share one vocabulary; a size without data is a
    // contradiction and is refused.
    if (!(decoder_spec.trg_vocab_size == 0)) {
      return GreedySpecError("decoder_spec.trg_vocab_size == 0");
    }
    greedy->trg_vocab_ = greedy->src_vocab_;
  }
  greedy->max_length_factor_ = decoder_spec.max_length_factor;
  // This form refuses NaN as well as zero and negative factors. Infinity passes, and MaxSteps
  // saturates it.
  if (!(0.0 < greedy->max_length_factor_)) return GreedySpecError("0.0 < max_length_factor_");

  // Every id a vocabulary gives must have an embedding row, or decoding
  // would stop at the gather check.
  const OfflineGraphDecoderEigen& graph_decoder = *greedy->decoder_;
  // Equal sizes are fine: 8000 words use rows 0 to 7999, while 8001 would need a row that does not
  // exist.
  if (greedy->src_vocab_->size() > graph_decoder.src_vocab_size()) {
    return GreedySpecError(absl::StrCat("the source vocabulary has ", greedy->src_vocab_->size(),
                                        " words, the graph ", graph_decoder.src_vocab_size(),
                                        " source embeddings"));
  }
  if (greedy->trg_vocab_->size() > graph_decoder.trg_vocab_size()) {
    return GreedySpecError(absl::StrCat("the target vocabulary has ", greedy->trg_vocab_->size(),
                                        " words, the graph ", graph_decoder.trg_vocab_size(),
                                        " target embeddings"));
  }
  return greedy;
}

// "a b </s>" becomes "b", "a", "</s>", and empty text becomes "</s>" alone, so the result has at
// least one word, as the step loop requires.
std::vector<std::string> OfflineGreedyDecoderEigen::ToWords(absl::string_view text) {
  std::vector<std::string> words = absl::StrSplit(text, ' ', absl::SkipWhitespace());
  if (!words.empty() && words.back() == kEndWord) words.pop_back();
  std::reverse(words.begin(), words.end());
  words.emplace_back(kEndWord);
  return words;
}

void OfflineGreedyDecoderEigen::Search(absl::Span<const std::string> inputs,
                                       std::vector<std::unique_ptr<DecodeOut>>* decode_outs) const {
  std::vector<std::vector<std::string>> words;
  words.reserve(inputs.size());
  for (const std::string& input : inputs) words.push_back(ToWords(input));
  // The span of word lists selects the next overload, which also checks `decode_outs`.
  Search(absl::MakeConstSpan(words), decode_outs);
}

void OfflineGreedyDecoderEigen::Search(absl::Span<const std::vector<std::string>> inputs,
                                       std::vector<std::unique_ptr<DecodeOut>>* decode_outs) const {
  CHECK(decode_outs != nullptr);
  decode_outs->clear();
  if (inputs.empty()) return;
  std::vector<Sentence> sentences(inputs.size());
  int max_src_len = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    Sentence& sentence = sentences[i];
    sentence.src_words = inputs[i];
    sentence.src_ids = src_vocab_->WordsToIds(sentence.src_words);
    max_src_len = std::max(max_src_len, static_cast<int>(sentence.src_ids.size()));
  }
  Search(&sentences, max_src_len, decode_outs);
}

// Expects `src_words` and `src_ids` to be filled and equally long; sets up the target side itself.
void OfflineGreedyDecoderEigen::Search(std::vector<Sentence>* sentences, int max_src_len,
                                       std::vector<std::unique_ptr<DecodeOut>>* decode_outs) const {
  CHECK(sentences != nullptr);
  CHECK(decode_outs != nullptr);
  const int num_sentences = static_cast<int>(sentences->size());
  decode_outs->clear();
  if (num_sentences == 0) return;
  decode_outs->resize(num_sentences);
  const int max_steps = MaxSteps(max_length_factor_, max_src_len);
  const int reserved = std::min(max_steps, kMaxReservedSteps);
  const int bos_id = trg_vocab_->bos_id();
  const int eos_id = trg_vocab_->eos_id();
  for (int j = 0; j < num_sentences; ++j) {
    Sentence& sentence = (*sentences)[j];
    // At least one word is needed because the alignment below writes to row `rows - 1`.
    CHECK(!sentence.src_words.empty() && sentence.src_ids.size() == sentence.src_words.size());
    CHECK(sentence.src_ids.size() <= max_src_len);
    sentence.trg_ids.reserve(reserved);
    // The first Predict reads the start id through back(), so `trg_ids` must not be empty.
    sentence.trg_ids.push_back(bos_id);
    sentence.finished = false;
    auto out = std::make_unique<DecodeOut>();
    out->tokens.reserve(reserved);
    // One row per source word, end marker included; each emitted token adds one column.
    out->align_prob.resize(sentence.src_words.size());
    for (std::vector<float>& row : out->align_prob) row.reserve(reserved);
    (*decode_outs)[j] = std::move(out);
  }

  const int64_t n = num_sentences;
  const int64_t nodes = decoder_->num_nodes();
  const int64_t vt = decoder_->trg_vocab_size();
  // The products are taken in 64 bits. With 256 nodes and 8000 words the last size depends on the
  // vocabulary up to 30 source words (258 * 31 = 7998) and on the length from 31 (258 * 32 =
  // 8256).
  OfflineGraphDecoderEigen::State state(
      max_src_len, num_sentences, decoder_->num_nodes(), decoder_->num_lstms(), 4 * nodes * n,
      n * std::max(4 * nodes, vt),
      n * std::max({8 * nodes, (nodes + 2) * (int64_t{max_src_len} + 1), vt}));
  std::vector<std::vector<int>> src_ids(num_sentences);
  for (int j = 0; j < num_sentences; ++j) src_ids[j] = (*sentences)[j].src_ids;
  decoder_->Init(src_ids, &state);

  std::vector<int> last(num_sentences);
  int active = num_sentences;
  for (int step = 1;; ++step) {
    VLOG(1) << "Steps = " << step;
    // A finished sentence repeats its last id, which keeps the batch the same size.
    for (int j = 0; j < num_sentences; ++j) last[j] = (*sentences)[j].trg_ids.back();
    decoder_->Predict(last, &state);
    CHECK(state.atten_prob_argmax.size() == num_sentences);
    CHECK(state.predict_prob_argmax.size() == num_sentences);
    for (int j = 0; j < num_sentences; ++j) {
      Sentence& sentence = (*sentences)[j];
      if (sentence.finished) continue;
      const int w = state.predict_prob_argmax[j];
      // The end id adds no token and no alignment column.
      if (w == eos_id) {
        sentence.finished = true;
        --active;
        continue;
      }
      sentence.trg_ids.push_back(w);
      DecodeOut& out = *(*decode_outs)[j];
      // `trg_ids` keeps the unknown id, so the model is fed what it predicted; only the output
      // shows the source word.
      if (trg_vocab_->IsUnkId(w)) {
        const int src_pos = state.atten_prob_argmax[j];
        // A short sentence has fewer words than the padded batch is wide, so the attended position
        // is checked against its own length.
        CHECK(src_pos < sentence.src_words.size());
        out.tokens.push_back(sentence.src_words[src_pos]);
      } else {
        out.tokens.push_back(trg_vocab_->IdToWord(w));
      }
      // Back to the sentence's own order: the model saw it reversed, with
      // the end marker last.
      const int rows = static_cast<int>(out.align_prob.size());
      const auto probs = state.atten_probs.row(j);
      // For source "a b" the model saw "b a </s>", so rows is 3: row 0 takes probs(1) for "a" and
      // row 1 takes probs(0) for "b". With the end marker alone the loop does not run.
      for (int k = 0; k + 1 < rows; ++k) out.align_prob[k].push_back(probs(rows - 2 - k));
      out.align_prob[rows - 1].push_back(probs(rows - 1));
    }
    // The limit counts the start id: with max_steps = 10 the loop ends after step 9, with at most
    // 9 tokens. As max_steps is at least 10, the equality is sure to be reached.
    if (active == 0 || step + 1 == max_steps) break;
  }
}

}  // namespace kestrin_nmt
