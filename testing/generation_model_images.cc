/*
 * Turns word lists into persisted dictionary bytes, then stores such bytes under data ids and
 * writes a setting for one engine and user that refers to them by those ids.
 */
#include "testing/generation_model_images.h"

#include <cstdlib>
#include <memory>

#include "i18n/input/engine/hmm/internal/storage/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/memory_chunk_bytes.h"
#include "testing/token_trie_writer.h"

namespace tolva_testing {

namespace hmm = i18n_input::engine::hmm;
namespace proto = i18n_input::engine::hmm::proto;

std::string StaticWordDictionaryImage(const std::vector<StaticDictionaryWord>& words) {
  std::vector<hmm::DictionaryBuilderInterface::Entry> entries;
  entries.reserve(words.size());
  for (const StaticDictionaryWord& w : words) {
    // Each cost becomes a one-byte string: 16 is the single byte 0x10, and 0 is still one byte
    // long, not an empty chunk.
    entries.emplace_back(w.key, w.word, ChunkOf(std::string(1, static_cast<char>(w.key_cost))),
                         ChunkOf(std::string(1, static_cast<char>(w.word_cost))));
  }
  hmm::DictionaryBuilderInterface::Options options;
  options.key_options.trie_type_name = "MarisaTrie";
  options.value_options.trie_type_name = "MarisaTrie";
  hmm::StaticDictionaryBuilder builder;
  std::unique_ptr<hmm::DictionaryInterface> dict(builder.Build(options, &entries));
  // abort() also stops builds in which assert is compiled out, so the dereference below has a
  // dictionary.
  if (dict == nullptr) abort();
  return PersistedBytes(*dict);
}

bool EnrollSystemDictionaries(hmm::DataManager* data, hmm::SettingManager* settings,
                              const std::string& engine_id, const std::string& user_id,
                              const std::vector<std::pair<std::string, std::string>>& images) {
  proto::DictionaryDataSetting setting;
  for (const auto& [id, image] : images) {
    // Data goes in before the setting that names it. A refusal at the second of three images
    // leaves the first enrolled and writes no setting.
    if (!data->EnrollData(id, hmm::DataInfo(proto::STATIC_DICTIONARY_DATA, ChunkOf(image)))) {
      return false;
    }
    proto::DictionaryDataSetting::Item* item = setting.add_item();
    item->set_data_id(id);
    item->set_dictionary_type(proto::DictionaryDataSetting::SYSTEM_DICTIONARY);
    item->set_data_source_type(proto::SYSTEM_DICTIONARY);
  }
  // An empty image list still gets here and enrolls a setting with no items.
  return settings->EnrollSetting(engine_id, user_id, proto::DECODING_DICTIONARY_DATA_SETTING,
                                 setting.SerializeAsString());
}

}  // namespace tolva_testing
