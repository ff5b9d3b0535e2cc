// The generation model's breadth-first token look-up with max_entry_count
// 20 (best-first merge by ranking score, stopping at 20 entries a position)
// beside the same look-up without a limit (every entry of every dictionary
// merged in list order).
//
// Two system dictionaries of 20k random keys of 2 to 8 letters, one word
// each, and a user dictionary of 2k of the first's keys. The lattice spells
// 8 letters of a key with prefix look-up on, two one-letter edges per
// vertex (the letter and its neighbour in the alphabet), so early positions
// match thousands of keys as prefixes. One iteration is a whole pass: a new
// iterator, every edge added, every position prepared and every entry read.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/strings/ascii.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/inputs/random_words.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kGenBfsKeys = 20000;
constexpr size_t kGenBfsUserKeys = 2000;
constexpr int kGenBfsVertices = 8;
const char kGenBfsEngine[] = "bench";
const char kGenBfsUser[] = "default_user";

struct GenBfsEdge {
  uint32_t from;
  std::string text;
};

std::string GenBfsStaticImage(const std::vector<std::string>& keys, std::mt19937* rng) {
  std::vector<std::string> words;
  words.reserve(keys.size());
  for (const std::string& key : keys) words.push_back(absl::AsciiStrToUpper(key));
  std::vector<DictionaryBuilderInterface::Entry> entries;
  for (size_t i = 0; i < keys.size(); ++i) {
    entries.emplace_back(keys[i], words[i],
                         tolva_testing::ChunkOf(std::string(1, static_cast<char>((*rng)() % 64))),
                         tolva_testing::ChunkOf(std::string(1, static_cast<char>((*rng)() % 255))));
  }
  DictionaryBuilderInterface::Options options;
  options.key_options.trie_type_name = "MarisaTrie";
  options.value_options.trie_type_name = "MarisaTrie";
  StaticDictionaryBuilder builder;
  std::unique_ptr<DictionaryInterface> dict(builder.Build(options, &entries));
  CHECK(dict != nullptr);
  return tolva_testing::PersistedBytes(*dict);
}

struct GenBfsBench {
  DataManager data;
  SettingManager settings;
  std::unique_ptr<GenerationModel> model;
  std::vector<GenBfsEdge> edges;  // by end vertex, two per vertex

  GenBfsBench() {
    std::mt19937 rng(11);
    const std::vector<std::string> first = tolva_testing::DistinctRandomWords(&rng, kGenBfsKeys, 2, 8);
    const std::vector<std::string> second =
        tolva_testing::DistinctRandomWords(&rng, kGenBfsKeys, 2, 8);
    Enroll("sys1", proto::STATIC_DICTIONARY_DATA, GenBfsStaticImage(first, &rng));
    Enroll("sys2", proto::STATIC_DICTIONARY_DATA, GenBfsStaticImage(second, &rng));
    DoubleTrieUserDictionary user;
    CHECK(user.Initialize(proto::LoadOption()));
    for (size_t i = 0; i < kGenBfsUserKeys; ++i) {
      CHECK(user.InsertOrUpdate(first[i], absl::AsciiStrToUpper(first[i]), 1 + rng() % 9, false,
                                false, false, 0));
    }
    Enroll("user", proto::USER_DICTIONARY_DATA, tolva_testing::PersistedBytes(user));

    proto::DictionaryDataSetting setting;
    for (const char* id : {"sys1", "sys2", "user"}) {
      proto::DictionaryDataSetting::Item* item = setting.add_item();
      item->set_data_id(id);
      const bool is_user = std::string(id) == "user";
      item->set_dictionary_type(is_user ? proto::DictionaryDataSetting::USER_DICTIONARY
                                        : proto::DictionaryDataSetting::SYSTEM_DICTIONARY);
      item->set_data_source_type(is_user ? proto::USER_DICTIONARY : proto::SYSTEM_DICTIONARY);
    }
    CHECK(settings.EnrollSetting(kGenBfsEngine, kGenBfsUser,
                                 proto::DECODING_DICTIONARY_DATA_SETTING,
                                 setting.SerializeAsString()));
    model = std::make_unique<GenerationModel>(&data, &settings, kGenBfsEngine, kGenBfsUser,
                                              proto::DECODING_DICTIONARY_DATA_SETTING);
    model->RefreshData();
    CHECK_EQ(model->GetDictionaryNumber(), 3);

    // The letters of the first key of 8 letters, each beside its neighbour.
    std::string spelled;
    for (const std::string& key : first) {
      if (key.size() == kGenBfsVertices) {
        spelled = key;
        break;
      }
    }
    CHECK_EQ(spelled.size(), static_cast<size_t>(kGenBfsVertices));
    for (int v = 0; v < kGenBfsVertices; ++v) {
      const char c = spelled[v];
      edges.push_back({static_cast<uint32_t>(v), std::string(1, c)});
      edges.push_back({static_cast<uint32_t>(v), std::string(1, c == 'z' ? 'a' : c + 1)});
    }
  }

  void Enroll(const std::string& id, int type, const std::string& image) {
    CHECK(data.EnrollData(id, DataInfo(type, tolva_testing::ChunkOf(image))));
  }
};

GenBfsBench& GenBfsData() {
  static GenBfsBench* bench = new GenBfsBench;
  return *bench;
}

void BM_GenerationModelBfsPrepareEntries(benchmark::State& state) {
  GenBfsBench& bench = GenBfsData();
  GenerationModelInterface::BFSIteratorOptions options;
  options.lookup_type = DictionaryInterface::kPrefixMatch;
  options.max_entry_count = static_cast<int32_t>(state.range(0));
  int64_t entries = 0;
  for (auto _ : state) {
    scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> it(
        bench.model->GetBFSTokenIterator(options));
    size_t e = 0;
    for (int v = 1; v <= kGenBfsVertices; ++v) {
      for (; e < bench.edges.size() && bench.edges[e].from < static_cast<uint32_t>(v); ++e) {
        BFSIteratorInput input;
        input.from = bench.edges[e].from;
        input.to = v;
        input.text = bench.edges[e].text;
        input.weight = -0.5f * static_cast<float>(e % 2);
        input.input_units = 1;
        input.edge_id = static_cast<int32_t>(e % 2);
        it->Add(-1, input);
      }
      for (it->PrepareEntries(v); !it->Done(); it->Next()) {
        GenerationModelInterface::EntryData data;
        it->GetEntryData(&data);
        benchmark::DoNotOptimize(data.word_score);
        ++entries;
      }
    }
  }
  state.counters["entries/pass"] =
      benchmark::Counter(static_cast<double>(entries) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GenerationModelBfsPrepareEntries)
    ->ArgName("max_entry_count")
    ->Arg(0)
    ->Arg(20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace i18n_input::engine::hmm
