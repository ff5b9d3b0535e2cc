// DecodeFrom of both token decoders over 1,000 generated 8-character
// inputs on a dictionary of 20k tokens (1 to 4 letters): the depth-first
// decoder over a trie token dictionary, the breadth-first one over a
// forward token dictionary, both behind the token dictionary manager.
// Every input position has two key edges, the letter (confident) and its
// neighbour in the alphabet. Baseline: the forward dictionary's own
// breadth-first iterator over the same edges, every entry read, without
// token edges, paths or filters. The counter per_char is the time per input
// character (printed as "7.2us"). The breadth-first decoder runs once more
// with the Latin auto-corrector (26 letters, maximal edit distance 1)
// searching the forward dictionary: its per_char beside the plain
// breadth-first decode is the corrector's cost per input vertex.
#include <stdint.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/status/statusor.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_base.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/inputs/random_words.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"

namespace {

namespace hmm = i18n_input::engine::hmm;

constexpr size_t kDecodeBenchTokens = 20000;
constexpr size_t kDecodeBenchInputs = 1000;
// With two key edges a position, a four-letter stretch already has 2^4 = 16 spellings to look up,
// and a whole input 2^8 = 256.
constexpr size_t kDecodeBenchChars = 8;

// Both managers are made with pointers to data and settings, so those are declared first and
// outlive them.
struct DecodeBenchData {
  tolva_testing::ScratchDir dir;
  hmm::DataManager data;
  hmm::SettingManager settings;
  std::unique_ptr<hmm::TokenDictionaryManager> trie_tokens;
  std::unique_ptr<hmm::TokenDictionaryManager> forward_tokens;
  std::vector<std::string> inputs;
};

// A manager over one member, read by `user`.
std::unique_ptr<hmm::TokenDictionaryManager> DecodeBenchManager(DecodeBenchData* b,
                                                                const std::string& user,
                                                                const std::string& image) {
  // The user name doubles as data id and file name, which keeps the trie and the forward
  // dictionary apart in the shared data and settings.
  CHECK(b->data.EnrollData(user, hmm::DataInfo(hmm::proto::TOKEN_DICTIONARY_DATA,
                                                b->dir.Write(user, image))));
  hmm::proto::TokenDictionaryDataSetting setting;
  setting.add_data_id(user);
  CHECK(b->settings.EnrollSetting("E", user, hmm::proto::TOKEN_DICTIONARY_DATA_SETTING,
                                  setting.SerializeAsString()));
  auto manager = std::make_unique<hmm::TokenDictionaryManager>(&b->data, &b->settings, "E", user,
                                                               /*is_forward_order=*/false);
  // Comes after both enrolments, since the manager finds its member through the setting and the
  // data id in it.
  CHECK(manager->RefreshData());
  return manager;
}

// Built on the first call and then shared by the benchmarks; it is never deleted. The fixed seed
// gives the same words and inputs on each run, but both come from one generator, so another token
// count can also change the inputs.
DecodeBenchData& DecodeBench() {
  static DecodeBenchData* bench = [] {
    auto* b = new DecodeBenchData;
    std::mt19937 rng(101);
    const std::vector<std::string> words =
        tolva_testing::DistinctRandomWords(&rng, kDecodeBenchTokens, 1, 4);
    std::vector<std::pair<std::string, uint64_t>> reversed;
    std::vector<std::pair<std::string, uint64_t>> forward;
    // Token indexes are i + 1, so they start at 1 and leave 0 unused.
    for (uint32_t i = 0; i < words.size(); ++i) {
      // Complete tokens: the corrector keeps only those.
      const uint64_t id =
          hmm::token_utils::WithCategory((i + 1) | hmm::token_utils::kCompleteSyllableBit, 1);
      // Both dictionaries hold the same words under the same ids; the trie's keys are turned
      // round, so "abc" goes in as "cba".
      reversed.emplace_back(std::string(words[i].rbegin(), words[i].rend()), id);
      forward.emplace_back(words[i], id);
    }
    const tolva_testing::ForwardTokenSpec spec = tolva_testing::ForwardTokenSpecOf(1, 26, forward);
    b->trie_tokens =
        DecodeBenchManager(b, "trie", tolva_testing::TrieTokenDictionaryImage(1, 26, reversed));
    b->forward_tokens =
        DecodeBenchManager(b, "forward", tolva_testing::ForwardTokenDictionaryImage(spec));
    for (size_t i = 0; i < kDecodeBenchInputs; ++i) {
      b->inputs.push_back(tolva_testing::RandomWord(&rng, kDecodeBenchChars, kDecodeBenchChars));
    }
    return b;
  }();
  return *bench;
}

// Refills the caller's lattice in place, so a decoder bound to it sees the new input. Eight
// letters give vertices 0 to 8 and 16 edges, each one vertex long.
void DecodeBenchLattice(const std::string& text, hmm::InputLattice* lattice) {
  lattice->ResetFrom(0);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto start = static_cast<int16_t>(i);
    // Wraps at the end of the alphabet: for z, (25 + 1) % 26 is 0, which gives a.
    const std::string neighbour(1, static_cast<char>('a' + (text[i] - 'a' + 1) % 26));
    lattice->AddEdge(hmm::InputEdge(-0.1f, -0.1f, true, hmm::KEY_INPUT, text.substr(i, 1),
                                    text.substr(i, 1), start, start + 1));
    lattice->AddEdge(hmm::InputEdge(-2.3f, -2.3f, false, hmm::KEY_INPUT, neighbour,
                                    text.substr(i, 1), start, start + 1));
  }
}

void DecodeBenchCounters(benchmark::State& state, int64_t tokens) {
  const double chars = static_cast<double>(kDecodeBenchInputs * kDecodeBenchChars);
  // chars is the count for one iteration, 1000 * 8 = 8000; the flags scale it by the iterations
  // and turn the rate into time per character. An iteration of 57.6 ms shows as 7.2us.
  state.counters["per_char"] = benchmark::Counter(
      chars, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // tokens is summed over all iterations, so it is averaged over them: 60,000 tokens in 3
  // iterations are 20 per input.
  state.counters["tokens_per_input"] = benchmark::Counter(
      static_cast<double>(tokens) / kDecodeBenchInputs, benchmark::Counter::kAvgIterations);
}

void DecodeBenchDecoder(benchmark::State& state, const char* name,
                        const hmm::TokenDictionaryManager& tokens, bool correct = false) {
  // Lattice, separators and recorders are declared before the decoder that is given them, so they
  // outlive it.
  hmm::InputLattice lattice;
  lattice.set_max_in_edge_num(8);
  hmm::SeparatorManager separators;
  i18n_input::engine::lib::lattice::LatticeBestPathToEndRecorder path(64), score(64);
  absl::StatusOr<std::unique_ptr<hmm::TokenDecoderBase>> decoder =
      hmm::TokenDecoderBaseRegisterer::CreateByName(name, lattice, separators, &path, &score,
                                                    hmm::proto::TokenDecoderSetting());
  CHECK(decoder.ok()) << decoder.status();
  hmm::proto::DecoderSetting setting;
  setting.set_token_lattice_max_in_edge_num(64);
  if (correct) {
    hmm::proto::CorrectorSetting* corrector = setting.mutable_corrector_setting();
    corrector->set_correction_model_name("LatinCorrectionModel");
    corrector->set_pruning_threshold(1);
    corrector->mutable_correction_model_setting()->set_correction_chars(
        "abcdefghijklmnopqrstuvwxyz");
  }
  (*decoder)->ResetDecoderSetting(setting);
  (*decoder)->SetTokenDictionary(&tokens);
  if (correct) {
    (*decoder)->SetForwardOrderTokenDictionary(DecodeBench().forward_tokens.get());
    // Without this check a missing corrector would go unnoticed and the benchmark would time the
    // plain decode.
    CHECK((*decoder)->corrector() != nullptr);
  }
  int64_t made = 0;
  for (auto _ : state) {
    for (const std::string& input : DecodeBench().inputs) {
      DecodeBenchLattice(input, &lattice);
      (*decoder)->DecodeFrom(0);
      // Counts the token edges kept at each vertex. This runs inside the timed loop, but reads
      // only one size per vertex.
      for (size_t v = 0; v < lattice.vertex_size(); ++v) {
        made += static_cast<int64_t>((*decoder)->token_lattice().in_edge_size(static_cast<int>(v)));
      }
    }
  }
  DecodeBenchCounters(state, made);
}

void BM_TokenDecoderDecodeFrom(benchmark::State& state) {
  // DecodeBench() is evaluated as an argument, so building the dictionaries falls before the timed
  // loop.
  DecodeBenchDecoder(state, "TokenDecoder", *DecodeBench().trie_tokens);
}
BENCHMARK(BM_TokenDecoderDecodeFrom);

void BM_BFSTokenDecoderDecodeFrom(benchmark::State& state) {
  DecodeBenchDecoder(state, "BFSTokenDecoder", *DecodeBench().forward_tokens);
}
BENCHMARK(BM_BFSTokenDecoderDecodeFrom);

// The same decode with FillCorrectionTokens at every vertex.
void BM_BFSTokenDecoderWithLatinCorrector(benchmark::State& state) {
  // The corrector searches the same forward dictionary the decoder reads.
  DecodeBenchDecoder(state, "BFSTokenDecoder", *DecodeBench().forward_tokens, /*correct=*/true);
}
BENCHMARK(BM_BFSTokenDecoderWithLatinCorrector);

// Baseline: the breadth-first iterator alone over the same edges.
void BM_ForwardTokensBFSIteratorAlone(benchmark::State& state) {
  hmm::scoped_destroyable_ptr<hmm::TokenDictionaryBFSIterator> it(
      DecodeBench().forward_tokens->GetBFSIterator());
  CHECK(it != nullptr);
  hmm::InputLattice lattice;
  lattice.set_max_in_edge_num(8);
  int64_t entries = 0;
  for (auto _ : state) {
    for (const std::string& input : DecodeBench().inputs) {
      DecodeBenchLattice(input, &lattice);
      it->ResetFrom(0);
      // Vertices go in rising order, and all edges into v are added before PrepareEntries(v), as
      // its entries are the matches ending at v.
      for (int v = 1; v < static_cast<int>(lattice.vertex_size()); ++v) {
        for (size_t k = 0; k < lattice.in_edge_size(v); ++k) {
          const hmm::InputEdge& edge = lattice.in_edge_at(v, k);
          hmm::TokenDictionaryBFSIterator::TokenDictBFSIteratorInput record;
          record.from = static_cast<uint32_t>(edge.start_vertex);
          record.to = v;
          record.weight = edge.second_score;
          record.text = edge.text;
          record.input_units = 1;
          // The index among v's in-edges, so that `to` and this id together name the lattice edge.
          record.edge_id = static_cast<int32_t>(k);
          it->Add(record);
        }
        it->PrepareEntries(v);
        for (; !it->Done(); it->Next()) {
          hmm::TokenValue value;
          it->GetTokenValue(&value);
          // Keeps the compiler from dropping the read, which is part of what is timed.
          benchmark::DoNotOptimize(value.token_id());
          ++entries;
        }
      }
    }
  }
  // Here tokens_per_input counts dictionary entries before filters or edge limits, so it is not
  // the same measure as in the decoder benchmarks.
  DecodeBenchCounters(state, entries);
}
BENCHMARK(BM_ForwardTokensBFSIteratorAlone);

}  // namespace
