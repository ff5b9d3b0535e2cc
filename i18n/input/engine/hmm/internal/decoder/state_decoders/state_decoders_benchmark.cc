// The dictionary state decoders' DecodeVertexPreViterbi, per vertex, depth
// first (kind 4) and breadth first (kind 2, exact keys and with key-prefix
// completions), over one 32-vertex
// token lattice and a generation model of one generated 20,000-entry system
// dictionary. Every vertex has in-edges of 1 to 3 letters from the vertices
// before it, each as typed (confident) and with its last letter changed (an
// expanded guess); 8,000 dictionary keys spell token paths of that lattice,
// the rest are random words. Baseline: the same backward walk done with the
// generation model's token iterator alone, every entry read, without the
// arbiter's checks, scores, states or stored paths. The counter per_vertex
// is the time per decoded vertex.
//
// StateDecoderBench() is the shared fixture: another state decoder is
// measured by building it over the fixture's lattice, model and managers and
// running it with StateDecoderBenchRun.
#include <stdint.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/bfs_dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/inputs/random_words.h"
#include "testing/input_method_dictionaries/word_dictionary_images.h"

namespace {

namespace hmm = i18n_input::engine::hmm;
namespace state_bench_lattice = i18n_input::engine::lib::lattice;

constexpr int kStateBenchVertices = 32;
constexpr size_t kStateBenchEntries = 20000;
constexpr size_t kStateBenchPathKeys = 8000;
constexpr int kStateBenchMaxTokenLetters = 3;
constexpr int kStateBenchMaxKeyTokens = 4;

struct StateDecoderBenchFixture {
  StateDecoderBenchFixture() : selections(tokens) {}

  hmm::DataManager data;
  hmm::SettingManager settings;
  std::unique_ptr<hmm::GenerationModel> model;
  std::string input;  // one letter per vertex step
  hmm::TokenLattice tokens;
  hmm::SeparatorManager separators;
  hmm::TokenSelectionManager selections;
};

// The letter after c, wrapping at z.
char StateBenchNeighbour(char c) { return static_cast<char>('a' + (c - 'a' + 1) % 26); }

void StateBenchBuildLattice(StateDecoderBenchFixture* f, std::mt19937* rng) {
  f->input = tolva_testing::RandomWord(rng, kStateBenchVertices - 1, kStateBenchVertices - 1);
  f->tokens.set_max_in_edge_num(2 * kStateBenchMaxTokenLetters);
  uint64_t id = 1;
  for (int end = 1; end < kStateBenchVertices; ++end) {
    for (int n = 1; n <= kStateBenchMaxTokenLetters && end - n >= 0; ++n) {
      const std::string typed = f->input.substr(end - n, n);
      std::string guess = typed;
      guess.back() = StateBenchNeighbour(guess.back());
      const hmm::TokenValue typed_value(typed, id++);
      const hmm::TokenValue guess_value(guess, id++);
      const float score = -0.2f * static_cast<float>(n);
      f->tokens.AddEdge(hmm::TokenEdge(typed_value, typed_value, true, score, score, 0,
                                       static_cast<int16_t>(end - n), static_cast<int16_t>(end)));
      f->tokens.AddEdge(hmm::TokenEdge(guess_value, typed_value, false, score - 2.3f, score - 2.3f,
                                       0, static_cast<int16_t>(end - n),
                                       static_cast<int16_t>(end)));
    }
  }
}

// A key the decoder meets: token strings of a backward walk from a random
// vertex, last token first.
std::string StateBenchPathKey(const hmm::TokenLattice& tokens, std::mt19937* rng) {
  int v = 1 + static_cast<int>((*rng)() % (kStateBenchVertices - 1));
  const int count = 1 + static_cast<int>((*rng)() % kStateBenchMaxKeyTokens);
  std::string key;
  for (int i = 0; i < count && v > 0; ++i) {
    const hmm::TokenEdge& edge = tokens.in_edge_at(v, (*rng)() % tokens.in_edge_size(v));
    key += edge.value.string();
    v = edge.start_vertex;
  }
  return key;
}

StateDecoderBenchFixture& StateDecoderBench() {
  static StateDecoderBenchFixture* fixture = [] {
    auto* f = new StateDecoderBenchFixture;
    std::mt19937 rng(2027);
    StateBenchBuildLattice(f, &rng);
    std::vector<tolva_testing::StaticWord> words;
    for (size_t i = 0; i < kStateBenchEntries; ++i) {
      tolva_testing::StaticWord w;
      w.key = i < kStateBenchPathKeys ? StateBenchPathKey(f->tokens, &rng)
                                      : tolva_testing::RandomWord(&rng, 2, 8);
      w.value = tolva_testing::RandomWord(&rng, 3, 9);
      w.key_cost = static_cast<uint8_t>(rng() % 100);
      w.value_cost = static_cast<uint8_t>(1 + rng() % 200);
      w.payload_id = static_cast<uint32_t>(i);
      words.push_back(w);
    }
    CHECK(f->data.EnrollData(
        "sys",
        hmm::DataInfo(hmm::proto::STATIC_DICTIONARY_DATA,
                      tolva_testing::ChunkOf(tolva_testing::StaticWordDictionaryImage(words)))));
    hmm::proto::DictionaryDataSetting setting;
    hmm::proto::DictionaryDataSetting::Item* item = setting.add_item();
    item->set_dictionary_type(hmm::proto::DictionaryDataSetting::SYSTEM_DICTIONARY);
    item->set_data_id("sys");
    item->set_data_source_type(hmm::proto::SYSTEM_DICTIONARY);
    CHECK(f->settings.EnrollSetting("bench", "default_user",
                                    hmm::proto::DECODING_DICTIONARY_DATA_SETTING,
                                    setting.SerializeAsString()));
    f->model =
        std::make_unique<hmm::GenerationModel>(&f->data, &f->settings, "bench", "default_user",
                                               hmm::proto::DECODING_DICTIONARY_DATA_SETTING);
    f->model->RefreshData();
    CHECK_EQ(f->model->GetDictionaryNumber(), 1);
    return f;
  }();
  return *fixture;
}

// What the state decoder framework owns around its decoders.
struct StateDecoderBenchRun {
  StateDecoderBenchRun() : to_end(64) { states.set_max_in_edge_num(64); }

  // Decodes every vertex in each iteration, starting from an empty lattice.
  void Run(benchmark::State& state, hmm::StateDecoderBase* decoder) {
    int64_t made = 0;
    for (auto _ : state) {
      states.ResetFrom(0);
      paths.Clear();
      from_start.ResetFrom(0);
      to_end.ResetFrom(0);
      for (int v = 1; v < kStateBenchVertices; ++v) decoder->DecodeVertexPreViterbi(v);
      for (int v = 1; v < kStateBenchVertices; ++v) made += states.in_edge_size(v);
    }
    state.counters["per_vertex"] =
        benchmark::Counter(kStateBenchVertices - 1, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.counters["states"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
  }

  hmm::StateLattice states;
  state_bench_lattice::ObjectSequenceBuckets<int16_t> paths;
  state_bench_lattice::LatticeBestPathFromStartRecorder from_start;
  state_bench_lattice::LatticeBestPathToEndRecorder to_end;
};

void BM_DictionaryStateDecoderPreViterbi(benchmark::State& state) {
  StateDecoderBenchFixture& f = StateDecoderBench();
  StateDecoderBenchRun run;
  // No expansion limit and no beam: the walk is the baseline's.
  hmm::DictionaryStateDecoder decoder(
      f.tokens, f.model.get(), f.separators, f.selections, &run.from_start, &run.to_end,
      &run.to_end, /*max_expanded_tokens=*/kStateBenchMaxKeyTokens * kStateBenchMaxTokenLetters,
      /*unused_count=*/0, /*initial_token_score=*/0, /*transition_score=*/-1, /*beam_width=*/0,
      /*start_at_separators_only=*/false, &run.paths, &run.states);
  run.Run(state, &decoder);
}
BENCHMARK(BM_DictionaryStateDecoderPreViterbi)->Unit(benchmark::kMicrosecond);

void BM_BFSDictionaryStateDecoderPreViterbi(benchmark::State& state) {
  StateDecoderBenchFixture& f = StateDecoderBench();
  StateDecoderBenchRun run;
  hmm::StateSelectionManager state_selections(run.states);
  hmm::proto::SubStateDecoderSetting setting;
  setting.set_state_decoder_type(hmm::proto::SubStateDecoderSetting::BFS_DICTIONARY_STATE_DECODER);
  if (state.range(0) != 0) setting.set_lookup_type(hmm::proto::SubStateDecoderSetting::PREFIX);
  // No beam, the depth-first run's transition score, and words may start
  // wherever one before them ends.
  hmm::proto::DecoderSetting decoder_setting;
  decoder_setting.set_viterbi_transition_score(-1);
  decoder_setting.set_segment_by_viterbi(true);
  hmm::BFSDictionaryStateDecoder decoder(f.tokens, &run.paths, &run.states, f.model.get(),
                                         &f.separators, &f.selections, &state_selections,
                                         &run.from_start, &run.to_end, setting, decoder_setting);
  run.Run(state, &decoder);
}
BENCHMARK(BM_BFSDictionaryStateDecoderPreViterbi)
    ->ArgName("prefix")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// Baseline: the backward walk through the token iterator alone.
int64_t StateBenchBareWalk(const hmm::TokenLattice& tokens,
                           hmm::GenerationModelInterface::TokenIterator* it, int v,
                           hmm::GenerationModelInterface::EntryData* entry) {
  int64_t entries = 0;
  for (size_t i = 0; i < tokens.in_edge_size(v); ++i) {
    const hmm::TokenEdge& edge = tokens.in_edge_at(v, i);
    if (!it->PushTokenString(0, edge.value.string())) continue;
    for (; !it->Done(); it->Next()) {
      it->GetEntryData(entry);
      ++entries;
    }
    entries += StateBenchBareWalk(tokens, it, edge.start_vertex, entry);
    it->Pop();
  }
  return entries;
}

void BM_GenerationModelBackwardWalkAlone(benchmark::State& state) {
  StateDecoderBenchFixture& f = StateDecoderBench();
  hmm::scoped_destroyable_ptr<hmm::GenerationModelInterface::TokenIterator> it(
      f.model->GetTokenIterator(hmm::DictionaryInterface::kExactMatch));
  hmm::GenerationModelInterface::EntryData entry;
  int64_t entries = 0;
  for (auto _ : state) {
    for (int v = 1; v < kStateBenchVertices; ++v) {
      it->Reset();
      entries += StateBenchBareWalk(f.tokens, it.get(), v, &entry);
    }
    benchmark::DoNotOptimize(entry);
  }
  state.counters["per_vertex"] =
      benchmark::Counter(kStateBenchVertices - 1, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
  state.counters["entries"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GenerationModelBackwardWalkAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
