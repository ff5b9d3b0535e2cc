/*
 * Tests how the graph decoder loads its data and what it computes. The loading tests write small
 * blobs from random floats, damage chosen blocks or settings, and expect a refusal whose text
 * names the check that failed. The decoding tests run a padded batch through Init and then
 * Predict, and compare states, attention and best words with GraphReference, which works through
 * one sentence at a time from the same blocks. Predict continues from the states and context that
 * Init or the previous Predict left in the State, so the order of calls matters on both sides.
 */
#include "nlp/parlux/nmt_decoder/offline_graph_decoder_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/parlux/nmt_decoder/eight_bit_gemm.h"
#include "nlp/parlux/nmt_decoder/offline_decoder_specs.h"
#include "nlp/parlux/nmt_decoder/offline_inference_util.h"
#include "testing/translator_data/nmt_graph_writer.h"

namespace kestrin_nmt {
namespace {

using nlp::nmt::Matrix;
using tolva_testing::NmtGraphBlock;
using ::testing::HasSubstr;

// The spec holds a bare pointer into `blob`, so the string must outlive the Create call that reads
// it. A temporary passed to GraphError does, as it lives to the end of the full expression.
OfflineGraphDecoderSpec GraphSpecOf(const std::string& blob, int n, int vs, int vt) {
  OfflineGraphDecoderSpec spec;
  spec.graph_data = blob.data();
  spec.graph_data_size = blob.size();
  spec.num_lstms = 2;
  spec.num_nodes = n;
  spec.src_vocab_size = vs;
  spec.trg_vocab_size = vt;
  return spec;
}

// The error text of building a decoder from `blob`, or "" when it builds.
std::string GraphError(const std::string& blob, int n, int vs, int vt) {
  absl::StatusOr<std::unique_ptr<OfflineGraphDecoderEigen>> decoder =
      OfflineGraphDecoderEigen::Create(GraphSpecOf(blob, n, vs, vt));
  if (decoder.ok()) return "";
  // EXPECT rather than ASSERT, so that a wrong code is reported and the text still reaches the
  // caller's own check.
  EXPECT_EQ(decoder.status().code(), absl::StatusCode::kInvalidArgument);
  return std::string(decoder.status().message());
}

// With n = 2, vs = 3 and vt = 5 the sizes can be worked out by hand: 6 is vs * n, 16 is 4n * n, 48
// is 4n * 3n, 4 is n * n, 10 is vt * n, and the last block has vt = 5 bytes.
TEST(GraphDataTest, SmallGraphHasItsBlockSizesAndExactLength) {
  const std::vector<NmtGraphBlock> blocks =
      tolva_testing::QuantizeNmtGraph(tolva_testing::RandomNmtGraphFloats(2, 3, 5, 1));
  std::vector<size_t> sizes;
  for (const NmtGraphBlock& block : blocks) sizes.push_back(block.data.size());
  EXPECT_THAT(sizes, testing::ElementsAre(6, 16, 16, 16, 16, 48, 4, 4, 2, 10, 16, 32, 48, 10, 5));
  const std::string blob = tolva_testing::WriteNmtGraphBlocks(blocks);
  ASSERT_EQ(blob.size(), 560u);

  // Block lengths, read back one by one.
  std::vector<uint64_t> lengths;
  uint64_t offset = 0;
  // Walks the blob by the block sizes it reads; the ASSERT ends the test on a failed read, so the
  // loop cannot go on with a stale size.
  while (offset < blob.size()) {
    float min, max;
    int32_t size;
    const uint8_t* data;
    uint64_t block_size;
    ASSERT_TRUE(OfflineGraphDecoderEigen::ReadGraphDataBlock(
        blob.data() + offset, blob.size() - offset, &min, &max, &size, &data, &block_size));
    // The data pointer points into the blob itself, 16 bytes after the start of the block.
    EXPECT_EQ(data, reinterpret_cast<const uint8_t*>(blob.data()) + offset + 16);
    lengths.push_back(block_size);
    offset += block_size;
  }
  // A length is 16 bytes plus the data, rounded up to a multiple of 16: 6 data bytes give 22 and
  // so 32, 32 give 48, and 48 give 64. The fifteen lengths add up to the 560 bytes above.
  EXPECT_THAT(lengths,
              testing::ElementsAre(32, 32, 32, 32, 32, 64, 32, 32, 32, 32, 32, 48, 64, 32, 32));

  EXPECT_EQ(GraphError(blob, 2, 3, 5), "");
  // The last block needs 16 + 5 = 21 bytes, padded to 32. Cutting one byte removes padding and no
  // data, yet the read must fail.
  EXPECT_THAT(GraphError(blob.substr(0, 559), 2, 3, 5),
              HasSubstr("ReadGraphDataBlock(current_address, remain_size, &softmax_b_min, "
                        "&softmax_b_max, &softmax_b_size, &softmax_b_data, "
                        "&softmax_b_block_size)"));
  // One byte too many passes the block reads, so the exact-length check on the last block has to
  // catch it.
  EXPECT_THAT(GraphError(blob + '\0', 2, 3, 5), HasSubstr("remain_size == softmax_b_block_size"));
}

TEST(GraphDataTest, ReadBlockRefusesWhatDoesNotFit) {
  // Three data bytes make 16 + 3 = 19, padded to 32.
  std::string block = tolva_testing::WriteNmtGraphBlocks({{-1.0f, 2.0f, {1, 2, 3}, {}}});
  ASSERT_EQ(block.size(), 32u);
  float min = 0, max = 0;
  int32_t size = 0;
  const uint8_t* data = nullptr;
  uint64_t block_size = 0;
  // The values up to 15 end before the data starts, 18 cuts off the third data byte, and 31 lacks
  // the last byte of padding.
  for (uint64_t remain : {0, 3, 7, 11, 15, 18, 31}) {
    EXPECT_FALSE(OfflineGraphDecoderEigen::ReadGraphDataBlock(block.data(), remain, &min, &max,
                                                              &size, &data, &block_size))
        << remain;
  }
  // A failed read may already have written some outputs, so callers must go by the return value
  // and not by the outputs.
  EXPECT_EQ(min, -1.0f);  // read before the padding was found missing
  EXPECT_EQ(size, 3);
  ASSERT_TRUE(OfflineGraphDecoderEigen::ReadGraphDataBlock(block.data(), 32, &min, &max, &size,
                                                           &data, &block_size));
  EXPECT_EQ(block_size, 32u);
  // A size that is a multiple of 16 has no padding; a negative one is refused.
  block = tolva_testing::WriteNmtGraphBlocks({{0.0f, 1.0f, std::vector<uint8_t>(16, 7), {}}});
  ASSERT_TRUE(OfflineGraphDecoderEigen::ReadGraphDataBlock(block.data(), block.size(), &min, &max,
                                                           &size, &data, &block_size));
  EXPECT_EQ(block_size, 32u);
  // The header says -16 while 16 data bytes follow. As -16 is a multiple of 16, the padding rule
  // alone would not refuse it, and 16 + -16 = 0 would give a block of no length.
  block = tolva_testing::WriteNmtGraphBlocks({{0.0f, 1.0f, std::vector<uint8_t>(16, 7), -16}});
  EXPECT_FALSE(OfflineGraphDecoderEigen::ReadGraphDataBlock(block.data(), block.size(), &min,
                                                            &max, &size, &data, &block_size));
}

// Each case damages a fresh copy of a good blob and expects the text of one particular check, so
// moving or merging checks in Create can change which text appears here.
TEST(GraphDataTest, EachBadBlobFailsAtItsOwnCheck) {
  const int n = 2, vs = 3, vt = 5;
  const std::vector<NmtGraphBlock> good =
      tolva_testing::QuantizeNmtGraph(tolva_testing::RandomNmtGraphFloats(n, vs, vt, 2));
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*damage)(std::vector<NmtGraphBlock>*);
    const char* error;
  };
  // The indexes are positions in the blob; the expected texts show which block is meant, such as 9
  // for dec_emb, 13 for softmax_w_trans and 14 for softmax_b. nextafter moves a bound by a single
  // float step, which shows that ranges are compared exactly. The lying header claims 1 << 20 =
  // 1048576 bytes, far more than the whole blob holds.
  const Case cases[] = {
      {"dec_emb min one ulp off",
       [](std::vector<NmtGraphBlock>* b) {
         (*b)[9].min = std::nextafter((*b)[9].min, 0.0f);
       },
       "clamp_min_ == dec_emb_min"},
      {"dec_emb max one ulp off",
       [](std::vector<NmtGraphBlock>* b) {
         (*b)[9].max = std::nextafter((*b)[9].max, 10.0f);
       },
       "clamp_max_ == dec_emb_max"},
      {"LSTM range differs",
       [](std::vector<NmtGraphBlock>* b) { (*b)[5].min -= 1.0f; },
       "enc_lstm_1_trans_min == lstm_min"},
      {"attention range differs",
       [](std::vector<NmtGraphBlock>* b) { (*b)[8].max += 1.0f; },
       "atten_v_max == atten_max"},
      {"wrong size",
       [](std::vector<NmtGraphBlock>* b) { (*b)[13].data.push_back(1); },
       "softmax_w_trans_size == spec_.trg_vocab_size * spec_.num_nodes"},
      {"lying header",
       [](std::vector<NmtGraphBlock>* b) { (*b)[2].size = 1 << 20; },
       "ReadGraphDataBlock( current_address, remain_size, &enc_lstm_0_b_lower_trans_min"},
      {"negative header",
       [](std::vector<NmtGraphBlock>* b) { (*b)[6].size = -1; },
       "ReadGraphDataBlock(current_address, remain_size, &atten_u_min"},
      {"empty output range",
       [](std::vector<NmtGraphBlock>* b) { (*b)[14].min = (*b)[14].max = 0.0f; },
       "real_min != real_max (softmax_b)"},
      {"infinite range",
       [](std::vector<NmtGraphBlock>* b) {
         (*b)[13].max = std::numeric_limits<float>::infinity();
       },
       "the range of softmax_w_trans is not finite"},
      {"0 byte in a narrow block",
       [](std::vector<NmtGraphBlock>* b) { (*b)[1].data[3] = 0; },
       "block enc_lstm_0_b_upper_trans holds a 0 byte"},
      {"0 byte in the output weights",
       [](std::vector<NmtGraphBlock>* b) { (*b)[13].data[0] = 0; },
       "block softmax_w_trans holds a 0 byte"},
      {"biases beyond the accumulator",
       [](std::vector<NmtGraphBlock>* b) {
         (*b)[14].max = 1e30f;
         (*b)[14].data[0] = 255;
       },
       "softmax_b does not fit the 32-bit accumulators"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy per case, so that the damage does not add up and hide a later check behind an
    // earlier one.
    std::vector<NmtGraphBlock> blocks = good;
    c.damage(&blocks);
    EXPECT_THAT(GraphError(tolva_testing::WriteNmtGraphBlocks(blocks), n, vs, vt),
                HasSubstr(c.error));
  }
  // A 0 byte where the full range is used is fine.
  std::vector<NmtGraphBlock> blocks = good;
  // GraphReference passes false for the narrow range on blocks 0 and 6, and true on blocks 1 and
  // 13, where the cases above refuse a 0 byte.
  blocks[0].data[0] = 0;
  blocks[6].data[0] = 0;
  EXPECT_EQ(GraphError(tolva_testing::WriteNmtGraphBlocks(blocks), n, vs, vt), "");
}

TEST(GraphDataTest, SettingsAreCheckedFirstAndSizesDoNotOverflow) {
  const std::string blob =
      tolva_testing::MakeNmtGraph(tolva_testing::RandomNmtGraphFloats(2, 3, 5, 3));
  OfflineGraphDecoderSpec spec = GraphSpecOf(blob, 2, 3, 5);
  // The blob itself is good for 2, 3 and 5, so this failure and the next three can come from the
  // settings alone.
  spec.num_lstms = 1;
  EXPECT_THAT(OfflineGraphDecoderEigen::Create(spec).status().message(),
              HasSubstr("spec_.num_lstms == 2"));
  EXPECT_THAT(GraphError(blob, 0, 3, 5), HasSubstr("spec_.num_nodes > 0"));
  EXPECT_THAT(GraphError(blob, 2, 0, 5), HasSubstr("spec_.src_vocab_size > 0"));
  EXPECT_THAT(GraphError(blob, 2, 3, -5), HasSubstr("spec_.trg_vocab_size > 0"));
  // With no bytes at all, the very first block read fails, which is the source embedding's.
  EXPECT_THAT(GraphError("", 2, 3, 5), HasSubstr("&enc_emb_block_size)"));
  spec = GraphSpecOf(blob, 2, 3, 5);
  // The size still says there are bytes; a null pointer must give the same error as an empty blob.
  spec.graph_data = nullptr;
  EXPECT_THAT(OfflineGraphDecoderEigen::Create(spec).status().message(),
              HasSubstr("&enc_emb_block_size)"));

  // 65536 * 65536 wraps to 0 in 32 bits; fifteen empty blocks must not pass.
  std::vector<NmtGraphBlock> empty(15, NmtGraphBlock{-1.0f, 1.0f, {}, {}});
  // The first size check has to compare 0 with 2^32 in 64 bits; the softmax_w_trans product, vt *
  // n, would wrap to 0 as well.
  EXPECT_THAT(GraphError(tolva_testing::WriteNmtGraphBlocks(empty), 65536, 65536, 65536),
              HasSubstr("enc_emb_size == spec_.src_vocab_size * spec_.num_nodes"));
}

// One sentence run alone through the cells and attention, with the first
// layers multiplying the embedding in the cell instead of looking it up.
class GraphReference {
 public:
  // One pair of parameters serves a whole group of blocks: block 0 for embeddings and activations,
  // block 1 for the LSTM weights, block 6 for the attention. This works because Create refuses
  // blobs whose ranges differ within a group.
  GraphReference(const std::vector<NmtGraphBlock>& b, int n) : n_(n), b_(b) {
    nlp::nmt::GetEightBitQuantParams(b[0].min, b[0].max, false, &a_zp_, &a_scale_);
    nlp::nmt::GetEightBitQuantParams(b[1].min, b[1].max, true, &w_zp_, &w_scale_);
    // The first layers' weights lie in two blocks, n columns for the embedding and the rest for
    // the other inputs. The rest is n wide in the encoder and 2n in the decoder, whose cell also
    // takes the context.
    enc_b_ = Joined(b[1].data, b[2].data, n, n);
    enc_f_ = Joined(b[3].data, b[4].data, n, n);
    dec_0_ = Joined(b[10].data, b[11].data, n, 2 * n);
    uint8_t zp;
    float scale;
    nlp::nmt::GetEightBitQuantParams(b[6].min, b[6].max, false, &zp, &scale);
    auto deq = [&](const std::vector<uint8_t>& q, int rows, int cols) {
      Matrix m(rows, cols);
      // The bytes are promoted to int before the subtraction, so values below the zero point come
      // out negative instead of wrapping.
      for (int i = 0; i < rows * cols; ++i) m.data()[i] = scale * (q[i] - zp);
      return m;
    };
    atten_ = std::make_unique<nlp::nmt::AdditiveAtten>(deq(b[6].data, n, n), deq(b[7].data, n, n),
                                                       deq(b[8].data, n, 1).col(0));
  }

  // Runs the backward layer over the whole sentence first, because the second layer needs its
  // output at each position next to that of the forward layer. The second layer's outputs become
  // the attention's values and, once transformed, its keys.
  void Init(const std::vector<int>& src) {
    const int t_len = static_cast<int>(src.size());
    Matrix m = Matrix::Zero(1, n_), c = m;
    std::vector<Matrix> backward(t_len);
    // From the last word to the first, storing the state under the word's own position so that it
    // lines up with the forward pass.
    for (int t = t_len - 1; t >= 0; --t) {
      Cell(enc_b_.data(), 2 * n_, Emb(b_[0], src[t]), nullptr, &m, &c);
      backward[t] = m;
    }
    Matrix m0 = Matrix::Zero(1, n_), c0 = m0, m1 = m0, c1 = m0;
    Matrix keys(t_len, n_);
    for (int t = 0; t < t_len; ++t) {
      Cell(enc_f_.data(), 2 * n_, Emb(b_[0], src[t]), nullptr, &m0, &c0);
      Cell(b_[5].data.data(), 3 * n_, m0, &backward[t], &m1, &c1);
      keys.row(t) = m1.row(0);
    }
    values_ = keys;
    atten_->TransformKeys(keys, &keys_);
    // The decoder starts from zero states; the encoder reaches it through attention alone.
    m_ = {Matrix::Zero(1, n_), Matrix::Zero(1, n_)};
    c_ = m_;
    // The first Predict needs a context before there is a decoder state to ask with, so a zero
    // query supplies it.
    Attend(Matrix::Zero(1, n_));
  }

  // Returns the integer output scores.
  std::vector<int64_t> Predict(int last) {
    // Both layers take the context of the previous step, and layer 1 also takes the new output of
    // layer 0.
    Cell(dec_0_.data(), 3 * n_, Emb(b_[9], last), &context_, &m_[0], &c_[0]);
    Matrix m0 = m_[0];
    Cell(b_[12].data.data(), 3 * n_, m0, &context_, &m_[1], &c_[1]);
    // Must follow both cells, since it overwrites the context_ they read. The query is the new
    // state of layer 0, while the scores below use layer 1.
    Attend(m_[0]);
    uint8_t s_zp, b_zp;
    float s_scale, b_scale;
    nlp::nmt::GetEightBitQuantParams(b_[13].min, b_[13].max, true, &s_zp, &s_scale);
    nlp::nmt::GetEightBitQuantParams(b_[14].min, b_[14].max, false, &b_zp, &b_scale);
    std::vector<uint8_t> q(n_);
    nlp::nmt::QuantizeFloatsToUint8(m_[1].data(), n_, a_zp_, a_scale_, false, q.data());
    std::vector<int64_t> scores;
    for (size_t v = 0; v < b_[14].data.size(); ++v) {
      // Brings the bias to the scale of the integer products, s_scale * a_scale_. With scales of
      // 0.01 and 0.02, a bias of 0.2 becomes 0.2 / 0.0002 = 1000.
      int64_t sum = static_cast<int64_t>(
          std::round(b_scale * float(b_[14].data[v] - b_zp) / (s_scale * a_scale_)));
      // Both zero points are taken off before multiplying, which gives the plain sum that the
      // decoder's integer scores are checked against.
      for (int k = 0; k < n_; ++k) sum += (b_[13].data[v * n_ + k] - s_zp) * (q[k] - a_zp_);
      scores.push_back(sum);
    }
    return scores;
  }

  const Matrix& m(int layer) const { return m_[layer]; }
  const Matrix& c(int layer) const { return c_[layer]; }
  const Matrix& context() const { return context_; }
  const Matrix& probs() const { return probs_; }

 private:
  // Puts the two weight blocks side by side, row by row over 4n rows. For n = 2 and lower_cols =
  // 4, row 0 is upper bytes 0 to 1 followed by lower bytes 0 to 3, and the result has 8 rows of 6,
  // 48 bytes.
  static std::vector<uint8_t> Joined(const std::vector<uint8_t>& upper,
                                     const std::vector<uint8_t>& lower, int n, int lower_cols) {
    std::vector<uint8_t> out;
    for (int r = 0; r < 4 * n; ++r) {
      out.insert(out.end(), upper.begin() + r * n, upper.begin() + (r + 1) * n);
      out.insert(out.end(), lower.begin() + r * lower_cols, lower.begin() + (r + 1) * lower_cols);
    }
    return out;
  }

  // Uses the parameters of block 0 for both embedding tables, which is right because Create
  // requires dec_emb to have exactly the same range.
  Matrix Emb(const NmtGraphBlock& table, int id) const {
    Matrix e(1, n_);
    for (int k = 0; k < n_; ++k) e(0, k) = a_scale_ * (table.data[id * n_ + k] - a_zp_);
    return e;
  }

  // Advances one cell by one step and replaces `*m` and `*c`. `cols` is 2n without a second input
  // and 3n with one, as the state takes n columns too.
  void Cell(const uint8_t* w, int cols, const Matrix& in_1, const Matrix* in_2, Matrix* m,
            Matrix* c) {
    nlp::nmt::QuantLSTM cell(w, cols, 4 * n_, w_zp_, w_scale_, true);
    std::vector<uint8_t> qb(4 * n_);
    std::vector<int32_t> ib(4 * n_);
    std::vector<float> fb(4 * n_);
    Matrix new_m, new_c;
    // The results go to separate matrices because the old state is an input of the same call.
    cell.Run(&in_1, in_2, *m, *c, nullptr, nullptr, b_[0].min, b_[0].max, &new_m, &new_c,
             qb.data(), ib.data(), fb.data(), &context_gemm_);
    *m = new_m;
    *c = new_c;
  }

  // Leaves the result in context_ and probs_. The scratch space for n = 6 and three words is 6 +
  // 18 + 6 = 30 floats.
  void Attend(const Matrix& query) {
    const int t_len = static_cast<int>(values_.rows());
    std::vector<float> buffer(n_ + t_len * n_ + 2 * t_len);
    atten_->Attend(keys_, values_, query, Matrix::Zero(t_len, 1), &context_, &probs_,
                   buffer.data());
  }

  int n_;
  std::vector<NmtGraphBlock> b_;
  // a_ belongs to embeddings and activations, w_ to the LSTM weights.
  uint8_t a_zp_, w_zp_;
  float a_scale_, w_scale_;
  std::vector<uint8_t> enc_b_, enc_f_, dec_0_;
  std::unique_ptr<nlp::nmt::AdditiveAtten> atten_;
  // keys_ and values_ stay fixed after Init; context_ and probs_ change with each Attend.
  Matrix keys_, values_, context_, probs_;
  std::vector<Matrix> m_, c_;
  // Belongs to the matrix multiplication and has nothing to do with the attention's context_.
  nlp::nmt::EightBitGemmContext context_gemm_;
};

// Sizes the three buffers in 64 bits. For n = 6, vt = 13, five words and three sentences they are
// 72, 3 * max(24, 13) = 72 and 3 * max(48, 48, 13) = 144.
OfflineGraphDecoderEigen::State StateFor(const OfflineGraphDecoderEigen& d, int t_len, int batch) {
  const int64_t n = d.num_nodes(), vt = d.trg_vocab_size();
  return OfflineGraphDecoderEigen::State(t_len, batch, d.num_nodes(), 2, 4 * n * batch,
                                         batch * std::max(4 * n, vt),
                                         batch * std::max({8 * n, (n + 2) * (t_len + 1), vt}));
}

TEST(GraphDecoderTest, BatchedStepsMatchEachSentenceRunAlone) {
  const int n = 6, vs = 11, vt = 13;
  const std::vector<NmtGraphBlock> blocks =
      tolva_testing::QuantizeNmtGraph(tolva_testing::RandomNmtGraphFloats(n, vs, vt, 21, 1.0f));
  const std::string blob = tolva_testing::WriteNmtGraphBlocks(blocks);
  absl::StatusOr<std::unique_ptr<OfflineGraphDecoderEigen>> decoder =
      OfflineGraphDecoderEigen::Create(GraphSpecOf(blob, n, vs, vt));
  ASSERT_TRUE(decoder.ok()) << decoder.status();
  // Lengths 3, 5 and 1 force padding, and the ids include 0 and 10, the two ends of the source
  // table.
  const std::vector<std::vector<int>> srcs = {{3, 1, 4}, {10, 0, 5, 9, 2}, {7}};
  // Fixed inputs instead of the predicted words, so a near tie in one step cannot send the two
  // sides down different paths.
  const std::vector<std::vector<int>> lasts = {{1, 2, 3}, {12, 0, 4}, {5, 5, 5}, {0, 11, 6}};
  OfflineGraphDecoderEigen::State state = StateFor(**decoder, 5, 3);
  (*decoder)->Init(srcs, &state);
  std::vector<std::unique_ptr<GraphReference>> refs;
  for (const std::vector<int>& src : srcs) {
    refs.push_back(std::make_unique<GraphReference>(blocks, n));
    refs.back()->Init(src);
  }
  // Checks the context made by Init before a Predict can change it.
  for (int b = 0; b < 3; ++b) {
    EXPECT_TRUE(state.context.row(b).isApprox(refs[b]->context(), 1e-4f)) << b;
  }
  int compared_predictions = 0;
  for (const std::vector<int>& last : lasts) {
    (*decoder)->Predict(last, &state);
    for (int b = 0; b < 3; ++b) {
      SCOPED_TRACE(testing::Message() << "sentence " << b << " last " << last[b]);
      const std::vector<int64_t> scores = refs[b]->Predict(last[b]);
      for (int layer = 0; layer < 2; ++layer) {
        EXPECT_TRUE(state.m_states[layer].row(b).isApprox(refs[b]->m(layer), 1e-4f));
        EXPECT_TRUE(state.c_states[layer].row(b).isApprox(refs[b]->c(layer), 1e-4f));
      }
      EXPECT_TRUE(state.context.row(b).isApprox(refs[b]->context(), 1e-4f));
      const int len = static_cast<int>(srcs[b].size());
      for (int t = 0; t < 5; ++t) {
        // Padding positions must get no weight, or a short sentence would depend on its neighbours
        // in the batch.
        EXPECT_NEAR(state.atten_probs(b, t), t < len ? refs[b]->probs()(0, t) : 0.0f, 1e-5);
      }
      // max_element returns the first maximum, so ties go to the lowest id here too.
      const int best = static_cast<int>(std::max_element(scores.begin(), scores.end()) -
                                        scores.begin());
      std::vector<int64_t> sorted = scores;
      std::sort(sorted.rbegin(), sorted.rend());
      // A near tie may fall either way after a last-bit difference upstream.
      if (sorted[0] - sorted[1] > 50) {
        EXPECT_EQ(state.predict_prob_argmax[b], best);
        ++compared_predictions;
      }
      const auto probs = refs[b]->probs().row(0);
      const int attended = static_cast<int>(std::max_element(probs.data(), probs.data() + len) -
                                            probs.data());
      EXPECT_EQ(state.atten_prob_argmax[b], attended);
    }
  }
  // Of the 4 * 3 = 12 predictions at least 7 must be compared, so that skipping near ties cannot
  // empty the test.
  EXPECT_GT(compared_predictions, 6);
}

TEST(GraphDecoderTest, EqualTopScoresPredictTheLowestId) {
  tolva_testing::NmtGraphFloats floats = tolva_testing::RandomNmtGraphFloats(3, 4, 6, 5);
  // Every output row the same: every score ties.
  for (int v = 1; v < 6; ++v) {
    // With n = 3, row v starts at v * 3; row 0 is copied over rows 1 to 5.
    std::copy(floats.softmax_w_trans.begin(), floats.softmax_w_trans.begin() + 3,
              floats.softmax_w_trans.begin() + v * 3);
  }
  // Equal biases are needed as well, or they would break the tie.
  std::fill(floats.softmax_b.begin(), floats.softmax_b.end(), 0.25f);
  const std::string blob = tolva_testing::MakeNmtGraph(floats);
  absl::StatusOr<std::unique_ptr<OfflineGraphDecoderEigen>> decoder =
      OfflineGraphDecoderEigen::Create(GraphSpecOf(blob, 3, 4, 6));
  ASSERT_TRUE(decoder.ok()) << decoder.status();
  OfflineGraphDecoderEigen::State state = StateFor(**decoder, 2, 2);
  (*decoder)->Init(std::vector<std::vector<int>>{{1, 2}, {3}}, &state);
  (*decoder)->Predict({4, 5}, &state);
  // The sentences and last words differ, yet both give id 0, since a tie holds whatever the state.
  EXPECT_THAT(state.predict_prob_argmax, testing::ElementsAre(0, 0));
}

TEST(GraphDecoderDeathTest, IdsOutsideTheTablesStopAtTheGather) {
  const std::string blob =
      tolva_testing::MakeNmtGraph(tolva_testing::RandomNmtGraphFloats(2, 3, 5, 6));
  absl::StatusOr<std::unique_ptr<OfflineGraphDecoderEigen>> decoder =
      OfflineGraphDecoderEigen::Create(GraphSpecOf(blob, 2, 3, 5));
  ASSERT_TRUE(decoder.ok());
  // With three source rows the valid ids are 0 to 2, so 3 is the first one outside.
  EXPECT_DEATH(
      {
        OfflineGraphDecoderEigen::State state = StateFor(**decoder, 1, 1);
        (*decoder)->Init(std::vector<std::vector<int>>{{3}}, &state);
      },
      "Gather");
  // Source id 2 is the last valid one, so Init passes and the stop has to come from target id 5 in
  // Predict.
  EXPECT_DEATH(
      {
        OfflineGraphDecoderEigen::State state = StateFor(**decoder, 1, 1);
        (*decoder)->Init(std::vector<std::vector<int>>{{2}}, &state);
        (*decoder)->Predict({5}, &state);
      },
      "Gather");
}

}  // namespace
}  // namespace kestrin_nmt
