// Building blocks of the legacy recurrent decoder: an LSTM cell over float
// weights (LSTM) and over 8-bit weights (QuantLSTM), additive attention, a
// row-wise softmax, a row gather, and the 8-bit affine quantization helpers.
// Batches are laid out one row per sentence in row-major Eigen matrices.
//
//   nlp::nmt::QuantLSTM cell(weights, /*w_rows=*/2 * n, /*w_cols=*/4 * n,
//                            zero_point, scale, /*narrow=*/true);
//   cell.Run(&input, nullptr, m, c, nullptr, &paddings, -1.0f, 1.0f,
//            &new_m, &new_c, quant_buffer, int_buffer, float_buffer, &context);
//
// The cells and attention are immutable and may be shared by threads that
// each bring their own buffers and EightBitGemmContext. Argument mismatches
// are fatal: the callers build them. Eigen is included here, so this header
// belongs in the decoder's own sources only.
#ifndef NLP_PARLUX_NMT_DECODER_OFFLINE_INFERENCE_UTIL_H_
#define NLP_PARLUX_NMT_DECODER_OFFLINE_INFERENCE_UTIL_H_

#include <cstdint>

#include "Eigen/Core"
#include "absl/log/check.h"
#include "absl/types/span.h"
#include "nlp/parlux/nmt_decoder/eight_bit_gemm.h"

namespace nlp::nmt {

template <typename T>
using MatrixOf = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using Matrix = MatrixOf<float>;
using IntMatrix = MatrixOf<int32_t>;
using Vector = Eigen::VectorXf;

// One LSTM step over float weights `w_` ((inputs + state) x 4 * state, the
// gate groups cell candidate, input, forget, output). The cell state and
// output are clamped; there is no forget bias and no tanh on the cell state.
class LSTM {
 public:
  explicit LSTM(const Matrix& w);

  // `input_1` and `input_2` (each batch x state, optional) and `prev_m_state`
  // are concatenated per row and multiplied by `w_`; `additive_input`
  // (batch x 4 * state) is added to the gates. A row whose padding is
  // exactly 1.0 keeps its previous state. `buffer` holds the concatenation
  // and the gates: batch * (inputs + 5 * state) floats. The outputs must not
  // be the previous states.
  void Run(const Matrix* input_1, const Matrix* input_2, const Matrix& prev_m_state,
           const Matrix& prev_c_state, const Matrix* additive_input, const Vector* paddings,
           float clamp_min, float clamp_max, Matrix* m_state, Matrix* c_state,
           float* buffer) const;

  int state_dim() const { return state_dim_; }

 private:
  Matrix w_;
  int state_dim_;
};

// The same step over 8-bit weights held elsewhere: `w_trans` is the
// transpose of the weights (w_cols = 4 * state rows of w_rows bytes), with
// real = scale * (q - zero_point); `narrow` weights lie in 1..255.
class QuantLSTM {
 public:
  QuantLSTM(const uint8_t* w_trans, int w_rows, int w_cols, uint8_t zero_point, float scale,
            bool narrow);

  // As LSTM::Run, with the product in 8-bit integers: the concatenation is
  // quantized over [clamp_min, clamp_max] into `quant_buffer` (batch *
  // (inputs + state) bytes), multiplied into `int_buffer` (batch * 4 * state
  // accumulators), `additive_input` is added in accumulator units, and the
  // gates are computed in `float_buffer` (batch * max(inputs + state,
  // 4 * state) floats).
  void Run(const Matrix* input_1, const Matrix* input_2, const Matrix& prev_m_state,
           const Matrix& prev_c_state, const IntMatrix* additive_input, const Vector* paddings,
           float clamp_min, float clamp_max, Matrix* m_state, Matrix* c_state,
           uint8_t* quant_buffer, int32_t* int_buffer, float* float_buffer,
           EightBitGemmContext* context) const;

  int state_dim() const { return state_dim_; }

 private:
  Eigen::Map<const MatrixOf<uint8_t>> quant_w_trans_;
  uint8_t w_zero_point_;
  float w_scale_;
  bool narrow_;
  int state_dim_;
};

// Additive attention: score(t) = v . tanh(key_t * u + query * w).
class AdditiveAtten {
 public:
  // `u` and `w` are N x H, `v` has H values.
  AdditiveAtten(const Matrix& u, const Matrix& w, const Vector& v);

  // `output` = keys * u.
  void TransformKeys(const Matrix& keys, Matrix* output) const;

  // `paddings` is T x B (1.0 at padded positions), `keys` (transformed) are
  // time-major (row t * B + b), `values` sentence-major (row b * T + t) and
  // `queries` hold Q = q * B rows (row j * B + b is query j of sentence b).
  // Writes the Q x T attention `probs` and the Q x dim `context`. `buffer`
  // holds Q * H + T * Q * H + 2 * T * Q floats.
  void Attend(const Matrix& keys, const Matrix& values, const Matrix& queries,
              const Matrix& paddings, Matrix* context, Matrix* probs, float* buffer) const;

 private:
  Matrix u_;
  Matrix w_;
  Vector v_;
};

// Row-wise softmax; `probs` may be `logits`.
void Softmax(const Matrix& logits, Matrix* probs);

// Copies row ids[i] of `table` into row i of `dest`. False as soon as an id
// is outside the table (the rows after it are left unset).
template <typename T>
bool Gather(const MatrixOf<T>& table, absl::Span<const int> ids, MatrixOf<T>* dest) {
  CHECK(dest != nullptr);
  dest->resize(static_cast<Eigen::Index>(ids.size()), table.cols());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] < 0 || ids[i] >= table.rows()) return false;
    dest->row(static_cast<Eigen::Index>(i)) = table.row(ids[i]);
  }
  return true;
}

// 8-bit affine quantization of [real_min, real_max] widened to hold 0:
// byte q stands for scale * (q - zero_point); narrow uses 1..255. Fatal when
// the widened range is empty ("real_min != real_max").
void GetEightBitQuantParams(float real_min, float real_max, bool narrow, uint8_t* zero_point,
                            float* scale);

// out[i] = round(values[i] / dequant_factor) + zero_point (halves away from
// zero), clamped to 1..255 (narrow) or 0..255.
void QuantizeFloatsToUint8(const float* values, int count, uint8_t zero_point,
                           float dequant_factor, bool narrow, uint8_t* out);

// out[i] = values[i] * scale.
void DequantizeIntsToFloat(const int32_t* values, int count, float scale, float* out);

}  // namespace nlp::nmt

#endif  // NLP_PARLUX_NMT_DECODER_OFFLINE_INFERENCE_UTIL_H_
