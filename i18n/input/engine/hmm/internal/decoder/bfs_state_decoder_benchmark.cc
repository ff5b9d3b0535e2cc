// The breadth-first dictionary state decoder's DecodeVertexPreViterbi over
// the lattice and dictionary of the depth-first dictionary state decoder's
// benchmark (state_decoders_benchmark.cc), built the same way from the same
// seed, so that the per_vertex figures compare: one 32-vertex token lattice
// whose vertices have in-edges of 1 to 3 letters from the vertices before
// them, each as typed (confident) and with its last letter changed (an
// expanded guess), and one generated 20,000-entry system dictionary of which
// 8,000 keys spell token paths of that lattice. Exact keys only, like the
// depth-first decoder; the second run adds key-prefix completions.
#include <stdint.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/decoder/bfs_dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_selection_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/setting_manager.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/memory_chunk_bytes.h"
#include "testing/random_words.h"
#include "testing/word_dictionary_images.h"

namespace {

namespace hmm = i18n_input::engine::hmm;
namespace bfs_bench_lattice = i18n_input::engine::lib::lattice;

// Vertices lie between letters, so the input has one letter fewer, 31.
constexpr int kBfsBenchVertices = 32;
constexpr size_t kBfsBenchEntries = 20000;
// The first 8,000 entries are drawn as token paths. The other 12,000 are random words that fill up
// the dictionary.
constexpr size_t kBfsBenchPathKeys = 8000;
constexpr int kBfsBenchMaxTokenLetters = 3;
constexpr int kBfsBenchMaxKeyTokens = 4;

struct BfsStateBenchFixture {
  // `selections` is built from `tokens`, so `tokens` has to stay declared above it: members are
  // initialized in declaration order.
  BfsStateBenchFixture() : selections(tokens) {}

  hmm::DataManager data;
  hmm::SettingManager settings;
  std::unique_ptr<hmm::GenerationModel> model;
  std::string input;
  hmm::TokenLattice tokens;
  hmm::SeparatorManager separators;
  hmm::TokenSelectionManager selections;
};

// Expects a letter from a to z and wraps at the end: z gives (25 + 1) % 26 = 0, which is a.
char BfsBenchNeighbour(char c) { return static_cast<char>('a' + (c - 'a' + 1) % 26); }

void BfsBenchBuildLattice(BfsStateBenchFixture* f, std::mt19937* rng) {
  f->input = tolva_testing::RandomWord(rng, kBfsBenchVertices - 1, kBfsBenchVertices - 1);
  // Up to three lengths with two tokens each, so at most six in-edges. Vertex 1 has room for one
  // length and vertex 2 for two.
  f->tokens.set_max_in_edge_num(2 * kBfsBenchMaxTokenLetters);
  // Rises with each token, so a typed token and its guess never share an id, even where texts
  // repeat.
  uint64_t id = 1;
  for (int end = 1; end < kBfsBenchVertices; ++end) {
    for (int n = 1; n <= kBfsBenchMaxTokenLetters && end - n >= 0; ++n) {
      const std::string typed = f->input.substr(end - n, n);
      std::string guess = typed;
      guess.back() = BfsBenchNeighbour(guess.back());
      const hmm::TokenValue typed_value(typed, id++);
      const hmm::TokenValue guess_value(guess, id++);
      // Falls with length: three letters score -0.6, and the guess for them 2.3 less, -2.9.
      const float score = -0.2f * static_cast<float>(n);
      f->tokens.AddEdge(hmm::TokenEdge(typed_value, typed_value, true, score, score, 0,
                                       static_cast<int16_t>(end - n), static_cast<int16_t>(end)));
      // Holds the guess as its value and the typed token as its second one, so the edge still
      // tells what was typed.
      f->tokens.AddEdge(hmm::TokenEdge(guess_value, typed_value, false, score - 2.3f, score - 2.3f,
                                       0, static_cast<int16_t>(end - n),
                                       static_cast<int16_t>(end)));
    }
  }
}

// Token strings of a backward walk from a random vertex, last token first,
// as the depth-first benchmark draws them.
std::string BfsBenchPathKey(const hmm::TokenLattice& tokens, std::mt19937* rng) {
  // Between 1 and 31. Vertex 0 is left out because it has no in-edges to walk back over.
  int v = 1 + static_cast<int>((*rng)() % (kBfsBenchVertices - 1));
  const int count = 1 + static_cast<int>((*rng)() % kBfsBenchMaxKeyTokens);
  std::string key;
  // The walk also ends on reaching vertex 0, so a key may have fewer tokens than were drawn. Any
  // vertex above 0 has at least two in-edges, so the modulo below never divides by zero.
  for (int i = 0; i < count && v > 0; ++i) {
    const hmm::TokenEdge& edge = tokens.in_edge_at(v, (*rng)() % tokens.in_edge_size(v));
    key += edge.value.string();
    v = edge.start_vertex;
  }
  return key;
}

// Built on first use, shared by both runs and never deleted, so its setup cost falls outside the
// timed loops.
BfsStateBenchFixture& BfsStateBench() {
  static BfsStateBenchFixture* fixture = [] {
    auto* f = new BfsStateBenchFixture;
    // A fixed seed makes runs comparable. All draws share this one generator, so adding or moving
    // a draw changes everything drawn after it.
    std::mt19937 rng(2027);
    // Has to come before the words, since the path keys are read off the finished lattice.
    BfsBenchBuildLattice(f, &rng);
    std::vector<tolva_testing::StaticWord> words;
    for (size_t i = 0; i < kBfsBenchEntries; ++i) {
      tolva_testing::StaticWord w;
      w.key = i < kBfsBenchPathKeys ? BfsBenchPathKey(f->tokens, &rng)
                                    : tolva_testing::RandomWord(&rng, 2, 8);
      w.value = tolva_testing::RandomWord(&rng, 3, 9);
      // Key costs run from 0 to 99 and value costs from 1 to 200, so a value cost is never zero.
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
    // Must be the id the data was enrolled under above. In the same way, the model below has to
    // ask for the names this setting is enrolled with.
    item->set_data_id("sys");
    item->set_data_source_type(hmm::proto::SYSTEM_DICTIONARY);
    CHECK(f->settings.EnrollSetting("bench", "default_user",
                                    hmm::proto::DECODING_DICTIONARY_DATA_SETTING,
                                    setting.SerializeAsString()));
    f->model =
        std::make_unique<hmm::GenerationModel>(&f->data, &f->settings, "bench", "default_user",
                                               hmm::proto::DECODING_DICTIONARY_DATA_SETTING);
    f->model->RefreshData();
    // Stops the program if the dictionary was not picked up, as the figures would then measure
    // lookups in nothing.
    CHECK_EQ(f->model->GetDictionaryNumber(), 1);
    return f;
  }();
  return *fixture;
}

void BM_BFSDictionaryStateDecoderPreViterbi(benchmark::State& state) {
  BfsStateBenchFixture& f = BfsStateBench();
  hmm::StateLattice states;
  states.set_max_in_edge_num(64);
  hmm::StateSelectionManager state_selections(states);
  bfs_bench_lattice::ObjectSequenceBuckets<int16_t> paths;
  bfs_bench_lattice::LatticeBestPathFromStartRecorder from_start;
  bfs_bench_lattice::LatticeBestPathToEndRecorder to_end(64);
  hmm::proto::SubStateDecoderSetting setting;
  setting.set_state_decoder_type(hmm::proto::SubStateDecoderSetting::BFS_DICTIONARY_STATE_DECODER);
  // Run argument 0 leaves the lookup type at its default, and 1 asks for prefix matches.
  if (state.range(0) != 0) setting.set_lookup_type(hmm::proto::SubStateDecoderSetting::PREFIX);
  // No beam, the depth-first run's transition score, and words may start
  // wherever one before them ends.
  hmm::proto::DecoderSetting decoder_setting;
  decoder_setting.set_viterbi_transition_score(-1);
  decoder_setting.set_segment_by_viterbi(true);
  hmm::BFSDictionaryStateDecoder decoder(f.tokens, &paths, &states, f.model.get(), &f.separators,
                                         &f.selections, &state_selections, &from_start, &to_end,
                                         setting, decoder_setting);
  int64_t made = 0;
  for (auto _ : state) {
    // The decoder adds to these four on each pass, so they are emptied first, or states would pile
    // up from one iteration to the next. The resets are inside the timed loop and count towards
    // the result.
    states.ResetFrom(0);
    paths.Clear();
    from_start.ResetFrom(0);
    to_end.ResetFrom(0);
    // In ascending order, because a word may start only where an earlier one ended.
    for (int v = 1; v < kBfsBenchVertices; ++v) decoder.DecodeVertexPreViterbi(v);
    for (int v = 1; v < kBfsBenchVertices; ++v) made += states.in_edge_size(v);
  }
  // The rate of 31 vertices per iteration, inverted, which gives the time for one vertex.
  state.counters["per_vertex"] =
      benchmark::Counter(kBfsBenchVertices - 1, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
  // Divided by the number of iterations: the states one pass leaves in the lattice. It shows
  // whether two runs did a like amount of work.
  state.counters["states"] =
      benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BFSDictionaryStateDecoderPreViterbi)
    ->ArgName("prefix")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
