/*
 * Computes the decoder's recurrent steps, attention and 8-bit conversions with row-major Eigen
 * views over buffers the caller supplies. Both cell steps check shapes, lay the inputs and
 * previous output side by side, multiply by the weights to get four gate groups, and hand those to
 * one shared finish. The 8-bit step differs in the middle: it quantizes the concatenation,
 * multiplies in integers and scales back to float before that finish. Attention scores queries
 * against keys that were projected beforehand, then normalises with the softmax below. Scratch
 * memory is overwritten on each call, so concurrent calls need separate buffers.
 */
#include "nlp/parlux/nmt_decoder/offline_inference_util.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "absl/log/check.h"

namespace nlp::nmt {
namespace {

// Steps shared by both cells once the B x 4S gate inputs are in `gates_data`:
// the non-linearities, the clamped state update and the padded rows.
void FinishCellStep(float* gates_data, int batch_size, int state_dim, const Matrix& prev_m_state,
                    const Matrix& prev_c_state, const Vector* paddings, float clamp_min,
                    float clamp_max, Matrix* m_state, Matrix* c_state) {
  CHECK(m_state != nullptr && c_state != nullptr);
  // Padded rows are copied back from the previous states after the outputs have been written, so
  // an output that shared storage with its previous state would have lost the values to restore.
  CHECK(m_state != &prev_m_state && c_state != &prev_c_state);
  const int s = state_dim;
  Eigen::Map<Matrix> gates(gates_data, batch_size, 4 * s);
  // The activations are written in place: tanh on the first S columns, the logistic function on
  // the other 3S.
  gates.leftCols(s).array() = gates.leftCols(s).array().tanh();
  gates.rightCols(3 * s).array() = gates.rightCols(3 * s).array().logistic();
  // These four are unevaluated views into the gate buffer, so they read the activated values and
  // must not outlive or precede them.
  const auto j = gates.leftCols(s).array();
  const auto i = gates.middleCols(s, s).array();
  const auto f = gates.middleCols(2 * s, s).array();
  const auto o = gates.rightCols(s).array();
  c_state->resize(batch_size, s);
  m_state->resize(batch_size, s);
  // The kept and the new part are clamped separately and their sum once more. With bounds of -2
  // and 2, a kept part of 1.8 plus a new part of 0.9 gives 2.7 and is stored as 2.
  c_state->array() = ((f * prev_c_state.array()).min(clamp_max).max(clamp_min) +
                      (i * j).min(clamp_max).max(clamp_min))
                         .min(clamp_max)
                         .max(clamp_min);
  // Reads the cell state just written, so the output is derived from the clamped value and this
  // line must follow the one above.
  m_state->array() = (o * c_state->array()).min(clamp_max).max(clamp_min);
  if (paddings == nullptr) return;
  for (int b = 0; b < batch_size; ++b) {
    // The comparison is exact: a padding of 0.999 leaves the row with its newly computed state.
    if ((*paddings)(b) != 1.0f) continue;
    c_state->row(b) = prev_c_state.row(b);
    m_state->row(b) = prev_m_state.row(b);
  }
}

// Checks the cell inputs in the order the cells promise and returns the
// width of the given inputs (0, S or 2S).
int CheckCellInputs(int state_dim, const Matrix* input_1, const Matrix* input_2,
                    const Matrix& prev_m_state, const Matrix& prev_c_state) {
  const int state_dim_ = state_dim;
  const Eigen::Index batch_size = prev_m_state.rows();
  CHECK(state_dim_ == prev_m_state.cols());
  CHECK(batch_size == prev_c_state.rows());
  CHECK(state_dim_ == prev_c_state.cols());
  // Either input may be absent independently of the other, and each one present adds S to the
  // width that the weights must match.
  int input_dim = 0;
  if (input_1 != nullptr) {
    CHECK(batch_size == input_1->rows());
    CHECK(state_dim_ == input_1->cols());
    input_dim += state_dim_;
  }
  if (input_2 != nullptr) {
    CHECK(batch_size == input_2->rows());
    CHECK(state_dim_ == input_2->cols());
    input_dim += state_dim_;
  }
  return input_dim;
}

// Writes input_1, input_2 and prev_m_state side by side, row by row.
void Concatenate(const Matrix* input_1, const Matrix* input_2, const Matrix& prev_m_state,
                 int width, float* buffer) {
  Eigen::Map<Matrix> concat(buffer, prev_m_state.rows(), width);
  const Eigen::Index s = prev_m_state.cols();
  Eigen::Index column = 0;
  for (const Matrix* input : {input_1, input_2}) {
    // An absent input leaves no gap: the next block moves left, so input_2 alone meets the first S
    // weight rows.
    if (input == nullptr) continue;
    concat.middleCols(column, s) = *input;
    column += s;
  }
  // The previous output takes the last S columns, which pairs it with the last S rows of the
  // weights whatever inputs were given.
  concat.rightCols(s) = prev_m_state;
}

}  // namespace

LSTM::LSTM(const Matrix& w) : w_(w) {
  const Eigen::Index cols = w.cols();
  // The columns hold four gate groups of equal width, so 12 columns give a state of 3 and 6
  // columns are fatal.
  CHECK(cols % 4 == 0);
  state_dim_ = static_cast<int>(cols / 4);
}

void LSTM::Run(const Matrix* input_1, const Matrix* input_2, const Matrix& prev_m_state,
               const Matrix& prev_c_state, const Matrix* additive_input, const Vector* paddings,
               float clamp_min, float clamp_max, Matrix* m_state, Matrix* c_state,
               float* buffer) const {
  const int input_dim =
      CheckCellInputs(state_dim_, input_1, input_2, prev_m_state, prev_c_state);
  const Eigen::Index batch_size = prev_m_state.rows();
  if (additive_input != nullptr) {
    CHECK(batch_size == additive_input->rows());
    CHECK(w_.cols() == additive_input->cols());
  }
  if (paddings != nullptr) CHECK(batch_size == paddings->rows());
  CHECK(w_.rows() == input_dim + state_dim_);
  const int width = input_dim + state_dim_;
  Concatenate(input_1, input_2, prev_m_state, width, buffer);
  const Eigen::Map<const Matrix> concat(buffer, batch_size, width);
  // The gates start right behind the concatenation. The two regions do not overlap, which is what
  // permits the noalias product below.
  float* gates_data = buffer + batch_size * width;
  Eigen::Map<Matrix> gates(gates_data, batch_size, 4 * state_dim_);
  gates.noalias() = concat * w_;
  if (additive_input != nullptr) gates += *additive_input;
  FinishCellStep(gates_data, static_cast<int>(batch_size), state_dim_, prev_m_state,
                 prev_c_state, paddings, clamp_min, clamp_max, m_state, c_state);
}

// The weight bytes are mapped, not copied, so w_trans must stay alive and unchanged in place for
// as long as the cell is used. The map has w_cols rows because the matrix is stored transposed,
// one row per gate output.
QuantLSTM::QuantLSTM(const uint8_t* w_trans, int w_rows, int w_cols, uint8_t zero_point,
                     float scale, bool narrow)
    : quant_w_trans_(w_trans, w_cols, w_rows),
      w_zero_point_(zero_point),
      w_scale_(scale),
      narrow_(narrow) {
  CHECK(w_cols % 4 == 0);
  state_dim_ = w_cols / 4;
}

void QuantLSTM::Run(const Matrix* input_1, const Matrix* input_2, const Matrix& prev_m_state,
                    const Matrix& prev_c_state, const IntMatrix* additive_input,
                    const Vector* paddings, float clamp_min, float clamp_max, Matrix* m_state,
                    Matrix* c_state, uint8_t* quant_buffer, int32_t* int_buffer,
                    float* float_buffer, EightBitGemmContext* context) const {
  const int input_dim =
      CheckCellInputs(state_dim_, input_1, input_2, prev_m_state, prev_c_state);
  const Eigen::Index batch_size = prev_m_state.rows();
  if (additive_input != nullptr) {
    CHECK(batch_size == additive_input->rows());
    CHECK(quant_w_trans_.rows() == additive_input->cols());
  }
  if (paddings != nullptr) CHECK(batch_size == paddings->rows());
  CHECK(quant_w_trans_.cols() == input_dim + state_dim_);
  const int width = input_dim + state_dim_;
  Concatenate(input_1, input_2, prev_m_state, width, float_buffer);

  uint8_t a_zero_point;
  float a_scale;
  // The clamp bounds double as the quantization range, so input values outside them saturate at
  // the end bytes.
  GetEightBitQuantParams(clamp_min, clamp_max, /*narrow=*/false, &a_zero_point, &a_scale);
  QuantizeFloatsToUint8(float_buffer, static_cast<int>(batch_size * width), a_zero_point,
                        a_scale, /*narrow=*/false, quant_buffer);
  const int gate_count = 4 * state_dim_;
  // Both zero points are passed negated, as offsets that turn the stored bytes back into signed
  // distances from zero before they are multiplied.
  EightBitIntGemmInt32(gate_count, static_cast<int>(batch_size), width, quant_w_trans_.data(),
                       -static_cast<int>(w_zero_point_), quant_buffer,
                       -static_cast<int>(a_zero_point), /*bias=*/nullptr, narrow_, context,
                       int_buffer);
  Eigen::Map<IntMatrix> accumulators(int_buffer, batch_size, gate_count);
  // Added before scaling, so one unit here is worth a_scale * w_scale in the gates, not 1.0.
  if (additive_input != nullptr) accumulators += *additive_input;
  // The gates reuse the memory of the float concatenation, which is no longer needed once its
  // bytes are in quant_buffer.
  Eigen::Map<Matrix> gates(float_buffer, batch_size, gate_count);
  const float gate_scale = a_scale * w_scale_;
  gates = accumulators.cast<float>() * gate_scale;
  FinishCellStep(float_buffer, static_cast<int>(batch_size), state_dim_, prev_m_state,
                 prev_c_state, paddings, clamp_min, clamp_max, m_state, c_state);
}

AdditiveAtten::AdditiveAtten(const Matrix& u, const Matrix& w, const Vector& v)
    : u_(u), w_(w), v_(v) {}

// The product is written straight into output without a temporary, so output must not be the keys
// matrix.
void AdditiveAtten::TransformKeys(const Matrix& keys, Matrix* output) const {
  CHECK(output != nullptr);
  output->noalias() = keys * u_;
}

void AdditiveAtten::Attend(const Matrix& keys, const Matrix& values, const Matrix& queries,
                           const Matrix& paddings, Matrix* context, Matrix* probs,
                           float* buffer) const {
  const Eigen::Index batch_size = paddings.cols();
  const Eigen::Index src_len = paddings.rows();
  const Eigen::Index dim = values.cols();
  CHECK(batch_size > 0);
  CHECK(queries.rows() % batch_size == 0);
  CHECK(src_len * batch_size == keys.rows());
  CHECK(batch_size * src_len == values.rows());
  CHECK(dim == queries.cols());
  CHECK(queries.cols() == w_.rows());
  const Eigen::Index num_queries = queries.rows();
  const Eigen::Index hidden_dim = keys.cols();

  Eigen::Map<Matrix> projected(buffer, num_queries, hidden_dim);
  projected.noalias() = queries * w_;
  float* hidden_data = buffer + num_queries * hidden_dim;
  // The scores lie behind the projected queries and the hidden blocks, one T x H block per query
  // row.
  Eigen::Map<Matrix> scores(hidden_data + src_len * num_queries * hidden_dim, num_queries,
                            src_len);
  CHECK(hidden_dim == v_.rows());
  CHECK(hidden_dim == w_.cols());
  for (Eigen::Index r = 0; r < num_queries; ++r) {
    // Query rows cycle through the sentences: with a batch of 2, row 3 is query 1 of sentence 1.
    const Eigen::Index b = r % batch_size;
    // Keys of sentence b: every batch_size-th row from row b.
    const Eigen::Map<const Matrix, 0, Eigen::OuterStride<>> sentence_keys(
        keys.data() + b * hidden_dim, src_len, hidden_dim,
        Eigen::OuterStride<>(batch_size * hidden_dim));
    Eigen::Map<Matrix> hidden(hidden_data + r * src_len * hidden_dim, src_len, hidden_dim);
    hidden.array() = (sentence_keys.rowwise() + projected.row(r)).array().tanh();
    scores.row(r).noalias() = (hidden * v_).transpose();
    // A padded position drops to about -1e30 and its weight underflows to zero if another position
    // is unpadded. If the whole sentence is padded, ordinary scores vanish next to -1e30 and the
    // weights come out uniform.
    scores.row(r) += paddings.col(b).transpose() * -1.0e30f;
  }
  // The map is converted to a temporary Matrix for this call, so probs does not alias the scores.
  Softmax(scores, probs);

  CHECK(context != nullptr);
  context->resize(num_queries, dim);
  for (Eigen::Index r = 0; r < num_queries; ++r) {
    const Eigen::Index b = r % batch_size;
    // Values are grouped by sentence, unlike the keys, so no stride is needed: with T = 3,
    // sentence 1 owns rows 3 to 5.
    context->row(r).noalias() = probs->row(r) * values.middleRows(b * src_len, src_len);
  }
}

void Softmax(const Matrix& logits, Matrix* probs) {
  CHECK(probs != nullptr);
  if (probs != &logits) probs->resize(logits.rows(), logits.cols());
  // A row without columns has no maximum to take.
  if (logits.cols() == 0) return;
  for (Eigen::Index r = 0; r < logits.rows(); ++r) {
    // Subtracting the maximum makes the largest exponent 0, so exp cannot overflow and the sum is
    // at least 1. It is read before the row is overwritten, which keeps the in-place call correct.
    const float max = logits.row(r).maxCoeff();
    probs->row(r).array() = (logits.row(r).array() - max).exp();
    const float inverse_sum = 1.0f / probs->row(r).sum();
    probs->row(r) *= inverse_sum;
  }
}

void GetEightBitQuantParams(float real_min, float real_max, bool narrow, uint8_t* zero_point,
                            float* scale) {
  // Zero is pulled into the range so that it has a place among the bytes: 0.5..2 becomes 0..2.
  real_min = std::min(real_min, 0.0f);
  real_max = std::max(real_max, 0.0f);
  CHECK(real_min != real_max);
  *scale = (real_max - real_min) / (narrow ? 254.0f : 255.0f);
  const float qmin = narrow ? 1.0f : 0.0f;
  // The zero point is chosen so that real_min lands on qmin. For -1..3 in the full range, 1 / (4 /
  // 255) = 63.75, which rounds to 64.
  const float z = qmin - real_min / *scale;
  // Written as a negation so that a NaN also ends here instead of reaching the integer conversion.
  if (!(z >= qmin)) {
    *zero_point = static_cast<uint8_t>(qmin);
  } else if (z > 255.0f) {
    *zero_point = 255;
  } else {
    *zero_point = static_cast<uint8_t>(std::round(z));
  }
}

void QuantizeFloatsToUint8(const float* values, int count, uint8_t zero_point,
                           float dequant_factor, bool narrow, uint8_t* out) {
  CHECK(dequant_factor > 0.0);
  const float low = narrow ? 1.0f : 0.0f;
  // Clamped as floats, so that no value too large for an integer is converted.
  for (int i = 0; i < count; ++i) {
    const float q = std::round(values[i] / dequant_factor) + static_cast<float>(zero_point);
    // The argument order matters for NaN: the comparison inside std::min is false, so 255 is
    // returned and NaN becomes byte 255.
    out[i] = static_cast<uint8_t>(std::max(low, std::min(255.0f, q)));
  }
}

// No zero point is subtracted, so the values must already be relative to zero. Magnitudes above
// 2^24 may be rounded by the conversion to float.
void DequantizeIntsToFloat(const int32_t* values, int count, float scale, float* out) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<float>(values[i]) * scale;
}

}  // namespace nlp::nmt
