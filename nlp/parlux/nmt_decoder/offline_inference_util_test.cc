/*
 * Checks the cells and the attention against plain loops written from their definitions, and the
 * quantization, softmax and gather against values worked out by hand. Random inputs come from
 * generators with fixed seeds, so the order of draws within a test determines its data. The two
 * cell comparisons build the gates themselves and then share one reference for the state update.
 * Death tests match the text of the failed condition, so rewording a CHECK in the implementation
 * can break them.
 */
#include "nlp/parlux/nmt_decoder/offline_inference_util.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/parlux/nmt_decoder/eight_bit_gemm.h"

namespace nlp::nmt {
namespace {

// Advances the caller's generator by the matrix size, so adding or moving a call changes the
// matrices drawn after it.
Matrix RandomMatrixForCells(std::mt19937* rng, int rows, int cols, float low, float high) {
  std::uniform_real_distribution<float> dist(low, high);
  Matrix m(rows, cols);
  for (int64_t i = 0; i < m.size(); ++i) m.data()[i] = dist(*rng);
  return m;
}

float ReferenceSigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }
// Applies the upper bound first and the lower bound second, as the implementation does.
float ReferenceClamp(float x, float lo, float hi) { return std::max(std::min(x, hi), lo); }

// The cell step written out from its definition: gates in the order
// candidate, input, forget, output; clamped states; no forget bias.
void ReferenceCellStep(const std::vector<float>& gates, int batch, int s, const Matrix& prev_c,
                       float lo, float hi, Matrix* m, Matrix* c) {
  m->resize(batch, s);
  c->resize(batch, s);
  for (int b = 0; b < batch; ++b) {
    for (int k = 0; k < s; ++k) {
      // Gates are stored row by row, 4S per sentence, so the four values of unit k lie S apart.
      const float* g = &gates[int64_t{b} * 4 * s];
      const float j = std::tanh(g[k]);
      const float i = ReferenceSigmoid(g[s + k]);
      const float f = ReferenceSigmoid(g[2 * s + k]);
      const float o = ReferenceSigmoid(g[3 * s + k]);
      // Clamps both parts before the sum as well as after it; a single outer clamp would give
      // other results when one part exceeds the bounds and the other has the opposite sign.
      const float cell = ReferenceClamp(
          ReferenceClamp(f * prev_c(b, k), lo, hi) + ReferenceClamp(i * j, lo, hi), lo, hi);
      (*c)(b, k) = cell;
      (*m)(b, k) = ReferenceClamp(o * cell, lo, hi);
    }
  }
}

// Uses the full 0..255 range because the cell quantizes its activations with narrow off, even when
// its weights are narrow.
uint8_t ReferenceQuantize(float v, float scale, int zero_point) {
  const float q = std::round(v / scale) + zero_point;
  return static_cast<uint8_t>(std::clamp(q, 0.0f, 255.0f));
}

TEST(EightBitQuantTest, ParamsWidenTheRangeToZeroAndRound) {
  struct Case {
    float min, max;
    bool narrow;
    float scale;
    int zero_point;
  };
  // In the last case 3 / (4 / 254) = 190.5; adding the narrow minimum of 1 gives 191.5, which
  // rounds to 192. The fourth case reaches the other end, where byte 255 stands for zero.
  const Case cases[] = {
      {0.5f, 2.0f, false, 2.0f / 255, 0},     // widened to 0..2
      {-1.0f, 1.0f, true, 2.0f / 254, 128},   // 1 + 127
      {-1.0f, 3.0f, false, 4.0f / 255, 64},   // 63.75
      {-2.0f, -1.0f, false, 2.0f / 255, 255}, // widened to -2..0
      {-3.0f, 1.0f, true, 4.0f / 254, 192},   // 1 + 190.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " narrow " << c.narrow);
    uint8_t zero_point = 0;
    float scale = 0.0f;
    GetEightBitQuantParams(c.min, c.max, c.narrow, &zero_point, &scale);
    EXPECT_FLOAT_EQ(scale, c.scale);
    EXPECT_EQ(zero_point, c.zero_point);
  }
}

TEST(EightBitQuantDeathTest, EmptyRangeIsFatal) {
  uint8_t zero_point;
  float scale;
  // A range such as 2..2 would be widened to 0..2 and pass; two zero bounds stay empty after
  // widening.
  EXPECT_DEATH(GetEightBitQuantParams(0.0f, 0.0f, false, &zero_point, &scale),
               "real_min != real_max");
}

TEST(EightBitQuantTest, QuantizeRoundsHalvesAwayAndClampsToItsRange) {
  const float values[] = {-1000.0f, -2.5f, -1.5f, 0.0f, 1.5f, 2.5f, 1000.0f, NAN};
  uint8_t full[8], narrow[8];
  // With scale 1 and zero point 10, -2.5 rounds to -3 and becomes 7, while 2.5 rounds to 3 and
  // becomes 13. Rounding happens before the zero point is added.
  QuantizeFloatsToUint8(values, 8, 10, 1.0f, false, full);
  QuantizeFloatsToUint8(values, 8, 10, 1.0f, true, narrow);
  EXPECT_THAT(full, testing::ElementsAre(0, 7, 8, 10, 12, 13, 255, 255));
  // The narrow range differs just at the low end, where -1000 stops at 1. NaN gives 255 in both
  // modes.
  EXPECT_THAT(narrow, testing::ElementsAre(1, 7, 8, 10, 12, 13, 255, 255));
  std::vector<float> ints = {0.0f, 0.0f};
  const int32_t raw[] = {-3, 7};
  DequantizeIntsToFloat(raw, 2, 0.5f, ints.data());
  EXPECT_THAT(ints, testing::ElementsAre(-1.5f, 3.5f));
}

TEST(CellTest, QuantLstmMatchesItsDefinition) {
  std::mt19937 rng(3);
  const int s = 3, batch = 2;
  const float lo = -1.5f, hi = 1.5f;
  // Covers the state alone, one input and both inputs, which gives widths of 3, 6 and 9.
  for (int num_inputs : {0, 1, 2}) {
    SCOPED_TRACE(num_inputs);
    const int width = (num_inputs + 1) * s;
    std::vector<uint8_t> w(int64_t{4} * s * width);
    // Byte 0 is left out because the cell is built with narrow weights, whose range is 1..255.
    std::uniform_int_distribution<int> byte(1, 255);
    for (uint8_t& v : w) v = static_cast<uint8_t>(byte(rng));
    const uint8_t w_zero_point = 131;
    const float w_scale = 0.01f;
    // The cell keeps a pointer into w, so the vector must outlive the call to Run.
    QuantLSTM cell(w.data(), width, 4 * s, w_zero_point, w_scale, true);
    const Matrix in_1 = RandomMatrixForCells(&rng, batch, s, lo, hi);
    const Matrix in_2 = RandomMatrixForCells(&rng, batch, s, lo, hi);
    const Matrix prev_m = RandomMatrixForCells(&rng, batch, s, lo, hi);
    const Matrix prev_c = RandomMatrixForCells(&rng, batch, s, lo, hi);
    IntMatrix additive(batch, 4 * s);
    // The additive input is in accumulator units, from -4960 to 5200. At a scale of 3 / 255 * 0.01
    // this shifts a gate by about -0.58 to 0.61.
    for (int64_t i = 0; i < additive.size(); ++i) additive.data()[i] = byte(rng) * 40 - 5000;

    // The reference: quantize the concatenation, multiply in integers, add,
    // scale.
    uint8_t a_zero_point;
    float a_scale;
    // The reference takes its activation parameters from the function the cell uses, so an error
    // there would not show here; the parameter test above covers it.
    GetEightBitQuantParams(lo, hi, false, &a_zero_point, &a_scale);
    std::vector<float> gates(int64_t{batch} * 4 * s);
    for (int b = 0; b < batch; ++b) {
      std::vector<float> concat;
      // A row can be copied through a raw pointer because the matrices are row-major and a row is
      // contiguous.
      if (num_inputs >= 1) concat.insert(concat.end(), in_1.row(b).data(), in_1.row(b).data() + s);
      if (num_inputs >= 2) concat.insert(concat.end(), in_2.row(b).data(), in_2.row(b).data() + s);
      concat.insert(concat.end(), prev_m.row(b).data(), prev_m.row(b).data() + s);
      for (int r = 0; r < 4 * s; ++r) {
        int32_t acc = additive(b, r);
        for (int t = 0; t < width; ++t) {
          // Weights are indexed by gate first, following the transposed layout. The bytes are
          // promoted to int, so the differences can be negative. At most 9 products of magnitude
          // up to 130 * 128 sum to 149760, which a float still holds exactly.
          acc += (w[int64_t{r} * width + t] - w_zero_point) *
                 (ReferenceQuantize(concat[t], a_scale, a_zero_point) - a_zero_point);
        }
        gates[int64_t{b} * 4 * s + r] = (a_scale * w_scale) * static_cast<float>(acc);
      }
    }
    Matrix want_m, want_c;
    ReferenceCellStep(gates, batch, s, prev_c, lo, hi, &want_m, &want_c);

    std::vector<uint8_t> quant_buffer(batch * width);
    std::vector<int32_t> int_buffer(batch * 4 * s);
    // Large enough for both uses of this buffer: the concatenation needs at most 3S floats per row
    // and the gates need 4S.
    std::vector<float> float_buffer(batch * 4 * s);
    EightBitGemmContext context;
    // The outputs start empty and are sized by Run.
    Matrix m, c;
    cell.Run(num_inputs >= 1 ? &in_1 : nullptr, num_inputs >= 2 ? &in_2 : nullptr, prev_m, prev_c,
             &additive, nullptr, lo, hi, &m, &c, quant_buffer.data(), int_buffer.data(),
             float_buffer.data(), &context);
    // isApprox compares relative to the norms of the matrices, so the tolerance applies to the
    // matrix as a whole and not to single entries.
    EXPECT_TRUE(m.isApprox(want_m, 1e-5f)) << m << "\n" << want_m;
    EXPECT_TRUE(c.isApprox(want_c, 1e-5f)) << c << "\n" << want_c;
  }
}

TEST(CellTest, FloatLstmMatchesItsDefinition) {
  std::mt19937 rng(4);
  const int s = 2, batch = 3;
  // The 3S rows are three blocks of S: input_1, input_2 and the previous output, in the order of
  // the concatenation.
  const Matrix w = RandomMatrixForCells(&rng, 3 * s, 4 * s, -1.0f, 1.0f);
  LSTM cell(w);
  EXPECT_EQ(cell.state_dim(), s);
  const Matrix in_1 = RandomMatrixForCells(&rng, batch, s, -1, 1);
  const Matrix in_2 = RandomMatrixForCells(&rng, batch, s, -1, 1);
  const Matrix prev_m = RandomMatrixForCells(&rng, batch, s, -1, 1);
  const Matrix prev_c = RandomMatrixForCells(&rng, batch, s, -1, 1);
  const Matrix additive = RandomMatrixForCells(&rng, batch, 4 * s, -1, 1);
  std::vector<float> gates(batch * 4 * s);
  for (int b = 0; b < batch; ++b) {
    for (int r = 0; r < 4 * s; ++r) {
      float g = additive(b, r);
      for (int t = 0; t < s; ++t) {
        // With S = 2, the weight rows are 0..1 for the first input, 2..3 for the second and 4..5
        // for the previous output.
        g += in_1(b, t) * w(t, r) + in_2(b, t) * w(s + t, r) + prev_m(b, t) * w(2 * s + t, r);
      }
      gates[b * 4 * s + r] = g;
    }
  }
  Matrix want_m, want_c;
  ReferenceCellStep(gates, batch, s, prev_c, -1.0f, 1.0f, &want_m, &want_c);
  // A row takes 3S floats for the concatenation and 4S for the gates, so 42 of these 48 are used.
  std::vector<float> buffer(batch * 8 * s);
  Matrix m, c;
  cell.Run(&in_1, &in_2, prev_m, prev_c, &additive, nullptr, -1.0f, 1.0f, &m, &c, buffer.data());
  EXPECT_TRUE(m.isApprox(want_m, 1e-5f));
  EXPECT_TRUE(c.isApprox(want_c, 1e-5f));
}

TEST(CellTest, PaddedRowsKeepTheirStateAndClampsBoundTheCell) {
  // Zero weights: the gates are the additive input alone. Forget gate 0.9,
  // input gate 0.9, candidate ~1, output ~1: c = 2.0 * 0.9 + 0.9 = 2.7,
  // stored as 2.0.
  const int s = 1;
  // With no inputs the weights have just S rows, for the previous output.
  LSTM cell(Matrix::Zero(s, 4 * s));
  Matrix additive(3, 4);
  // The logistic function of ln 9 is 1 / (1 + 1/9) = 0.9.
  const float logit_09 = std::log(9.0f);
  additive << 20.0f, logit_09, logit_09, 20.0f,  //
      20.0f, logit_09, logit_09, 20.0f,          //
      20.0f, logit_09, logit_09, 20.0f;
  const Matrix prev_m = Matrix::Constant(3, 1, 0.25f);
  const Matrix prev_c = Matrix::Constant(3, 1, 2.0f);
  Vector paddings(3);
  paddings << 0.0f, 1.0f, 0.999f;
  // One float of concatenation and four gates for each of the three rows.
  std::vector<float> buffer(3 * 5);
  Matrix m, c;
  cell.Run(nullptr, nullptr, prev_m, prev_c, &additive, &paddings, -2.0f, 2.0f, &m, &c,
           buffer.data());
  EXPECT_FLOAT_EQ(c(0, 0), 2.0f);
  EXPECT_FLOAT_EQ(m(0, 0), 2.0f);
  EXPECT_EQ(c(1, 0), 2.0f);  // padded: the previous state exactly
  // The output is what proves the row was kept: a computed step would give 2.0 here, whereas the
  // cell state is 2.0 either way.
  EXPECT_EQ(m(1, 0), 0.25f);
  EXPECT_FLOAT_EQ(m(2, 0), 2.0f);  // 0.999 is no padding

  // All rows padded on the 8-bit cell: exactly the previous states.
  const std::vector<uint8_t> w(4 * 2, 200);
  // Two weight rows stand for one input and the state, and four columns for the gates of a single
  // unit.
  QuantLSTM quant(w.data(), 2, 4, 128, 0.1f, true);
  Matrix q_prev_m(2, 1), q_prev_c(2, 1);
  q_prev_m << 0.3f, -0.7f;
  q_prev_c << -0.1f, 0.9f;
  const Vector all_padded = Vector::Ones(2);
  std::vector<uint8_t> qb(2 * 2);
  std::vector<int32_t> ib(2 * 4);
  std::vector<float> fb(2 * 4);
  EightBitGemmContext context;
  Matrix q_in = Matrix::Constant(2, 1, 0.5f);
  // m and c still have three rows from the float cell and are resized to two here.
  quant.Run(&q_in, nullptr, q_prev_m, q_prev_c, nullptr, &all_padded, -1.0f, 1.0f, &m, &c,
            qb.data(), ib.data(), fb.data(), &context);
  // Exact equality holds because padded rows are copied from the previous states and do not pass
  // through quantization.
  EXPECT_EQ(m, q_prev_m);
  EXPECT_EQ(c, q_prev_c);
}

TEST(AttentionTest, MatchesItsDefinitionAndMasksPaddedPositions) {
  std::mt19937 rng(9);
  // Four query rows result: rows 0 and 2 belong to sentence 0, rows 1 and 3 to sentence 1.
  const int n = 3, h = 4, batch = 2, src_len = 3, per_sentence = 2;
  const Matrix u = RandomMatrixForCells(&rng, n, h, -1, 1);
  const Matrix w = RandomMatrixForCells(&rng, n, h, -1, 1);
  const Matrix v_matrix = RandomMatrixForCells(&rng, h, 1, -1, 1);
  const Vector v = v_matrix.col(0);
  AdditiveAtten atten(u, w, v);
  // Keys are ordered by time first, so sentence 1 owns rows 1, 3 and 5; the values below are
  // ordered by sentence, where it owns rows 3 to 5.
  const Matrix raw_keys = RandomMatrixForCells(&rng, src_len * batch, n, -1, 1);
  Matrix keys;
  atten.TransformKeys(raw_keys, &keys);
  EXPECT_TRUE(keys.isApprox(raw_keys * u));
  const Matrix values = RandomMatrixForCells(&rng, batch * src_len, n, -1, 1);
  const Matrix queries = RandomMatrixForCells(&rng, per_sentence * batch, n, -1, 1);
  Matrix paddings = Matrix::Zero(src_len, batch);
  paddings(2, 0) = 1.0f;  // sentence 0 has two positions

  // For 4 queries, H = 4 and T = 3 this is 64 floats for the projections and hidden blocks plus
  // 24.
  std::vector<float> buffer(per_sentence * batch * h * (1 + src_len) + 2 * src_len * per_sentence * batch);
  Matrix context, probs;
  atten.Attend(keys, values, queries, paddings, &context, &probs, buffer.data());
  ASSERT_EQ(probs.rows(), per_sentence * batch);
  ASSERT_EQ(probs.cols(), src_len);
  ASSERT_EQ(context.rows(), per_sentence * batch);
  for (int r = 0; r < per_sentence * batch; ++r) {
    const int b = r % batch;
    std::vector<double> scores(src_len);
    // The starting maximum lies below the -1e30 given to padded positions, so any score replaces
    // it.
    double max = -1e300, sum = 0.0;
    for (int t = 0; t < src_len; ++t) {
      const Eigen::RowVectorXf p = queries.row(r) * w;
      double score = 0.0;
      // The keys already include the product with u, so just the query is projected here.
      for (int k = 0; k < h; ++k) score += std::tanh(keys(t * batch + b, k) + p(k)) * v(k);
      // The reference replaces the score where the implementation adds a large negative number;
      // both vanish after the exponential.
      scores[t] = paddings(t, b) == 1.0f ? -1e30 : score;
      max = std::max(max, scores[t]);
    }
    // Overwrites the scores with their exponentials while summing them, so the loops below still
    // have to divide by sum.
    for (double& s : scores) sum += (s = std::exp(s - max));
    for (int t = 0; t < src_len; ++t) {
      EXPECT_NEAR(probs(r, t), scores[t] / sum, 1e-5) << r << " " << t;
    }
    for (int d = 0; d < n; ++d) {
      double want = 0.0;
      for (int t = 0; t < src_len; ++t) want += scores[t] / sum * values(b * src_len + t, d);
      EXPECT_NEAR(context(r, d), want, 1e-5);
    }
  }
  // Rows 0 and 2 are the two queries of sentence 0, and the weight of its padded position
  // underflows to exactly zero.
  EXPECT_EQ(probs(0, 2), 0.0f);
  EXPECT_EQ(probs(2, 2), 0.0f);
}

TEST(SoftmaxTest, RowsAreNormalisedWithoutOverflow) {
  Matrix logits(3, 2);
  // The rows cover odds of 1 to 2, a value whose plain exponential overflows a float, and a masked
  // score beside an ordinary one.
  logits << 0.0f, std::log(2.0f), 1000.0f, 1000.0f, -1e30f, 0.0f;
  Matrix probs;
  Softmax(logits, &probs);
  EXPECT_NEAR(probs(0, 0), 1.0f / 3, 1e-6);
  EXPECT_NEAR(probs(0, 1), 2.0f / 3, 1e-6);
  EXPECT_NEAR(probs(1, 0), 0.5f, 1e-6);
  EXPECT_EQ(probs(2, 0), 0.0f);
  EXPECT_EQ(probs(2, 1), 1.0f);
  // The in-place call gives identical results because a row's maximum is taken before the row is
  // overwritten.
  Softmax(logits, &logits);  // in place
  EXPECT_EQ(logits, probs);
}

TEST(GatherTest, CopiesRowsAndStopsAtAnIdOutside) {
  IntMatrix table(3, 2);
  table << 1, 2, 3, 4, 5, 6;
  IntMatrix dest;
  // Ids may repeat and need no order: row 2 is copied twice.
  ASSERT_TRUE(Gather(table, std::vector<int>{2, 0, 2}, &dest));
  IntMatrix want(3, 2);
  want << 5, 6, 1, 2, 5, 6;
  EXPECT_EQ(dest, want);
  // An empty id list succeeds and leaves a matrix without rows.
  EXPECT_TRUE(Gather(table, std::vector<int>{}, &dest));
  EXPECT_EQ(dest.rows(), 0);
  // Id 3 equals the row count and is the first one past the end; the row for id 0 has been copied
  // by then.
  EXPECT_FALSE(Gather(table, std::vector<int>{0, 3}, &dest));
  EXPECT_FALSE(Gather(table, std::vector<int>{-1}, &dest));
}

TEST(InferenceUtilDeathTest, NullOutputsAreFatal) {
  const IntMatrix table = IntMatrix::Zero(2, 2);
  // The element type is spelled out because it cannot be deduced from a null pointer.
  EXPECT_DEATH(Gather<int32_t>(table, std::vector<int>{0}, nullptr), "dest");
  EXPECT_DEATH(Softmax(Matrix::Zero(1, 1), nullptr), "probs");
  AdditiveAtten atten(Matrix::Zero(1, 1), Matrix::Zero(1, 1), Vector::Zero(1));
  EXPECT_DEATH(atten.TransformKeys(Matrix::Zero(1, 1), nullptr), "output");
  // Six columns cannot be split into four equal gate groups, so the constructor itself is fatal.
  EXPECT_DEATH(LSTM(Matrix::Zero(2, 6)), "cols % 4 == 0");
}

}  // namespace
}  // namespace nlp::nmt
