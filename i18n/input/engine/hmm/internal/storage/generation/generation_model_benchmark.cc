// The generation model's depth-first token look-up over a system and a user
// dictionary of 20k entries each (half the user words are also system
// words): 100 keys typed letter by letter, prefix look-up, with every
// entry prepared (merged, de-duplicated, interpolated) and read after each
// push. Baseline: the two dictionaries' own key iterators walked the same
// way, reading each entry's value and payloads, with no merging.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// Twice this many key and word pairs are drawn. The system dictionary takes pairs 0 to 19999 and
// the user dictionary pairs 10000 to 29999, so pairs 10000 to 19999 are in both.
constexpr size_t kGenerationBenchEntries = 20000;
constexpr size_t kGenerationBenchQueries = 100;

// The model is built on pointers to data and settings, so both are declared before it and would be
// destroyed after it.
struct GenerationModelBench {
  DataManager data;
  SettingManager settings;
  std::unique_ptr<GenerationModel> model;
  std::vector<std::string> queries;

  GenerationModelBench() {
    // The fixed seed gives the same keys, words and costs on each run, so timings can be compared.
    // Adding, dropping or reordering a draw from rng changes the data that follows it.
    std::mt19937 rng(11);
    const std::vector<std::string> keys =
        tolva_testing::DistinctRandomWords(&rng, 2 * kGenerationBenchEntries, 3, 8);
    std::vector<std::string> values;
    for (size_t i = 0; i < keys.size(); ++i) values.push_back(tolva_testing::RandomWord(&rng, 3, 9));

    std::vector<std::string> payloads;
    // Room for the full count up front means push_back doesn't reallocate, so the strings keep
    // their addresses while entries are built from them.
    payloads.reserve(kGenerationBenchEntries);
    std::vector<DictionaryBuilderInterface::Entry> entries;
    for (size_t i = 0; i < kGenerationBenchEntries; ++i) {
      // Eight bytes, zero but for the first two. Byte 0 is the quantized word cost, 1 to 200; byte
      // 1 is the low eight bits of i, so pair 300 stores 44.
      std::string payload(8, '\0');
      payload[0] = static_cast<char>(1 + rng() % 200);
      payload[1] = static_cast<char>(i);
      payloads.push_back(payload);
      entries.emplace_back(keys[i], values[i],
                           tolva_testing::ChunkOf(std::string(1, static_cast<char>(rng() % 100))),
                           tolva_testing::ChunkOf(payloads.back()));
    }
    DictionaryBuilderInterface::Options options;
    options.key_options.trie_type_name = "MarisaTrie";
    options.value_options.trie_type_name = "MarisaTrie";
    options.supported_token_category = -1;
    std::unique_ptr<DictionaryInterface> system(StaticDictionaryBuilder().Build(options, &entries));
    // The model is handed the dictionary's persisted bytes and not the built object, so the
    // look-up runs on a loaded image.
    data.EnrollData("sys", DataInfo(proto::STATIC_DICTIONARY_DATA,
                                    tolva_testing::ChunkOf(tolva_testing::PersistedBytes(*system))));

    // Half the user pairs repeat system pairs, half are new.
    DoubleTrieUserDictionary user;
    proto::LoadOption load;
    load.set_default_token_category(-1);
    user.Initialize(load);
    // Runs from 10000 to 29999. Using the same index for key and word is what makes the first
    // 10000 pairs equal to system pairs.
    for (size_t i = kGenerationBenchEntries / 2; i < kGenerationBenchEntries * 3 / 2; ++i) {
      user.InsertOrUpdate(keys[i], values[i], 1 + static_cast<int>(rng() % 20), false, true,
                          false, 0);
    }
    data.EnrollData("user", DataInfo(proto::USER_DICTIONARY_DATA,
                                     tolva_testing::ChunkOf(tolva_testing::PersistedBytes(user))));

    // Item order sets the dictionary index: system is 0, user is 1. The data ids must match those
    // enrolled above.
    proto::DictionaryDataSetting setting;
    auto* item = setting.add_item();
    item->set_dictionary_type(proto::DictionaryDataSetting::SYSTEM_DICTIONARY);
    item->set_data_id("sys");
    item->set_data_source_type(proto::SYSTEM_DICTIONARY);
    item = setting.add_item();
    item->set_dictionary_type(proto::DictionaryDataSetting::USER_DICTIONARY);
    item->set_data_id("user");
    item->set_data_source_type(proto::USER_DICTIONARY);
    // The engine, user and setting type must equal those passed to the model below, which finds
    // its dictionary list by them.
    settings.EnrollSetting("bench", "default_user", proto::DECODING_DICTIONARY_DATA_SETTING,
                           setting.SerializeAsString());
    model = std::make_unique<GenerationModel>(&data, &settings, "bench", "default_user",
                                              proto::DECODING_DICTIONARY_DATA_SETTING);
    // Loads the dictionaries named by the setting, so it has to follow the enrolment of both
    // images and of the setting.
    model->RefreshData();

    for (size_t i = 0; i < kGenerationBenchQueries; ++i) {
      // 7919 is prime and shares no factor with 30000, so the 100 indices differ: 0, 7919, 15838,
      // 23757, 1676 and so on. They spread over system-only, shared and user-only pairs.
      queries.push_back(keys[(i * 7919) % (kGenerationBenchEntries * 3 / 2)]);
    }
  }
};

// Built on the first call, which both benchmarks make before their timed loop, and then shared. It
// is not deleted, so no teardown runs at exit.
GenerationModelBench& GenerationBenchData() {
  static GenerationModelBench* bench = new GenerationModelBench;
  return *bench;
}

void BM_GenerationModelTokenPush(benchmark::State& state) {
  GenerationModelBench& bench = GenerationBenchData();
  // One iterator serves all iterations, so each query has to leave it at the root again.
  scoped_destroyable_ptr<GenerationModelInterface::TokenIterator> it(
      bench.model->GetTokenIterator(DictionaryInterface::kPrefixMatch));
  GenerationModelInterface::EntryData entry;
  int64_t entries = 0;
  for (auto _ : state) {
    for (const std::string& query : bench.queries) {
      size_t depth = 0;
      for (char c : query) {
        // A refused push isn't counted in depth, so the loop below pops just the pushes that
        // succeeded.
        if (!it->PushTokenString(-1, absl::string_view(&c, 1))) break;
        ++depth;
        // Entries are read at each depth: for "abc" those under "a", then "ab", then "abc".
        for (; !it->Done(); it->Next()) {
          it->GetEntryData(&entry);
          ++entries;
        }
      }
      for (; depth > 0; --depth) it->Pop();
    }
    benchmark::DoNotOptimize(entry);
  }
  // The total over all iterations is divided by their number, giving entries read per pass over
  // the queries.
  state.counters["entries"] = benchmark::Counter(static_cast<double>(entries),
                                                 benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GenerationModelTokenPush)->Unit(benchmark::kMillisecond);

// Baseline: each dictionary's key iterator on its own.
void BM_DictionaryKeyIteratorsTokenPush(benchmark::State& state) {
  GenerationModelBench& bench = GenerationBenchData();
  std::vector<scoped_destroyable_ptr<DictionaryInterface::Iterator>> its;
  for (int i = 0; i < bench.model->GetDictionaryNumber(); ++i) {
    its.emplace_back(bench.model->dictionary(i)->GetKeyIterator(DictionaryInterface::kPrefixMatch));
  }
  std::string value;
  MemoryChunk key_payload;
  MemoryChunk value_payload;
  int64_t entries = 0;
  for (auto _ : state) {
    for (const std::string& query : bench.queries) {
      // Each dictionary walks the whole query and returns to its root before the next one starts,
      // so no work is shared between them.
      for (auto& it : its) {
        size_t depth = 0;
        for (char c : query) {
          if (!it->Push(absl::string_view(&c, 1))) break;
          ++depth;
          for (; !it->Done(); it->Next()) {
            it->GetValue(&value);
            it->GetKeyValuePayload(&key_payload);
            it->GetValuePayload(&value_payload);
            // A pair held by both dictionaries counts twice here, as nothing joins the two lists.
            ++entries;
          }
        }
        for (; depth > 0; --depth) it->Pop();
      }
    }
    benchmark::DoNotOptimize(value);
  }
  state.counters["entries"] = benchmark::Counter(static_cast<double>(entries),
                                                 benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DictionaryKeyIteratorsTokenPush)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace i18n_input::engine::hmm
