/*
 * Turns an EngineDataSpec into the files of a small engine data set, in memory or on disk.
 * WriteEngineData stores the map that MakeEngineDataFiles returns; the latter builds one image
 * after another and, with each, adds its data id to both the data scheme and the setting scheme,
 * so files and schemes stay in step. Token and word dictionaries agree because both take their ids
 * from EngineTokenId, while the bigram model numbers the words anew by their text. A word or
 * bigram that refers to something the spec lacks ends the process through LOG(FATAL).
 */
#include "testing/input_method_models/small_engine_data_writer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/log/log.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/hmm/storage.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"
#include "testing/input_method_dictionaries/word_dictionary_images.h"
#include "testing/input_method_models/bigram_model_writer.h"

namespace tolva_testing {
namespace {

namespace proto = ::i18n_input::engine::hmm::proto;
namespace token_utils = ::i18n_input::engine::hmm::token_utils;

constexpr char kSmallEngineTokensFile[] = "tokens.bin";
constexpr char kSmallEngineDictionaryFile[] = "dictionary.bin";
constexpr char kSmallEngineLanguageModelFile[] = "language_model.bin";

// The layout hangs on the exact decoder name: a name other than "BFSTokenDecoder", or none, gives
// the trie image. Both layouts carry the same ids, so the word dictionary does not depend on the
// choice.
std::string EngineTokenImage(const EngineDataSpec& spec) {
  if (spec.decoder_setting.token_decoder_setting().token_decoder_name() == "BFSTokenDecoder") {
    ForwardTokenSpec forward;
    forward.meta.set_category(spec.token_category);
    forward.meta.set_language(spec.token_language);
    for (uint32_t i = 0; i < spec.tokens.size(); ++i) {
      // Keys and tokens grow in step, so the range matches the place of the token pushed next: the
      // token at index 1 gets (1, 2).
      forward.keys.emplace_back(spec.tokens[i], PositionRange(i, i + 1));
      forward.tokens.push_back({EngineTokenId(spec, i), spec.tokens[i]});
    }
    return ForwardTokenDictionaryImage(forward);
  }
  // The trie dictionary looks its keys up reversed.
  std::vector<std::pair<std::string, uint64_t>> keys;
  for (size_t i = 0; i < spec.tokens.size(); ++i) {
    // The reversal goes byte by byte, so "ga" is stored as "ag" and a multi-byte character has its
    // bytes turned round too.
    keys.emplace_back(std::string(spec.tokens[i].rbegin(), spec.tokens[i].rend()),
                      EngineTokenId(spec, i));
  }
  return TrieTokenDictionaryImage(spec.token_category, spec.token_language, keys);
}

// Keys are the tokens' codes in reading order, as decoders push them.
std::string EngineDictionaryImage(const EngineDataSpec& spec) {
  absl::flat_hash_map<std::string, uint64_t> ids;
  // A token listed twice keeps the id of its first place, as emplace does not overwrite.
  for (size_t i = 0; i < spec.tokens.size(); ++i) ids.emplace(spec.tokens[i], EngineTokenId(spec, i));
  std::vector<StaticWord> words;
  for (const EngineWord& word : spec.words) {
    StaticWord entry;
    for (const std::string& token : word.tokens) {
      auto it = ids.find(token);
      if (it == ids.end()) LOG(FATAL) << "Word " << word.word << " has an unknown token " << token;
      // Codes are appended in the order of word.tokens: with tokens g, a, ga, n, the word typed as
      // ga, n gets the code of index 2 and then that of index 3.
      i18n_input::engine::hmm::token_dictionary_parts::AppendTokenCode(it->second, &entry.key);
    }
    entry.value = word.word;
    entry.value_cost = word.cost;
    words.push_back(std::move(entry));
  }
  return StaticWordDictionaryImage(words);
}

std::string EngineLanguageModelImage(const EngineDataSpec& spec) {
  BigramModelSpec model;
  // A word's position in this list is its id, so the three ids set below and the start of the ids
  // map must agree with it.
  model.words = {"<s>", "</s>", "<unk>"};
  model.sentence_start_id = 0;
  model.sentence_end_id = 1;
  model.unk_id = 2;
  std::map<std::string, uint32_t> ids = {{"<s>", 0}, {"</s>", 1}, {"<unk>", 2}};
  for (const EngineWord& word : spec.words) {
    // The size before the push is the index the word will get, so dictionary words are numbered
    // from 3. A word listed again under other tokens keeps its first id and is not added twice.
    if (ids.emplace(word.word, model.words.size()).second) model.words.push_back(word.word);
  }
  // The sentence start and the unknown word get 255, the largest code a byte holds; the sentence
  // end shares the common code of the dictionary words.
  model.SetUnigram(0, 255);
  model.SetUnigram(2, 255);
  model.SetUnigram(1, spec.unigram_code);
  for (size_t id = 3; id < model.words.size(); ++id) model.SetUnigram(id, spec.unigram_code);
  // Runs after the defaults so that these codes replace them. The ids map also holds the three
  // markers, so their codes can be set here as well.
  for (const auto& [word, code] : spec.unigram_codes) {
    auto it = ids.find(word);
    if (it == ids.end()) LOG(FATAL) << "Unigram of a word not in the dictionary: " << word;
    model.SetUnigram(it->second, code);
  }
  for (const EngineBigram& bigram : spec.bigrams) {
    auto previous = ids.find(bigram.previous);
    auto word = ids.find(bigram.word);
    if (previous == ids.end() || word == ids.end()) {
      LOG(FATAL) << "Bigram of a word not in the dictionary: " << bigram.previous << " "
                 << bigram.word;
    }
    // The second word's id is passed in 16 bits, which fits a list of up to 65536 words, markers
    // included.
    model.AddBigram(previous->second, static_cast<uint16_t>(word->second), bigram.code);
  }
  return MakeBigramModel(model);
}

void AddSmallEngineEntry(proto::DataScheme* scheme, const std::string& id, proto::DataType type,
                      const std::string& file) {
  proto::DataInfo* info = scheme->add_data_info();
  info->set_data_id(id);
  info->set_data_type(type);
  info->set_location_type(proto::RELATIVE_PATH_LOCATION);
  info->set_location(file);
}

}  // namespace

proto::DecoderSetting SmallEngineDecoderSetting() {
  proto::DecoderSetting setting;
  setting.set_max_input_length(64);
  setting.set_input_lattice_max_in_edge_num(8);
  setting.set_token_lattice_max_in_edge_num(32);
  setting.set_state_lattice_max_in_edge_num(32);
  setting.set_viterbi_beam_size(5);
  setting.set_max_viterbi_states_per_vertex(8);
  // EngineTokenImage reads this name too, so a caller who changes it also changes the kind of
  // token dictionary written.
  setting.mutable_token_decoder_setting()->set_token_decoder_name("BFSTokenDecoder");
  setting.mutable_token_decoder_setting()->set_add_unknown_tokens(true);
  setting.add_sub_state_decoder_setting()->set_state_decoder_type(
      proto::SubStateDecoderSetting::T13N_DICTIONARY_STATE_DECODER);
  setting.add_sub_state_decoder_setting()->set_state_decoder_type(
      proto::SubStateDecoderSetting::UNKNOWN_STATE_DECODER);
  return setting;
}

uint64_t EngineTokenId(const EngineDataSpec& spec, size_t index) {
  // Adding 1 keeps 0 out of the index part; the category is then combined in, so the same index
  // gives another id under another category.
  return token_utils::WithCategory(index + 1, spec.token_category);
}

std::map<std::string, std::string> MakeEngineDataFiles(const EngineDataSpec& spec) {
  std::map<std::string, std::string> files;
  proto::DataScheme data_scheme;
  data_scheme.set_format_version(2);
  proto::SettingScheme setting_scheme;
  if (!spec.engine_id.empty()) setting_scheme.set_engine_id(spec.engine_id);

  files[kSmallEngineTokensFile] = EngineTokenImage(spec);
  AddSmallEngineEntry(&data_scheme, kEngineTokensId, proto::TOKEN_DICTIONARY_DATA, kSmallEngineTokensFile);
  setting_scheme.mutable_token_dictionary_data_setting()->add_data_id(kEngineTokensId);

  files[kSmallEngineDictionaryFile] = EngineDictionaryImage(spec);
  AddSmallEngineEntry(&data_scheme, kEngineDictionaryId, proto::STATIC_DICTIONARY_DATA,
                   kSmallEngineDictionaryFile);
  // The token dictionary and language model are listed by data id alone, whereas the decoding
  // dictionary takes an item that also states its type and source.
  proto::DictionaryDataSetting::Item* item =
      setting_scheme.mutable_decoding_dictionary_data_setting()->add_item();
  item->set_dictionary_type(proto::DictionaryDataSetting::SYSTEM_DICTIONARY);
  item->set_data_id(kEngineDictionaryId);
  item->set_data_source_type(proto::SYSTEM_DICTIONARY);

  if (spec.language_model) {
    files[kSmallEngineLanguageModelFile] = EngineLanguageModelImage(spec);
    AddSmallEngineEntry(&data_scheme, kEngineLanguageModelId,
                     proto::SIMPLE_BINARY_SEARCH_BIGRAM_MODEL_DATA, kSmallEngineLanguageModelFile);
    setting_scheme.mutable_language_model_data_setting()->add_data_id(kEngineLanguageModelId);
  }

  *setting_scheme.mutable_decoder_setting() = spec.decoder_setting;
  // The schemes are serialized last, once every data file has added its entries.
  files[kEngineDataSchemeFile] = data_scheme.SerializeAsString();
  files[kEngineSettingSchemeFile] = setting_scheme.SerializeAsString();
  return files;
}

void WriteEngineData(const EngineDataSpec& spec, const std::string& directory) {
  std::filesystem::create_directories(directory);
  for (const auto& [name, bytes] : MakeEngineDataFiles(spec)) {
    std::ofstream out(std::filesystem::path(directory) / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close because buffered bytes may fail only when flushed; the stream keeps its
    // error state, so this one test also covers a failed open or write.
    if (!out) LOG(FATAL) << "Cannot write " << directory << "/" << name;
  }
}

}  // namespace tolva_testing
