/*
 * Loads a quantized translation network from a blob and runs it one step at a time. Create walks
 * the blob block by block, checks sizes, ranges and bytes, and hands the checked blocks to Build,
 * which makes the integer embedding tables, the LSTM cells, the float attention and the output
 * biases. Init then encodes a batch into a State, and each Predict reads the states and context
 * left there by the previous call and replaces them. Init must therefore run before the first
 * Predict. The decoder itself does not change after Create; what varies lives in the State,
 * including the work buffers that the steps overwrite.
 */
#include "nlp/parlux/nmt_decoder/offline_graph_decoder_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"

namespace kestrin_nmt {

using nlp::nmt::EightBitIntGemmInt32;
using nlp::nmt::GetEightBitQuantParams;
using nlp::nmt::QuantizeFloatsToUint8;

namespace {

// The fifteen blocks in file order.
enum GraphBlockId {
  // The ids index kGraphBlockNames, kGraphBlockRules and Blocks::block, and IsNarrowGraphBlock
  // compares them as numbers, so reordering them means changing all of these together.
  kEncEmb,
  kEncLstm0BUpper,
  kEncLstm0BLower,
  kEncLstm0FUpper,
  kEncLstm0FLower,
  kEncLstm1,
  kAttenU,
  kAttenW,
  kAttenV,
  kDecEmb,
  kDecLstm0Upper,
  kDecLstm0Lower,
  kDecLstm1,
  kSoftmaxW,
  kSoftmaxB,
  kNumGraphBlocks,
};

// These names are pasted into error messages, both alone and with suffixes such as "_min", so
// changing one changes the error text.
constexpr const char* kGraphBlockNames[kNumGraphBlocks] = {
    "enc_emb",         "enc_lstm_0_b_upper_trans", "enc_lstm_0_b_lower_trans",
    "enc_lstm_0_f_upper_trans", "enc_lstm_0_f_lower_trans", "enc_lstm_1_trans",
    "atten_u",         "atten_w",                  "atten_v",
    "dec_emb",         "dec_lstm_0_upper_trans",   "dec_lstm_0_lower_trans",
    "dec_lstm_1_trans", "softmax_w_trans",         "softmax_b",
};

// Which range a block must repeat; kOwnRange blocks set their own.
enum GraphRangeRule { kOwnRange, kLstmRange, kAttenRange, kClampRange };

// What Create demands of one block: its size must equal size_factor times the unit. With N = 256,
// a factor of 12 on kNodesSquared means 12 * 65536 = 786432 bytes.
struct GraphBlockRule {
  GraphRangeRule range;
  // The block's size as a multiple of N * N (kNodesSquared), of N, of the
  // vocabulary rows times N, or of the target vocabulary rows alone.
  enum { kNodesSquared, kNodes, kSrcVocabNodes, kTrgVocabNodes, kTrgVocab } size_unit;
  int64_t size_factor;
  // Returned as the error message when the size differs, so it must state the same formula as the
  // two fields above.
  const char* size_text;
};

// A block that sets a shared range must come before those that repeat it: enc_emb before dec_emb,
// enc_lstm_0_b_upper_trans before the other LSTM blocks, atten_u before atten_w and atten_v.
constexpr GraphBlockRule kGraphBlockRules[kNumGraphBlocks] = {
    {kOwnRange, GraphBlockRule::kSrcVocabNodes, 1,
     "enc_emb_size == spec_.src_vocab_size * spec_.num_nodes"},
    {kOwnRange, GraphBlockRule::kNodesSquared, 4,
     "enc_lstm_0_b_upper_trans_size == spec_.num_nodes * 4 * spec_.num_nodes"},
    {kLstmRange, GraphBlockRule::kNodesSquared, 4,
     "enc_lstm_0_b_lower_trans_size == spec_.num_nodes * 4 * spec_.num_nodes"},
    {kLstmRange, GraphBlockRule::kNodesSquared, 4,
     "enc_lstm_0_f_upper_trans_size == spec_.num_nodes * 4 * spec_.num_nodes"},
    {kLstmRange, GraphBlockRule::kNodesSquared, 4,
     "enc_lstm_0_f_lower_trans_size == spec_.num_nodes * 4 * spec_.num_nodes"},
    {kLstmRange, GraphBlockRule::kNodesSquared, 12,
     "enc_lstm_1_trans_size == 3 * spec_.num_nodes * 4 * spec_.num_nodes"},
    {kOwnRange, GraphBlockRule::kNodesSquared, 1,
     "atten_u_size == spec_.num_nodes * spec_.num_nodes"},
    {kAttenRange, GraphBlockRule::kNodesSquared, 1,
     "atten_w_size == spec_.num_nodes * spec_.num_nodes"},
    {kAttenRange, GraphBlockRule::kNodes, 1, "atten_v_size == spec_.num_nodes"},
    {kClampRange, GraphBlockRule::kTrgVocabNodes, 1,
     "dec_emb_size == spec_.trg_vocab_size * spec_.num_nodes"},
    {kLstmRange, GraphBlockRule::kNodesSquared, 4,
     "dec_lstm_0_upper_trans_size == spec_.num_nodes * 4 * spec_.num_nodes"},
    {kLstmRange, GraphBlockRule::kNodesSquared, 8,
     "dec_lstm_0_lower_trans_size == 2 * spec_.num_nodes * 4 * spec_.num_nodes"},
    {kLstmRange, GraphBlockRule::kNodesSquared, 12,
     "dec_lstm_1_trans_size == 3 * spec_.num_nodes * 4 * spec_.num_nodes"},
    {kOwnRange, GraphBlockRule::kTrgVocabNodes, 1,
     "softmax_w_trans_size == spec_.trg_vocab_size * spec_.num_nodes"},
    {kOwnRange, GraphBlockRule::kTrgVocab, 1, "softmax_b_size == spec_.trg_vocab_size"},
};

// The blocks whose weights use the narrow range 1..255.
bool IsNarrowGraphBlock(int id) {
  // Covers the LSTM weights and the output projection, as two runs of consecutive ids. Embeddings,
  // attention weights and softmax_b use the full range and may hold a 0 byte.
  return (id >= kEncLstm0BUpper && id <= kEncLstm1) || (id >= kDecLstm0Upper && id <= kSoftmaxW);
}

// The largest |q - zero_point| product of two 8-bit operands.
constexpr int64_t kMaxEightBitProduct = 255 * 255;

absl::Status GraphDataError(absl::string_view text) {
  return absl::InvalidArgumentError(absl::StrCat("Invalid NMT graph data: ", text));
}

std::string ReadBlockText(int id) {
  const std::string name = kGraphBlockNames[id];
  // Some blocks' texts carry a space after the parenthesis.
  const bool spaced = id == kEncLstm0BUpper || id == kEncLstm0BLower || id == kEncLstm0FUpper ||
                      id == kEncLstm0FLower || id == kDecLstm0Upper || id == kDecLstm0Lower;
  // For kAttenU the text begins "ReadGraphDataBlock(current_address, remain_size, &atten_u_min,
  // &atten_u_max".
  return absl::StrCat("ReadGraphDataBlock(", spaced ? " " : "", "current_address, remain_size, &",
                      name, "_min, &", name, "_max, &", name, "_size, &", name, "_data, &", name,
                      "_block_size)");
}

uint32_t LoadLittleEndian32(const uint8_t* p) {
  // Assembling the value from bytes works for any alignment and host byte order. Widening to
  // uint32_t before the shift keeps a top byte of 128 or more out of an int's sign bit.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

float LoadFloat(const uint8_t* p) {
  const uint32_t bits = LoadLittleEndian32(p);
  float value;
  // Copying the bits avoids reading a uint32_t through a float pointer, which the aliasing rules
  // forbid.
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// The quantization of a block range, refusing an empty one (the fatal
// "real_min != real_max" of GetEightBitQuantParams) or one that is not
// finite (it would make every scale and integer conversion meaningless).
absl::Status CheckQuantRange(float min, float max, int id) {
  // The range is first widened to include 0, so min = max = 0.5 passes as 0..0.5 while 0..0 is
  // refused. A NaN bound compares unequal here and is left to the finite check below.
  if (std::min(min, 0.0f) == std::max(max, 0.0f)) {
    return GraphDataError(absl::StrCat("real_min != real_max (", kGraphBlockNames[id], ")"));
  }
  if (!std::isfinite(min) || !std::isfinite(max)) {
    return GraphDataError(absl::StrCat("the range of ", kGraphBlockNames[id], " is not finite"));
  }
  return absl::OkStatus();
}

}  // namespace

// The block headers as read, in use only while Create runs. The data pointers point into the
// caller's blob.
struct OfflineGraphDecoderEigen::Blocks {
  struct Block {
    float min = 0.0f;
    float max = 0.0f;
    int32_t size = 0;
    const uint8_t* data = nullptr;
    // Header, data and padding together: the distance to the next block's header.
    uint64_t block_size = 0;
  };
  Block block[kNumGraphBlocks];
};

// Sizes every matrix for one batch shape, which Init later requires to match its sources exactly.
// A negative buffer size becomes an empty buffer, to be refused by CheckBuffers instead of turning
// into a huge allocation.
OfflineGraphDecoderEigen::State::State(int max_src_len, int batch_size, int num_nodes,
                                       int num_lstms, int64_t quant_buffer_bytes,
                                       int64_t int_buffer_elements,
                                       int64_t float_buffer_elements)
    : paddings(Matrix::Zero(max_src_len, batch_size)),
      transformed_keys(Matrix::Zero(int64_t{max_src_len} * batch_size, num_nodes)),
      values(Matrix::Zero(int64_t{batch_size} * max_src_len, num_nodes)),
      m_states(num_lstms, Matrix::Zero(batch_size, num_nodes)),
      c_states(num_lstms, Matrix::Zero(batch_size, num_nodes)),
      step_m_state(Matrix::Zero(batch_size, num_nodes)),
      step_c_state(Matrix::Zero(batch_size, num_nodes)),
      context(Matrix::Zero(batch_size, num_nodes)),
      predict_prob_argmax(batch_size, 0),
      atten_probs(Matrix::Zero(batch_size, max_src_len)),
      atten_prob_argmax(batch_size, 0),
      quant_buffer(quant_buffer_bytes > 0 ? quant_buffer_bytes : 0, 0),
      int_buffer(int_buffer_elements > 0 ? int_buffer_elements : 0, 0),
      float_buffer(float_buffer_elements > 0 ? float_buffer_elements : 0, 0.0f) {}

OfflineGraphDecoderEigen::~OfflineGraphDecoderEigen() = default;

// A block is a 16-byte header (min at offset 0, max at 4, size at 8, bytes 12 to 15 not read),
// then the data, padded to a multiple of 16. A size of 20 pads to 32 and gives a block_size of 48;
// with only 40 bytes left, the data fits but the padding does not, so the result is false.
bool OfflineGraphDecoderEigen::ReadGraphDataBlock(const void* current_address,
                                                  uint64_t remain_size, float* min, float* max,
                                                  int32_t* size, const uint8_t** data,
                                                  uint64_t* block_size) {
  const uint8_t* p = static_cast<const uint8_t*>(current_address);
  if (remain_size < 4) return false;
  *min = LoadFloat(p);
  if (remain_size < 8) return false;
  *max = LoadFloat(p + 4);
  if (remain_size < 12) return false;
  *size = static_cast<int32_t>(LoadLittleEndian32(p + 8));
  if (remain_size < 16) return false;
  // A negative size would wrap the block length below.
  if (*size < 0) return false;
  // A non-negative int32 widened to 64 bits, so adding the header and padding below cannot wrap.
  const uint64_t data_size = static_cast<uint64_t>(*size);
  if (remain_size < data_size + 16) return false;
  *data = p + 16;
  // A size already divisible by 16, including 0, gets no padding.
  const uint64_t padded = data_size % 16 == 0 ? data_size : data_size + 16 - data_size % 16;
  if (remain_size < padded + 16) return false;
  *block_size = padded + 16;
  return true;
}

// Checks run from cheap to costly: settings, then each block in file order, the end of the blob,
// the ranges, the weight bytes and the accumulator width. Build comes last and can still refuse
// the output biases. On any failure the half-made decoder is freed by its unique_ptr.
absl::StatusOr<std::unique_ptr<OfflineGraphDecoderEigen>> OfflineGraphDecoderEigen::Create(
    const OfflineGraphDecoderSpec& spec) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<OfflineGraphDecoderEigen> decoder(new OfflineGraphDecoderEigen());
  Spec& spec_ = decoder->spec_;
  spec_.num_lstms = spec.num_lstms;
  spec_.num_nodes = spec.num_nodes;
  spec_.src_vocab_size = spec.src_vocab_size;
  spec_.trg_vocab_size = spec.trg_vocab_size;
  // Predict names decoder layers 0 and 1 directly, so no other layer count can run.
  if (!(spec_.num_lstms == 2)) return GraphDataError("spec_.num_lstms == 2");
  if (!(spec_.num_nodes > 0)) return GraphDataError("spec_.num_nodes > 0");
  if (!(spec_.src_vocab_size > 0)) return GraphDataError("spec_.src_vocab_size > 0");
  if (!(spec_.trg_vocab_size > 0)) return GraphDataError("spec_.trg_vocab_size > 0");

  // Held in 64 bits so that the products of N below are computed in 64 bits too.
  const int64_t n = spec_.num_nodes;
  Blocks blocks;
  const uint8_t* current_address = static_cast<const uint8_t*>(spec.graph_data);
  // A null blob counts as empty whatever its stated size, so the first block read fails before any
  // byte is touched.
  uint64_t remain_size = current_address == nullptr ? 0 : spec.graph_data_size;
  uint64_t remain_before_last = 0;
  float lstm_min = 0.0f, lstm_max = 0.0f, atten_min = 0.0f, atten_max = 0.0f;
  for (int id = 0; id < kNumGraphBlocks; ++id) {
    Blocks::Block& block = blocks.block[id];
    if (!ReadGraphDataBlock(current_address, remain_size, &block.min, &block.max, &block.size,
                            &block.data, &block.block_size)) {
      return GraphDataError(ReadBlockText(id));
    }
    const GraphBlockRule& rule = kGraphBlockRules[id];
    const std::string name = kGraphBlockNames[id];
    switch (rule.range) {
      // The first block of each family records the range that later blocks must repeat. The two
      // softmax blocks record nothing here, as Build reads their ranges from the blocks.
      case kOwnRange:
        if (id == kEncEmb) {
          decoder->clamp_min_ = block.min;
          decoder->clamp_max_ = block.max;
        } else if (id == kEncLstm0BUpper) {
          lstm_min = block.min;
          lstm_max = block.max;
        } else if (id == kAttenU) {
          atten_min = block.min;
          atten_max = block.max;
        }
        break;
      case kLstmRange:
        // One zero point and scale serve all LSTM weights, so the ranges must be exactly equal. A
        // NaN range also fails here, since NaN does not equal itself.
        if (!(block.min == lstm_min)) return GraphDataError(name + "_min == lstm_min");
        if (!(block.max == lstm_max)) return GraphDataError(name + "_max == lstm_max");
        break;
      case kAttenRange:
        if (!(block.min == atten_min)) return GraphDataError(name + "_min == atten_min");
        if (!(block.max == atten_max)) return GraphDataError(name + "_max == atten_max");
        break;
      case kClampRange:
        // Both embedding tables are quantized with the clamp range, so dec_emb must repeat the
        // range of enc_emb.
        if (!(decoder->clamp_min_ == block.min)) return GraphDataError("clamp_min_ == " + name + "_min");
        if (!(decoder->clamp_max_ == block.max)) return GraphDataError("clamp_max_ == " + name + "_max");
        break;
    }
    // In 64 bits: a product of two int32 numbers from a package may not fit.
    int64_t expected = rule.size_factor;
    // For 8000 source words and N = 256, enc_emb must hold 1 * 8000 * 256 = 2048000 bytes.
    switch (rule.size_unit) {
      case GraphBlockRule::kNodesSquared: expected *= n * n; break;
      case GraphBlockRule::kNodes: expected *= n; break;
      case GraphBlockRule::kSrcVocabNodes: expected *= int64_t{spec_.src_vocab_size} * n; break;
      case GraphBlockRule::kTrgVocabNodes: expected *= int64_t{spec_.trg_vocab_size} * n; break;
      case GraphBlockRule::kTrgVocab: expected *= spec_.trg_vocab_size; break;
    }
    if (!(block.size == expected)) return GraphDataError(rule.size_text);
    // Taken before the subtraction below, so that the check after the loop can tell whether the
    // last block ends exactly where the blob does.
    if (id == kSoftmaxB) remain_before_last = remain_size;
    current_address += block.block_size;
    remain_size -= block.block_size;
  }
  // Refuses trailing bytes. For 9000 target words softmax_b pads to 9008 bytes, so exactly 9024
  // must remain when it is read.
  if (!(remain_before_last == blocks.block[kSoftmaxB].block_size)) {
    return GraphDataError("remain_size == softmax_b_block_size");
  }

  // The quantizations, in the order they are made.
  for (const int id : {int{kEncEmb}, int{kEncLstm0BUpper}, int{kAttenU}, int{kSoftmaxW},
                       int{kSoftmaxB}}) {
    // These five are the kOwnRange blocks; each other block was already found equal to one of
    // them.
    const absl::Status range = CheckQuantRange(blocks.block[id].min, blocks.block[id].max, id);
    if (!range.ok()) return range;
  }
  // gemmlowp's narrow-range kernels assume no 0 byte in the left operand;
  // one would make their products silently wrong.
  for (int id = 0; id < kNumGraphBlocks; ++id) {
    if (!IsNarrowGraphBlock(id)) continue;
    const Blocks::Block& block = blocks.block[id];
    // Scans the data only, so zeros in the padding after it are not refused.
    if (std::memchr(block.data, 0, block.size) != nullptr) {
      return GraphDataError(absl::StrCat("block ", kGraphBlockNames[id],
                                         " holds a 0 byte outside its range 1..255"));
    }
  }
  // The widest sum, a cell's 3N products plus its N-product first-layer
  // feature, must fit a 32-bit accumulator.
  if (4 * n * kMaxEightBitProduct > std::numeric_limits<int32_t>::max()) {
    // The largest N that passes is 8256, as 4 * 8256 * 65025 = 2147385600; 8257 would exceed
    // 2147483647.
    return GraphDataError("spec_.num_nodes is too large for 32-bit accumulators");
  }
  const absl::Status built = decoder->Build(blocks);
  if (!built.ok()) return built;
  return decoder;
}

// Relies on the checks made in Create: the sizes match the settings, the shared ranges agree, and
// the narrow blocks hold no 0 byte. The LSTM and projection weights are passed on as pointers into
// the blob, while the attention weights are expanded to floats.
absl::Status OfflineGraphDecoderEigen::Build(const Blocks& blocks) {
  const int n = spec_.num_nodes;
  const int vs = spec_.src_vocab_size;
  const int vt = spec_.trg_vocab_size;
  const Blocks::Block* b = blocks.block;

  // This zero point and scale serve both embedding tables here and, in Predict, the decoder output
  // that is quantized for the projection.
  GetEightBitQuantParams(clamp_min_, clamp_max_, /*narrow=*/false, &a_zero_point_, &a_scale_);
  uint8_t w_zero_point;
  float w_scale;
  GetEightBitQuantParams(b[kEncLstm0BUpper].min, b[kEncLstm0BUpper].max, /*narrow=*/true,
                         &w_zero_point, &w_scale);

  // The output projection first: its biases must fit the accumulator
  // beside N products, which is checked before the large tables are made.
  quant_softmax_w_trans_ = b[kSoftmaxW].data;
  GetEightBitQuantParams(b[kSoftmaxW].min, b[kSoftmaxW].max, /*narrow=*/true,
                         &softmax_w_zero_point_, &softmax_w_scale_);
  uint8_t b_zero_point;
  float b_scale;
  GetEightBitQuantParams(b[kSoftmaxB].min, b[kSoftmaxB].max, /*narrow=*/false, &b_zero_point,
                         &b_scale);
  // What the accumulator has left after N products of the largest size. For N = 256 that is
  // 2147483647 - 16646400 = 2130837247.
  const double bias_limit =
      static_cast<double>(std::numeric_limits<int32_t>::max() - int64_t{n} * kMaxEightBitProduct);
  // One accumulator step is worth the product of the two operand scales. Biases in this unit can
  // be added straight to the integer sums: with scales 0.01 and 0.02, a real bias of 0.5 becomes
  // 2500.
  const float bias_unit = softmax_w_scale_ * a_scale_;
  softmax_bias_.resize(vt);
  for (int i = 0; i < vt; ++i) {
    const float real = b_scale * static_cast<float>(int{b[kSoftmaxB].data[i]} - b_zero_point);
    const float bias = std::round(real / bias_unit);
    // Tested before the cast, because converting an out-of-range float to an integer is undefined.
    // The negated form also refuses NaN, which 0 / 0 would give if the unit underflowed to zero.
    if (!(std::fabs(static_cast<double>(bias)) < bias_limit)) {
      return GraphDataError("softmax_b does not fit the 32-bit accumulators");
    }
    softmax_bias_[i] = static_cast<int32_t>(bias);
  }

  // The embedding part of each first-layer cell is multiplied out once for the whole vocabulary,
  // giving 4N integers per id. Init and Predict then only gather rows instead of multiplying
  // embeddings at each step.
  InitQuantEmbFeat(b[kEncEmb].data, vs, n, a_zero_point_, b[kEncLstm0BUpper].data, 4 * n, n,
                   w_zero_point, &enc_lstm_0_b_emb_feat_quant_);
  InitQuantEmbFeat(b[kEncEmb].data, vs, n, a_zero_point_, b[kEncLstm0FUpper].data, 4 * n, n,
                   w_zero_point, &enc_lstm_0_f_emb_feat_quant_);
  InitQuantEmbFeat(b[kDecEmb].data, vt, n, a_zero_point_, b[kDecLstm0Upper].data, 4 * n, n,
                   w_zero_point, &dec_lstm_0_emb_feat_quant_);

  // The column count is N for the cell's own state plus N for each float input passed to Run: none
  // for the first encoder layer, the context for dec_lstm_0, two inputs for the second layers. The
  // precomputed embedding feature takes no columns.
  auto cell = [&](int id, int columns) {
    return std::make_unique<nlp::nmt::QuantLSTM>(b[id].data, columns, 4 * n, w_zero_point,
                                                 w_scale, /*narrow=*/true);
  };
  enc_lstm_0_b_ = cell(kEncLstm0BLower, n);
  enc_lstm_0_f_ = cell(kEncLstm0FLower, n);
  enc_lstm_1_ = cell(kEncLstm1, 3 * n);
  dec_lstm_0_ = cell(kDecLstm0Lower, 2 * n);
  dec_lstm_1_ = cell(kDecLstm1, 3 * n);

  uint8_t atten_zero_point;
  float atten_scale;
  // Attention runs in float, so its three blocks are expanded here with the one range they share.
  GetEightBitQuantParams(b[kAttenU].min, b[kAttenU].max, /*narrow=*/false, &atten_zero_point,
                         &atten_scale);
  auto dequantize = [&](const uint8_t* data, int rows, int cols) {
    Matrix m(rows, cols);
    for (int64_t i = 0; i < int64_t{rows} * cols; ++i) {
      // Bytes are copied in storage order, so the blocks must be laid out the way Matrix stores
      // its elements.
      m.data()[i] = atten_scale * static_cast<float>(int{data[i]} - atten_zero_point);
    }
    return m;
  };
  const Matrix v = dequantize(b[kAttenV].data, n, 1);
  atten_ = std::make_unique<nlp::nmt::AdditiveAtten>(
      dequantize(b[kAttenU].data, n, n), dequantize(b[kAttenW].data, n, n), nlp::nmt::Vector(v));
  return absl::OkStatus();
}

// Multiplies the whole embedding table by the weights in one call. Each term is a product of
// offsets from the zero points: weight 130 with zero point 128 and embedding byte 10 with zero
// point 12 add 2 * -2 = -4.
void OfflineGraphDecoderEigen::InitQuantEmbFeat(const uint8_t* emb, int emb_rows, int emb_cols,
                                                uint8_t emb_zero_point, const uint8_t* w_trans,
                                                int w_trans_rows, int w_trans_cols,
                                                uint8_t w_zero_point, IntMatrix* out) const {
  CHECK(emb_cols == w_trans_cols);
  CHECK(out != nullptr);
  out->resize(emb_rows, w_trans_rows);
  // A local context, since Build has no State to borrow one from.
  nlp::nmt::EightBitGemmContext context;
  // The result is column-major w_trans_rows x emb_rows: row-major `out`.
  EightBitIntGemmInt32(w_trans_rows, emb_rows, emb_cols, w_trans, -int{w_zero_point}, emb,
                       -int{emb_zero_point}, /*bias=*/nullptr, /*narrow=*/true, &context,
                       out->data());
}

// Aborts unless the State fits the batch, as the kernels write through raw pointers. Each sentence
// needs 3N bytes for the widest cell input, 4N or one score per target word in integers, and 4N or
// the attention's scratch in floats. For 2 sentences, N = 256, 9000 target words and 10 positions
// that is 1536 bytes, 18000 integers and 5672 floats.
void OfflineGraphDecoderEigen::CheckBuffers(const State& state, int batch_size,
                                            int src_len) const {
  const int64_t n = spec_.num_nodes;
  const int64_t b = batch_size;
  CHECK(state.paddings.rows() == src_len && state.paddings.cols() == batch_size)
      << "State made for another batch";
  CHECK(static_cast<int>(state.m_states.size()) == spec_.num_lstms &&
        static_cast<int>(state.c_states.size()) == spec_.num_lstms);
  CHECK(static_cast<int64_t>(state.quant_buffer.size()) >= b * 3 * n) << "quant buffer";
  CHECK(static_cast<int64_t>(state.int_buffer.size()) >= b * std::max<int64_t>(4 * n, spec_.trg_vocab_size))
      << "int buffer";
  CHECK(static_cast<int64_t>(state.float_buffer.size()) >= b * std::max<int64_t>(4 * n, n + src_len * n + 2 * src_len))
      << "float buffer";
}

// Runs the backward layer over the whole batch first, because the second encoder layer needs its
// output at every position. The forward layer and the second layer then advance together. Finally
// the attention and decoder states are prepared for the first Predict.
void OfflineGraphDecoderEigen::Init(absl::Span<const std::vector<int>> srcs, State* state) const {
  CHECK(!srcs.empty());
  CHECK(state != nullptr);
  const int batch_size = static_cast<int>(srcs.size());
  int src_len = 0;
  // The longest sentence sets the length; shorter ones are padded at the end. With lengths 3 and
  // 5, the first sentence is padded at positions 3 and 4.
  for (const std::vector<int>& src : srcs) src_len = std::max(src_len, static_cast<int>(src.size()));
  CHECK(src_len > 0) << "no source ids";
  CheckBuffers(*state, batch_size, src_len);
  const int n = spec_.num_nodes;
  uint8_t* quant_buffer = state->quant_buffer.data();
  int32_t* int_buffer = state->int_buffer.data();
  float* float_buffer = state->float_buffer.data();
  nlp::nmt::EightBitGemmContext* gemm = &state->gemm_context;

  std::vector<nlp::nmt::Vector> paddings(src_len, nlp::nmt::Vector(batch_size));
  std::vector<IntMatrix> src_emb_b_feat_quant(src_len);
  std::vector<IntMatrix> src_emb_f_feat_quant(src_len);
  std::vector<int> id(batch_size);
  for (int i = 0; i < src_len; ++i) {
    for (int b = 0; b < batch_size; ++b) {
      const bool inside = i < static_cast<int>(srcs[b].size());
      // Id 0 only gives the gather a row to fetch for a padded position; the padding value of 1.0
      // is what marks it.
      id[b] = inside ? srcs[b][i] : 0;
      paddings[i](b) = inside ? 0.0f : 1.0f;
      // Kept in two forms: one vector per position for the cells, and the T x B matrix for the
      // attention.
      state->paddings(i, b) = paddings[i](b);
    }
    CHECK(nlp::nmt::Gather(enc_lstm_0_b_emb_feat_quant_, id, &src_emb_b_feat_quant[i]));
    CHECK(nlp::nmt::Gather(enc_lstm_0_f_emb_feat_quant_, id, &src_emb_f_feat_quant[i]));
  }

  // Backward layer: a padded row keeps its zero state until the sentence's
  // last real position.
  Matrix m = Matrix::Zero(batch_size, n);
  Matrix c = Matrix::Zero(batch_size, n);
  Matrix new_m, new_c;
  std::vector<Matrix> backward(src_len);
  // Runs from the last position to the first, storing each output under its own position so that
  // it lines up with the forward output.
  for (int i = src_len - 1; i >= 0; --i) {
    enc_lstm_0_b_->Run(nullptr, nullptr, m, c, &src_emb_b_feat_quant[i], &paddings[i],
                       clamp_min_, clamp_max_, &new_m, &new_c, quant_buffer, int_buffer,
                       float_buffer, gemm);
    // Run reads the old state while writing the new one, so they need separate matrices. Swapping
    // makes the new state current and reuses the old storage for the next output.
    std::swap(m, new_m);
    std::swap(c, new_c);
    // Copied, because m is swapped away in the next round.
    backward[i] = m;
  }

  Matrix m0 = Matrix::Zero(batch_size, n), c0 = Matrix::Zero(batch_size, n);
  Matrix m1 = Matrix::Zero(batch_size, n), c1 = Matrix::Zero(batch_size, n);
  Matrix keys(int64_t{src_len} * batch_size, n);
  state->values.resize(int64_t{batch_size} * src_len, n);
  for (int i = 0; i < src_len; ++i) {
    enc_lstm_0_f_->Run(nullptr, nullptr, m0, c0, &src_emb_f_feat_quant[i], &paddings[i],
                       clamp_min_, clamp_max_, &new_m, &new_c, quant_buffer, int_buffer,
                       float_buffer, gemm);
    std::swap(m0, new_m);
    std::swap(c0, new_c);
    // Runs after the swap above, so m0 is the forward output for this same position.
    enc_lstm_1_->Run(&m0, &backward[i], m1, c1, nullptr, &paddings[i], clamp_min_, clamp_max_,
                     &new_m, &new_c, quant_buffer, int_buffer, float_buffer, gemm);
    std::swap(m1, new_m);
    std::swap(c1, new_c);
    for (int b = 0; b < batch_size; ++b) {
      // The same output goes into two layouts, position first for keys and sentence first for
      // values. With 2 sentences of length 5, position 3 of sentence 1 is row 3 * 2 + 1 = 7 in
      // keys and row 1 * 5 + 3 = 8 in values.
      keys.row(int64_t{i} * batch_size + b) = m1.row(b);
      state->values.row(int64_t{b} * src_len + i) = m1.row(b);
    }
  }
  // Done once per batch, so that Predict does not transform the keys at every step.
  atten_->TransformKeys(keys, &state->transformed_keys);
  // The decoder starts from zero, not from the encoder's final state; the source reaches it only
  // through the attention. The reset also clears what an earlier batch left in the State.
  for (int layer = 0; layer < spec_.num_lstms; ++layer) {
    state->m_states[layer].setZero(batch_size, n);
    state->c_states[layer].setZero(batch_size, n);
  }
  // The first Predict feeds a context to its cells before it calls Attend, so one must exist
  // already. It is made here with an all-zero query.
  const Matrix queries = Matrix::Zero(batch_size, n);
  atten_->Attend(state->transformed_keys, state->values, queries, state->paddings,
                 &state->context, &state->atten_probs, float_buffer);
}

// Advances each sentence by one output id: first cell, second cell, attention, projection, in that
// order. It changes the states and context in place, so a step cannot be repeated without another
// Init.
void OfflineGraphDecoderEigen::Predict(const std::vector<int>& last, State* state) const {
  CHECK(state != nullptr);
  const int batch_size = static_cast<int>(last.size());
  // The source length comes from the State itself, so here the first check mainly catches a `last`
  // of the wrong batch size.
  CheckBuffers(*state, batch_size, static_cast<int>(state->paddings.rows()));
  const int n = spec_.num_nodes;
  const int vt = spec_.trg_vocab_size;
  uint8_t* quant_buffer = state->quant_buffer.data();
  int32_t* int_buffer = state->int_buffer.data();
  float* float_buffer = state->float_buffer.data();
  nlp::nmt::EightBitGemmContext* gemm = &state->gemm_context;

  IntMatrix trg_emb_feat_quant;
  CHECK(nlp::nmt::Gather(dec_lstm_0_emb_feat_quant_, last, &trg_emb_feat_quant));
  std::vector<Matrix>& m = state->m_states;
  std::vector<Matrix>& c = state->c_states;
  // The context is still the one from the previous step, or from Init on the first.
  dec_lstm_0_->Run(&state->context, nullptr, m[0], c[0], &trg_emb_feat_quant, nullptr,
                   clamp_min_, clamp_max_, &state->step_m_state, &state->step_c_state,
                   quant_buffer, int_buffer, float_buffer, gemm);
  // Must come before the second cell and the attention, which both read m[0] as this step's
  // output. The old state moves to the step matrices, where the next Run overwrites it.
  std::swap(m[0], state->step_m_state);
  std::swap(c[0], state->step_c_state);
  dec_lstm_1_->Run(&m[0], &state->context, m[1], c[1], nullptr, nullptr, clamp_min_, clamp_max_,
                   &state->step_m_state, &state->step_c_state, quant_buffer, int_buffer,
                   float_buffer, gemm);
  std::swap(m[1], state->step_m_state);
  std::swap(c[1], state->step_c_state);

  // The query is the first layer's new output. The resulting context enters the cells only at the
  // next call, as this step's second cell has already run with the previous one.
  atten_->Attend(state->transformed_keys, state->values, m[0], state->paddings, &state->context,
                 &state->atten_probs, float_buffer);
  const Matrix& probs = state->atten_probs;
  state->atten_prob_argmax.resize(batch_size);
  for (int b = 0; b < batch_size; ++b) {
    int best = 0;
    for (int t = 1; t < probs.cols(); ++t) {
      // The strict comparison keeps the earliest position on a tie.
      if (probs(b, t) > probs(b, best)) best = t;
    }
    state->atten_prob_argmax[b] = best;
  }

  // Uses the first B * N bytes of the buffer, which the cells no longer need at this point.
  QuantizeFloatsToUint8(m[1].data(), batch_size * n, a_zero_point_, a_scale_, /*narrow=*/false,
                        quant_buffer);
  // The biases are already in accumulator units and are added inside the product. The sums stay
  // raw integers: they share one positive scale, so the largest sum is also the largest real score
  // and no softmax is needed.
  EightBitIntGemmInt32(vt, batch_size, n, quant_softmax_w_trans_, -int{softmax_w_zero_point_},
                       quant_buffer, -int{a_zero_point_}, softmax_bias_.data(), /*narrow=*/true,
                       gemm, int_buffer);
  state->predict_prob_argmax.resize(batch_size);
  for (int b = 0; b < batch_size; ++b) {
    // The product is column-major with one column per sentence, so each sentence's scores are
    // contiguous. The offset is computed in 64 bits because batch size times vocabulary may not
    // fit an int.
    const int32_t* scores = int_buffer + int64_t{b} * vt;
    int best = 0;
    // Starting at 1 is fine because Create requires at least one target word. On equal scores the
    // lowest id wins.
    for (int i = 1; i < vt; ++i) {
      if (scores[i] > scores[best]) best = i;
    }
    state->predict_prob_argmax[b] = best;
  }
}

}  // namespace kestrin_nmt
