/*
 * Turns float weight matrices into the byte image of a graph in three steps that can also be
 * called singly: random weights from a seed, quantization to one byte per value, and
 * serialization. Quantization measures the value ranges first, because several matrices share one
 * range, and returns the blocks in the order in which they are written. Serialization copies
 * headers and data as they stand, so a caller may alter blocks between the two steps. A separate
 * function builds the vocabulary text.
 */
#include "testing/translator_data/nmt_graph_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "nlp/parlux/nmt_decoder/offline_inference_util.h"

namespace tolva_testing {
namespace {

// Advances the caller's generator, so the values depend on all draws made from it before.
std::vector<float> RandomValues(std::mt19937* rng, int64_t count, float low, float high) {
  std::uniform_real_distribution<float> dist(low, high);
  std::vector<float> values(count);
  for (float& v : values) v = dist(*rng);
  return values;
}

// The block of `values` over [min, max].
NmtGraphBlock QuantizeBlock(const std::vector<float>& values, float min, float max,
                            bool narrow) {
  // size stays unset here, so the writer falls back to the number of data bytes.
  NmtGraphBlock block;
  block.min = min;
  block.max = max;
  uint8_t zero_point;
  float scale;
  // The same narrow flag must go to this call and to the quantization below, since zero point and
  // scale are derived for that byte range.
  nlp::nmt::GetEightBitQuantParams(min, max, narrow, &zero_point, &scale);
  block.data.resize(values.size());
  nlp::nmt::QuantizeFloatsToUint8(values.data(), static_cast<int>(values.size()), zero_point,
                                  scale, narrow, block.data.data());
  return block;
}

// The smallest and largest of all the given values.
void RangeOf(std::initializer_list<const std::vector<float>*> lists, float* min, float* max) {
  *min = 0.0f;
  *max = 0.0f;
  // The first value replaces the initial zeros instead of being compared with them: 0.2 and 0.5
  // give the range 0.2 to 0.5, not 0 to 0.5. With no values at all the range stays 0 to 0.
  bool first = true;
  for (const std::vector<float>* list : lists) {
    for (float v : *list) {
      *min = first ? v : std::min(*min, v);
      *max = first ? v : std::max(*max, v);
      first = false;
    }
  }
}

// Shifting makes the byte order independent of the host: 0x01020304 is written as 04 03 02 01.
void AppendLittleEndian32(uint32_t value, std::string* out) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

void AppendFloat(float value, std::string* out) {
  uint32_t bits;
  // Copies the bit pattern; a cast to uint32_t would convert the number and drop its fraction.
  std::memcpy(&bits, &value, sizeof(bits));
  AppendLittleEndian32(bits, out);
}

}  // namespace

NmtGraphFloats RandomNmtGraphFloats(int num_nodes, int src_vocab_size, int trg_vocab_size,
                                    uint32_t seed, float scale) {
  // One generator feeds all matrices in turn, so reordering the draws or changing the size of one
  // matrix changes the weights of those after it, even for the same seed.
  std::mt19937 rng(seed);
  NmtGraphFloats g;
  // Widened to 64 bits so that the element counts below don't overflow int: with 20000 nodes, 12 *
  // n * n is 4.8 billion.
  const int64_t n = num_nodes;
  g.num_nodes = num_nodes;
  g.src_vocab_size = src_vocab_size;
  g.trg_vocab_size = trg_vocab_size;
  g.enc_emb = RandomValues(&rng, src_vocab_size * n, g.clamp_min, g.clamp_max);
  g.enc_lstm_0_b_upper_trans = RandomValues(&rng, 4 * n * n, -scale, scale);
  g.enc_lstm_0_b_lower_trans = RandomValues(&rng, 4 * n * n, -scale, scale);
  g.enc_lstm_0_f_upper_trans = RandomValues(&rng, 4 * n * n, -scale, scale);
  g.enc_lstm_0_f_lower_trans = RandomValues(&rng, 4 * n * n, -scale, scale);
  g.enc_lstm_1_trans = RandomValues(&rng, 12 * n * n, -scale, scale);
  g.atten_u = RandomValues(&rng, n * n, -scale, scale);
  g.atten_w = RandomValues(&rng, n * n, -scale, scale);
  g.atten_v = RandomValues(&rng, n, -scale, scale);
  g.dec_emb = RandomValues(&rng, trg_vocab_size * n, g.clamp_min, g.clamp_max);
  g.dec_lstm_0_upper_trans = RandomValues(&rng, 4 * n * n, -scale, scale);
  g.dec_lstm_0_lower_trans = RandomValues(&rng, 8 * n * n, -scale, scale);
  g.dec_lstm_1_trans = RandomValues(&rng, 12 * n * n, -scale, scale);
  g.softmax_w_trans = RandomValues(&rng, trg_vocab_size * n, -scale, scale);
  g.softmax_b = RandomValues(&rng, trg_vocab_size, -scale, scale);
  return g;
}

std::vector<NmtGraphBlock> QuantizeNmtGraph(const NmtGraphFloats& g) {
  float lstm_min, lstm_max, atten_min, atten_max, w_min, w_max, b_min, b_max;
  // A shared range has to cover all its matrices before the first of them is quantized, hence this
  // separate pass.
  RangeOf({&g.enc_lstm_0_b_upper_trans, &g.enc_lstm_0_b_lower_trans, &g.enc_lstm_0_f_upper_trans,
           &g.enc_lstm_0_f_lower_trans, &g.enc_lstm_1_trans, &g.dec_lstm_0_upper_trans,
           &g.dec_lstm_0_lower_trans, &g.dec_lstm_1_trans},
          &lstm_min, &lstm_max);
  RangeOf({&g.atten_u, &g.atten_w, &g.atten_v}, &atten_min, &atten_max);
  RangeOf({&g.softmax_w_trans}, &w_min, &w_max);
  RangeOf({&g.softmax_b}, &b_min, &b_max);
  auto lstm = [&](const std::vector<float>& v) { return QuantizeBlock(v, lstm_min, lstm_max, true); };
  auto atten = [&](const std::vector<float>& v) {
    return QuantizeBlock(v, atten_min, atten_max, false);
  };
  // Blocks carry no name, so position alone identifies them: enc_emb is 0, dec_emb 9 and softmax_b
  // 14. Tests that index the result rely on this order.
  return {
      QuantizeBlock(g.enc_emb, g.clamp_min, g.clamp_max, false),
      lstm(g.enc_lstm_0_b_upper_trans),
      lstm(g.enc_lstm_0_b_lower_trans),
      lstm(g.enc_lstm_0_f_upper_trans),
      lstm(g.enc_lstm_0_f_lower_trans),
      lstm(g.enc_lstm_1_trans),
      atten(g.atten_u),
      atten(g.atten_w),
      atten(g.atten_v),
      QuantizeBlock(g.dec_emb, g.clamp_min, g.clamp_max, false),
      lstm(g.dec_lstm_0_upper_trans),
      lstm(g.dec_lstm_0_lower_trans),
      lstm(g.dec_lstm_1_trans),
      QuantizeBlock(g.softmax_w_trans, w_min, w_max, true),
      QuantizeBlock(g.softmax_b, b_min, b_max, false),
  };
}

std::string WriteNmtGraphBlocks(const std::vector<NmtGraphBlock>& blocks) {
  std::string out;
  for (const NmtGraphBlock& block : blocks) {
    AppendFloat(block.min, &out);
    AppendFloat(block.max, &out);
    // An explicit size changes only this header field; the data and its padding still follow the
    // real byte count.
    AppendLittleEndian32(
        static_cast<uint32_t>(block.size.value_or(static_cast<int32_t>(block.data.size()))),
        &out);
    // Fills the header up to 16 bytes, so that the data starts at a multiple of 16 in the blob.
    AppendLittleEndian32(0, &out);
    out.append(block.data.begin(), block.data.end());
    // The outer remainder turns a padding of 16 into 0: 20 bytes get 12 more, 32 bytes get none.
    out.append((16 - block.data.size() % 16) % 16, '\0');
  }
  return out;
}

std::string MakeNmtGraph(const NmtGraphFloats& graph) {
  return WriteNmtGraphBlocks(QuantizeNmtGraph(graph));
}

// The three fixed entries shift the rest, so words[0] stands on the fourth line. A word must not
// contain a line break, or it would take up two entries.
std::string MakeNmtVocab(const std::vector<std::string>& words) {
  std::string text = "<unk>\n<s>\n</s>\n";
  for (const std::string& word : words) text += word + "\n";
  return text;
}

}  // namespace tolva_testing
