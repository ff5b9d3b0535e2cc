// Seed inputs of fst_translit_model_fuzzer: a mapping, a transducer with an
// epsilon arc and weights, one without states, a file cut short, one whose
// header claims 2^40 states, one with a cycle of negative weight, one with
// a cycle whose header claims it is acyclic and one with an arc to a state
// it does not have, each with the model's own short text; then a mapping
// with a long text, epsilon rings that each x of a text goes into or round,
// a cycle of weight zero whose float sums round and one of weights too
// small to check, parallel arcs that each x of a text composes, a model
// that writes a long text for each x and one that writes five (a long
// text's every segment), and models whose long runs have few places to
// cut or none, each with a text of its own.
#include <cstdint>
#include <cstring>
#include <string>

#include <vector>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/translator_data/fst_writer.h"

namespace {

// The input of a transducer with `text` repeated `repeats` times (1 to
// 256) and k.
std::string FstModelSeed(const std::string& fst, int k, int repeats, const std::string& text) {
  return std::string(1, static_cast<char>(k - 1)) + static_cast<char>(repeats - 1) +
         tolva_fuzz::EncodeField(text) + fst;
}

// x read as a, then a ring of n epsilon arcs of cost 1; with `lap` the
// ring returns to the start, so that each x is one more lap.
std::string FstRingSeedBytes(int n, bool lap) {
  std::vector<tolva_testing::FstArcSpec> arcs = {{0, 1, 'a', 'x', 0}};
  for (int s = 1; s < n; ++s) arcs.push_back({s, s + 1, 0, 0, 1});
  arcs.push_back({n, lap ? 0 : 1, 0, 0, 1});
  return tolva_testing::FstFileBytes(n + 1, arcs, {{n, 0}});
}

// x read as `alternatives` texts of `length` letters each (the first the
// cheapest), or, with `length` 1, as a along `alternatives` parallel arcs.
std::string FstWriterSeedBytes(int alternatives, int length) {
  std::vector<tolva_testing::FstArcSpec> arcs;
  int states = 2;  // 0 reads x, 1 is final
  for (int a = 0; a < alternatives; ++a) {
    int from = 0;
    for (int i = 0; i < length; ++i) {
      const int to = i + 1 == length ? 1 : states++;
      const float cost = i > 0 ? 0 : length == 1 ? 1 + static_cast<float>(a % 64) / 64 : a;
      arcs.push_back({from, to, length == 1 ? 'a' : 0x0915 + (i + a) % 30, i == 0 ? 'x' : 0, cost});
      from = to;
    }
  }
  return tolva_testing::FstFileBytes(states, arcs, {{1, 0}});
}

}  // namespace

TOLVA_FUZZ_SEEDS(FstTranslitModelSeeds) {
  const std::string mapping = tolva_testing::MappingFstBytes({{'a', 'b'}, {'b', 'c'}});
  // The state count follows the magic, "vector", "standard", the version,
  // the flags, the properties and the start state.
  std::string huge = mapping;
  const int64_t states = int64_t{1} << 40;
  std::memcpy(&huge[4 + 4 + 6 + 4 + 8 + 4 + 4 + 8 + 8], &states, sizeof(states));
  // The properties follow the magic, "vector", "standard", the version and
  // the flags: OpenFst's acyclic and initial-acyclic bits set, the cyclic
  // ones clear.
  std::string false_acyclic = tolva_testing::MappingFstBytes({{'a', 'b'}});
  uint64_t properties = 0;
  std::memcpy(&properties, &false_acyclic[4 + 4 + 6 + 4 + 8 + 4 + 4], sizeof(properties));
  properties = (properties & ~uint64_t{0x1400000000}) | uint64_t{0x2800000000};
  std::memcpy(&false_acyclic[4 + 4 + 6 + 4 + 8 + 4 + 4], &properties, sizeof(properties));
  const struct {
    const char* name;
    std::string bytes;
  } kSeeds[] = {
      {"mapping", mapping},
      {"weighted_epsilon",
       tolva_testing::FstFileBytes(3, {{0, 1, 'a', 'x', 1.5f}, {1, 2, 0, '#', 0}, {0, 2, 'b', 0, 3}},
                                   {{2, 0.25f}})},
      {"no_states", tolva_testing::FstFileBytes(0, {}, {})},
      {"truncated", mapping.substr(0, mapping.size() / 2)},
      {"huge_state_count", huge},
      {"negative_cycle",
       tolva_testing::FstFileBytes(2, {{0, 1, 'a', 'b', 1}, {1, 0, 0, 0, -2}}, {{1, 0}})},
      {"false_acyclic", false_acyclic},
      {"arc_to_missing_state", tolva_testing::FstFileBytes(1, {{0, 7, 'a', 'b', 1}}, {{0, 0}})},
  };
  for (const auto& seed : kSeeds) {
    tolva_fuzz::Seed("nlp/quend/translit/api", "fst_translit_model_fuzzer", seed.name,
                     FstModelSeed(seed.bytes, 2, 1, ""));
  }
  const std::string kRuns = "xbxbxbxbxbxbxbxbxbxbxbxbxbxbxbxbxbxbxbxb";  // 20 runs of x
  const struct {
    const char* name;
    std::string bytes;
    int k, repeats;
    std::string text;
  } kTextSeeds[] = {
      {"long_text", mapping, 5, 256, "bc cb1 "},
      {"epsilon_ring", FstRingSeedBytes(500, false), 5, 60, "x qq "},
      {"lap_ring", FstRingSeedBytes(500, true), 3, 256, "x"},
      {"rounded_zero_cycle",
       tolva_testing::FstFileBytes(3, {{0, 2, 'a', 'x', 0.3f}, {2, 1, 0, 0, 1}, {1, 2, 0, 0, -1}},
                                   {{2, 0}}),
       2, 1, "x"},
      {"parallel_arcs", FstWriterSeedBytes(1000, 1), 5, 256, kRuns},
      {"long_writer", FstWriterSeedBytes(1, 1000), 5, 256, kRuns},
      {"five_ways_by_segment", FstWriterSeedBytes(5, 200), 5, 256,
       "xqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"},
      {"rounded_tiny_cycle",
       tolva_testing::FstFileBytes(
           3, {{0, 2, 'a', 'x', 1 + 0x1p-23f}, {2, 1, 0, 0, 0x1p-24f}, {1, 2, 0, 0, -0x1p-24f}},
           {{2, 0}}),
       2, 1, "x"},
      // Long runs: a model that never comes back to its start (a run of
      // it is one piece, however long), and one that comes back only after
      // y (its pieces end after y).
      {"no_restart_run",
       tolva_testing::FstFileBytes(2, {{0, 1, 'a', 'a', 0}, {1, 1, 'a', 'a', 0}}, {{1, 0}}), 3,
       256, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"restart_after_y",
       tolva_testing::FstFileBytes(
           2, {{0, 0, 'a', 'x', 0}, {0, 1, 'b', 'x', 0}, {1, 0, 'c', 'y', 0}}, {{0, 0}}),
       3, 256, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxy"},
      {"tiny_weight_cycle",
       tolva_testing::FstFileBytes(3, {{0, 1, 'a', 'x', 1}, {1, 2, 0, 0, 0}, {2, 1, 0, 0, -1e-30f}},
                                   {{1, 0}}),
       2, 256, "x"},
  };
  for (const auto& seed : kTextSeeds) {
    tolva_fuzz::Seed("nlp/quend/translit/api", "fst_translit_model_fuzzer", seed.name,
                     FstModelSeed(seed.bytes, seed.k, seed.repeats, seed.text));
  }
}
