// Writers of the legacy recurrent decoder's graph blob for tests and package
// fixtures. A graph starts as float matrices (NmtGraphFloats, row-major, in
// the blob's shapes), becomes fifteen quantized blocks (QuantizeNmtGraph,
// with the decoder's own GetEightBitQuantParams), and is written as bytes
// (WriteNmtGraphBlocks), which writes exactly the blocks it is given so
// that tests can damage any header or byte.
//
//   tolva_testing::NmtGraphFloats floats = tolva_testing::RandomNmtGraphFloats(4, 10, 12, 7);
//   std::vector<tolva_testing::NmtGraphBlock> blocks = tolva_testing::QuantizeNmtGraph(floats);
//   blocks[14].size = 99;                              // a lying header
//   std::string blob = tolva_testing::WriteNmtGraphBlocks(blocks);
#ifndef TESTING_NMT_GRAPH_WRITER_H_
#define TESTING_NMT_GRAPH_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolva_testing {

// The weights of one graph; N is num_nodes, Vs and Vt the embedding rows.
struct NmtGraphFloats {
  int num_nodes = 0;
  int src_vocab_size = 0;
  int trg_vocab_size = 0;
  // The range of both embeddings and of every cell state and output.
  float clamp_min = -1.0f;
  float clamp_max = 1.0f;
  std::vector<float> enc_emb;                   // Vs x N
  std::vector<float> enc_lstm_0_b_upper_trans;  // 4N x N
  std::vector<float> enc_lstm_0_b_lower_trans;  // 4N x N
  std::vector<float> enc_lstm_0_f_upper_trans;  // 4N x N
  std::vector<float> enc_lstm_0_f_lower_trans;  // 4N x N
  std::vector<float> enc_lstm_1_trans;          // 4N x 3N
  std::vector<float> atten_u;                   // N x N
  std::vector<float> atten_w;                   // N x N
  std::vector<float> atten_v;                   // N
  std::vector<float> dec_emb;                   // Vt x N
  std::vector<float> dec_lstm_0_upper_trans;    // 4N x N
  std::vector<float> dec_lstm_0_lower_trans;    // 4N x 2N
  std::vector<float> dec_lstm_1_trans;          // 4N x 3N
  std::vector<float> softmax_w_trans;           // Vt x N
  std::vector<float> softmax_b;                 // Vt
};

// Weights drawn uniformly from [-scale, scale] (embeddings from the clamp
// range), the same for the same seed.
NmtGraphFloats RandomNmtGraphFloats(int num_nodes, int src_vocab_size, int trg_vocab_size,
                                    uint32_t seed, float scale = 0.5f);

// One block: its header range, its bytes and, when set, a header size other
// than the number of bytes.
struct NmtGraphBlock {
  float min = 0.0f;
  float max = 0.0f;
  std::vector<uint8_t> data;
  std::optional<int32_t> size;
};

// The fifteen blocks in file order. The LSTM weights share one range (all
// their values), as do the three attention blocks; the embeddings use the
// clamp range; the output weights and biases their own. LSTM and output
// weights are quantized to the narrow range 1..255.
std::vector<NmtGraphBlock> QuantizeNmtGraph(const NmtGraphFloats& graph);

// Each block as min, max, size, 4 unused bytes, the data and zero padding
// to a multiple of 16.
std::string WriteNmtGraphBlocks(const std::vector<NmtGraphBlock>& blocks);

// WriteNmtGraphBlocks(QuantizeNmtGraph(graph)).
std::string MakeNmtGraph(const NmtGraphFloats& graph);

// A vocabulary text with "<unk>", "<s>" and "</s>" first, then `words`.
std::string MakeNmtVocab(const std::vector<std::string>& words);

}  // namespace tolva_testing

#endif  // TESTING_NMT_GRAPH_WRITER_H_
