// OfflineGraphDecoderEigen: the network of the legacy recurrent decoder, a
// two-layer LSTM encoder (the first layer in both directions), additive
// attention, a two-layer LSTM decoder fed the attention context, and an
// output projection, all on 8-bit weights read in place from one blob of
// fifteen blocks. It does no search: Init encodes a batch into a State and
// each Predict runs one decoder step, leaving per sentence the best output
// id and the attention over the source.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<OfflineGraphDecoderEigen> decoder,
//                    OfflineGraphDecoderEigen::Create(spec));
//   OfflineGraphDecoderEigen::State state(max_src_len, batch, n, 2, ...);
//   decoder->Init(srcs, &state);
//   decoder->Predict(last_ids, &state);   // state.predict_prob_argmax
//
// The blob is referenced, not copied: it must outlive the decoder. The
// decoder is immutable; threads may run their own States on it at once.
// This header carries Eigen: include it from the decoder's sources only.
#ifndef NLP_PARLUX_NMT_DECODER_OFFLINE_GRAPH_DECODER_EIGEN_H_
#define NLP_PARLUX_NMT_DECODER_OFFLINE_GRAPH_DECODER_EIGEN_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "nlp/parlux/nmt_decoder/eight_bit_gemm.h"
#include "nlp/parlux/nmt_decoder/offline_decoder_specs.h"
#include "nlp/parlux/nmt_decoder/offline_inference_util.h"

namespace kestrin_nmt {

class OfflineGraphDecoderEigen {
 public:
  using Matrix = nlp::nmt::Matrix;
  using IntMatrix = nlp::nmt::IntMatrix;

  // One batch being decoded. The work buffers must hold the largest
  // intermediate of a step (the greedy decoder sizes them); Init and
  // Predict check that they do.
  struct State {
    State(int max_src_len, int batch_size, int num_nodes, int num_lstms,
          int64_t quant_buffer_bytes, int64_t int_buffer_elements,
          int64_t float_buffer_elements);
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // T x B: 1.0 where position t is past the end of sentence b.
    Matrix paddings;
    // (T * B) x N, row t * B + b, already through the attention's key
    // transform.
    Matrix transformed_keys;
    // (B * T) x N, row b * T + t.
    Matrix values;
    // Per decoder layer, B x N.
    std::vector<Matrix> m_states;
    std::vector<Matrix> c_states;
    Matrix step_m_state;
    Matrix step_c_state;
    // B x N, the latest attention context.
    Matrix context;
    std::vector<int> predict_prob_argmax;
    // B x T, the latest step's attention.
    Matrix atten_probs;
    std::vector<int> atten_prob_argmax;
    nlp::nmt::EightBitGemmContext gemm_context;
    std::vector<uint8_t> quant_buffer;
    std::vector<int32_t> int_buffer;
    std::vector<float> float_buffer;
  };

  // Checks the decoder settings and the graph blob, then builds the decoder. A failed
  // check gives INVALID_ARGUMENT whose message holds the check's text, such
  // as "spec_.num_lstms == 2" or "remain_size == softmax_b_block_size".
  static absl::StatusOr<std::unique_ptr<OfflineGraphDecoderEigen>> Create(
      const OfflineGraphDecoderSpec& spec);

  OfflineGraphDecoderEigen(const OfflineGraphDecoderEigen&) = delete;
  OfflineGraphDecoderEigen& operator=(const OfflineGraphDecoderEigen&) = delete;
  ~OfflineGraphDecoderEigen();

  // Reads the header of the block at `current_address` with `remain_size`
  // bytes left. False when the header, the data or the padding to 16 bytes
  // does not fit, or the size is negative; the outputs read so far are set.
  static bool ReadGraphDataBlock(const void* current_address, uint64_t remain_size, float* min,
                                 float* max, int32_t* size, const uint8_t** data,
                                 uint64_t* block_size);

  // out[v][r] = sum over t of (w_trans[r][t] - w_zero_point) *
  // (emb[v][t] - emb_zero_point): the first-layer product of every
  // embedding row, in accumulator units. The weights must lie in 1..255.
  void InitQuantEmbFeat(const uint8_t* emb, int emb_rows, int emb_cols, uint8_t emb_zero_point,
                        const uint8_t* w_trans, int w_trans_rows, int w_trans_cols,
                        uint8_t w_zero_point, IntMatrix* out) const;

  // Encodes a batch: srcs[b] are the source ids of sentence b in model
  // order. The State must have been built for this batch size and longest
  // source.
  void Init(absl::Span<const std::vector<int>> srcs, State* state) const;

  // One decoder step; last[b] is the last output id of sentence b.
  void Predict(const std::vector<int>& last, State* state) const;

  int num_lstms() const { return spec_.num_lstms; }
  int num_nodes() const { return spec_.num_nodes; }
  int src_vocab_size() const { return spec_.src_vocab_size; }
  int trg_vocab_size() const { return spec_.trg_vocab_size; }

 private:
  struct Spec {
    int32_t num_lstms = 0;
    int32_t num_nodes = 0;
    int32_t src_vocab_size = 0;
    int32_t trg_vocab_size = 0;
  };
  struct Blocks;

  OfflineGraphDecoderEigen() = default;
  // Builds the members from checked blocks.
  absl::Status Build(const Blocks& blocks);
  void CheckBuffers(const State& state, int batch_size, int src_len) const;

  Spec spec_;
  float clamp_min_ = 0.0f;
  float clamp_max_ = 0.0f;
  IntMatrix enc_lstm_0_b_emb_feat_quant_;
  IntMatrix enc_lstm_0_f_emb_feat_quant_;
  IntMatrix dec_lstm_0_emb_feat_quant_;
  std::unique_ptr<nlp::nmt::QuantLSTM> enc_lstm_0_b_;
  std::unique_ptr<nlp::nmt::QuantLSTM> enc_lstm_0_f_;
  std::unique_ptr<nlp::nmt::QuantLSTM> enc_lstm_1_;
  std::unique_ptr<nlp::nmt::QuantLSTM> dec_lstm_0_;
  std::unique_ptr<nlp::nmt::QuantLSTM> dec_lstm_1_;
  std::unique_ptr<nlp::nmt::AdditiveAtten> atten_;
  const uint8_t* quant_softmax_w_trans_ = nullptr;
  uint8_t softmax_w_zero_point_ = 0;
  float softmax_w_scale_ = 0.0f;
  std::vector<int32_t> softmax_bias_;
  uint8_t a_zero_point_ = 0;
  float a_scale_ = 0.0f;
};

}  // namespace kestrin_nmt

#endif  // NLP_PARLUX_NMT_DECODER_OFFLINE_GRAPH_DECODER_EIGEN_H_
