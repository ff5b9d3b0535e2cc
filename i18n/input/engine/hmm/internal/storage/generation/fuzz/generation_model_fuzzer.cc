// A dictionary-data setting's bytes, and the same bytes as the
// generation-model setting, read by the generation model over two static
// dictionaries, a user dictionary, one non-dictionary id and whatever else
// the settings name. Bytes that are no setting leave no dictionaries; a
// setting keeps the listed ids the data manager knows, in order, and every
// entry a look-up yields names one of them (or none, when it came only from
// a dictionary of no known type) and reads back its word; a
// breadth-first entry's path is found again and a bounded look-up keeps to
// its bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace {

namespace generation_fuzz_hmm = ::i18n_input::engine::hmm;

std::string GenerationFuzzStaticImage(bool full_words) {
  namespace hmm = generation_fuzz_hmm;
  const std::string payload("\x05\x01\x00\x00\x08\x00\x00\x00", 8);
  std::vector<hmm::DictionaryBuilderInterface::Entry> entries = {
      {"a", "word", tolva_testing::ChunkOf("\x03"), tolva_testing::ChunkOf(payload)},
      {"ab", "word", tolva_testing::ChunkOf("\x01"), tolva_testing::ChunkOf(payload)},
      {"ab", "other", tolva_testing::ChunkOf("\x02"), tolva_testing::ChunkOf(payload)}};
  hmm::DictionaryBuilderInterface::Options options;
  options.key_options.trie_type_name = "MarisaTrie";
  options.value_options.trie_type_name = "MarisaTrie";
  options.values_are_full_words = full_words;
  options.supported_token_category = -1;
  std::unique_ptr<hmm::DictionaryInterface> dict(
      hmm::StaticDictionaryBuilder().Build(options, &entries));
  return tolva_testing::PersistedBytes(*dict);
}

generation_fuzz_hmm::DataManager& GenerationFuzzData() {
  static auto* data = [] {
    namespace hmm = generation_fuzz_hmm;
    auto* manager = new hmm::DataManager;
    manager->EnrollData("sys", hmm::DataInfo(hmm::proto::STATIC_DICTIONARY_DATA,
                                             tolva_testing::ChunkOf(GenerationFuzzStaticImage(true))));
    manager->EnrollData("part", hmm::DataInfo(hmm::proto::STATIC_DICTIONARY_DATA,
                                              tolva_testing::ChunkOf(GenerationFuzzStaticImage(false))));
    hmm::DoubleTrieUserDictionary user;
    hmm::proto::LoadOption option;
    option.set_default_token_category(-1);
    user.Initialize(option);
    user.InsertOrUpdate("ab", "word", 3, false, true, false, 0);
    user.InsertOrUpdate("b", "mine", 1, false, true, false, 0);
    manager->EnrollData("user", hmm::DataInfo(hmm::proto::USER_DICTIONARY_DATA,
                                              tolva_testing::ChunkOf(tolva_testing::PersistedBytes(user))));
    manager->EnrollData("lm", hmm::DataInfo(hmm::proto::LOUDS_8_NGRAM_MODEL_DATA,
                                            tolva_testing::ChunkOf("no model")));
    return manager;
  }();
  return *data;
}

// A dictionary of no known type adds only property bits to an entry, so an
// entry it alone gave names no dictionary (and a depth-first iterator cannot
// read its word). True when the entry names one.
bool GenerationFuzzCheckEntryId(const generation_fuzz_hmm::GenerationModel& model,
                                uint64_t entry_id, bool untyped_listed) {
  using EntryData = generation_fuzz_hmm::GenerationModelInterface::EntryData;
  if (untyped_listed && entry_id == EntryData::kInvalidEntryId) return false;
  FUZZ_CHECK(model.GetPrimarySourceIndex(entry_id) < model.GetDictionaryNumber()) << entry_id;
  return true;
}

template <typename Iterator>
void GenerationFuzzCheckEntries(const generation_fuzz_hmm::GenerationModel& model, Iterator* it,
                                bool untyped_listed) {
  for (; !it->Done(); it->Next()) {
    generation_fuzz_hmm::GenerationModelInterface::EntryData entry;
    FUZZ_CHECK(it->GetEntryData(&entry));
    const bool named = GenerationFuzzCheckEntryId(model, entry.entry_id, untyped_listed);
    std::string word;
    std::string by_id;
    const bool read = it->GetWord(&word);
    FUZZ_CHECK(read || !named);
    if (read && model.GetWord(entry.entry_id, &by_id)) FUZZ_CHECK(by_id == word);
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(generation_model_fuzzer) {
  namespace hmm = generation_fuzz_hmm;
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  hmm::SettingManager settings;
  FUZZ_CHECK(settings.EnrollSetting("E", "default_user",
                                    hmm::proto::DECODING_DICTIONARY_DATA_SETTING, bytes));
  FUZZ_CHECK(settings.EnrollSetting("E", "default_user", hmm::proto::GENERATION_MODEL_SETTING,
                                    bytes));
  hmm::GenerationModel model(&GenerationFuzzData(), &settings, "E", "u",
                             hmm::proto::DECODING_DICTIONARY_DATA_SETTING);
  model.RefreshData();

  // "lm" names data that is no usable model.
  static const std::set<std::string> kKnown = {"sys", "part", "user"};
  hmm::proto::DictionaryDataSetting setting;
  std::vector<std::string> kept;
  size_t users = 0;
  bool untyped_listed = false;
  if (setting.ParseFromString(bytes)) {
    for (const auto& item : setting.item()) {
      if (kKnown.count(item.data_id()) == 0 || kept.size() == 256) continue;
      kept.push_back(item.data_id());
      if (item.dictionary_type() == hmm::proto::DictionaryDataSetting::USER_DICTIONARY) ++users;
      if (item.dictionary_type() == hmm::proto::DictionaryDataSetting::UNKNOWN_DICTIONARY) {
        untyped_listed = true;
      }
    }
  }
  FUZZ_CHECK(model.GetDictionaryNumber() == static_cast<int>(kept.size()))
      << model.GetDictionaryNumber() << " " << kept.size();
  for (size_t i = 0; i < kept.size(); ++i) {
    std::string id;
    FUZZ_CHECK(model.GetDictionaryDataId(static_cast<int>(i), &id) && id == kept[i]);
    const int index = model.GetDictionaryIndex(id);
    FUZZ_CHECK(index >= 0 && index <= static_cast<int>(i));
  }
  // An empty value is no change from nothing held: no list was ever made.
  const bool listed = !bytes.empty() && setting.ParseFromString(bytes);
  FUZZ_CHECK(model.interpolator_count() == (listed ? 1 + users : 0));

  hmm::proto::GenerationModelSetting tuning;
  if (tuning.ParseFromString(bytes)) {
    FUZZ_CHECK(model.user_word_id() == tuning.interpolated_dictionary_payload());
  }

  for (auto lookup : {hmm::DictionaryInterface::kExactMatch, hmm::DictionaryInterface::kPrefixMatch}) {
    hmm::scoped_destroyable_ptr<hmm::GenerationModelInterface::TokenIterator> tokens(
        model.GetTokenIterator(lookup));
    for (const char* key : {"a", "b"}) {
      const bool pushed = tokens->PushTokenString(-1, key);
      GenerationFuzzCheckEntries(model, tokens.get(), untyped_listed);
      FUZZ_CHECK(tokens->Pop() == pushed);
    }
    hmm::scoped_destroyable_ptr<hmm::GenerationModelInterface::WordIterator> words(
        model.GetWordIterator(lookup));
    for (const char* word : {"word", "mi"}) {
      const bool pushed = words->PushWord(word);
      GenerationFuzzCheckEntries(model, words.get(), untyped_listed);
      FUZZ_CHECK(words->Pop() == pushed);
    }
  }

  // Breadth-first over a two-edge lattice, with the tuning's prefix and
  // root-start options, bounded and not.
  for (const int32_t bound : {0, 2}) {
    hmm::GenerationModelInterface::BFSIteratorOptions options;
    options.lookup_type = hmm::DictionaryInterface::kPrefixMatch;
    options.max_entry_count = bound;
    for (const bool token : {true, false}) {
      hmm::scoped_destroyable_ptr<hmm::GenerationModelInterface::BFSIterator> bfs(
          token ? model.GetBFSTokenIterator(options) : model.GetBFSWordIterator(options));
      const char* const texts[] = {token ? "a" : "wo", token ? "b" : "rd"};
      for (int v = 1; v <= 2; ++v) {
        hmm::BFSIteratorInput input;
        input.from = static_cast<uint32_t>(v - 1);
        input.to = v;
        input.text = texts[v - 1];
        input.input_units = 1;
        bfs->Add(-1, input);
        bfs->PrepareEntries(v);
        int entries = 0;
        for (; !bfs->Done(); bfs->Next(), ++entries) {
          hmm::GenerationModelInterface::EntryData entry;
          FUZZ_CHECK(bfs->GetEntryData(&entry));
          // An entry no typed dictionary gave took no path either.
          if (GenerationFuzzCheckEntryId(model, entry.entry_id, untyped_listed)) {
            float weight = 0;
            FUZZ_CHECK(bfs->GetPathWeight(entry.path_id, &weight));
          }
          FUZZ_CHECK(bfs->GetWord(nullptr));
        }
        FUZZ_CHECK(bound < 1 || entries <= bound) << entries;
      }
    }
  }
  return 0;
}
