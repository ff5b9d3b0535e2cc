// The breadth-first dictionary state decoder's DecodeVertexPreViterbi over
// a token lattice of 32 vertices, on a generated system dictionary of 20k
// random keys of 2 to 8 letters (one upper-case word each), in the shape of
// the depth-first dictionary state decoder's benchmark.
//
// The lattice spells dictionary keys one after the other: every vertex gets
// the one-letter token of its letter and of the letter's neighbour in the
// alphabet, and a two-letter token from two vertices back. One iteration
// decodes every vertex afresh (lattices, buckets and recorders cleared).
// The argument switches key-prefix completions on.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/strings/ascii.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/decoder/bfs_dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_selection_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/setting_manager.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/generation_model_images.h"
#include "testing/random_words.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kBfsStateBenchKeys = 20000;
constexpr int kBfsStateBenchVertices = 32;
const char kBfsStateBenchEngine[] = "bench";
const char kBfsStateBenchUser[] = "default_user";

struct BfsStateBench {
  DataManager data;
  SettingManager settings;
  std::unique_ptr<GenerationModel> model;
  TokenLattice token_lattice;

  BfsStateBench() {
    std::mt19937 rng(7);
    const std::vector<std::string> keys =
        tolva_testing::DistinctRandomWords(&rng, kBfsStateBenchKeys, 2, 8);
    std::vector<tolva_testing::StaticDictionaryWord> words;
    for (const std::string& key : keys) {
      words.push_back({key, absl::AsciiStrToUpper(key), static_cast<uint8_t>(rng() % 64),
                       static_cast<uint8_t>(rng() % 255)});
    }
    CHECK(tolva_testing::EnrollSystemDictionaries(
        &data, &settings, kBfsStateBenchEngine, kBfsStateBenchUser,
        {{"sys", tolva_testing::StaticWordDictionaryImage(words)}}));
    model = std::make_unique<GenerationModel>(&data, &settings, kBfsStateBenchEngine,
                                              kBfsStateBenchUser,
                                              proto::DECODING_DICTIONARY_DATA_SETTING);
    model->RefreshData();
    CHECK_EQ(model->GetDictionaryNumber(), 1);

    std::string spelled;
    for (size_t i = 0; spelled.size() < kBfsStateBenchVertices - 1; ++i) spelled += keys[i];
    spelled.resize(kBfsStateBenchVertices - 1);
    token_lattice.set_max_in_edge_num(8);
    for (int v = 1; v < kBfsStateBenchVertices; ++v) {
      const char c = spelled[v - 1];
      AddToken(std::string(1, c), v - 1, v, true);
      AddToken(std::string(1, c == 'z' ? 'a' : static_cast<char>(c + 1)), v - 1, v, false);
      if (v >= 2) AddToken(spelled.substr(v - 2, 2), v - 2, v, true);
    }
  }

  void AddToken(const std::string& text, int start, int end, bool confident) {
    const TokenValue value(text, 1 + token_lattice.in_edge_size(end));
    token_lattice.AddEdge(TokenEdge(value, value, confident, confident ? -1.0f : -3.0f,
                                    confident ? -1.0f : -3.0f,
                                    *lib::lattice::PackPathReference(0, text.size()),
                                    static_cast<int16_t>(start), static_cast<int16_t>(end)));
  }
};

BfsStateBench& BfsStateBenchData() {
  static BfsStateBench* bench = new BfsStateBench;
  return *bench;
}

void BM_BFSDictionaryStateDecoderDecodeVertexPreViterbi(benchmark::State& state) {
  BfsStateBench& bench = BfsStateBenchData();
  TokenSelectionManager token_selections(bench.token_lattice);
  SeparatorManager separators;
  StateLattice state_lattice;
  state_lattice.set_max_in_edge_num(16);
  StateSelectionManager state_selections(state_lattice);
  BFSDictionaryStateDecoder::Buckets buckets;
  lib::lattice::LatticeBestPathFromStartRecorder from_start;
  lib::lattice::LatticeBestPathToEndRecorder to_end(16);
  proto::SubStateDecoderSetting setting;
  setting.set_state_decoder_type(proto::SubStateDecoderSetting::BFS_DICTIONARY_STATE_DECODER);
  if (state.range(0) != 0) {
    // Completions as an engine runs them: at most 16 entries a vertex.
    setting.set_lookup_type(proto::SubStateDecoderSetting::PREFIX);
    setting.set_field_22(true);
  }
  proto::DecoderSetting decoder_setting;
  decoder_setting.set_state_lattice_max_in_edge_num(16);
  // Words may start wherever a word before them ends.
  decoder_setting.set_segment_by_viterbi(true);
  BFSDictionaryStateDecoder decoder(
      bench.token_lattice, &buckets, &state_lattice, bench.model.get(), &separators,
      &token_selections, &state_selections, &from_start, &to_end, setting, decoder_setting);
  int64_t states = 0;
  for (auto _ : state) {
    state_lattice.ResetFrom(0);
    buckets.Clear();
    from_start.ResetFrom(0);
    to_end.ResetMaxInEdgeNum(16);
    for (int v = 0; v < kBfsStateBenchVertices; ++v) decoder.DecodeVertexPreViterbi(v);
    for (int v = 0; v < kBfsStateBenchVertices; ++v) {
      states += static_cast<int64_t>(state_lattice.in_edge_size(v));
    }
  }
  state.counters["states/pass"] =
      benchmark::Counter(static_cast<double>(states) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BFSDictionaryStateDecoderDecodeVertexPreViterbi)
    ->ArgName("prefix")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace i18n_input::engine::hmm
