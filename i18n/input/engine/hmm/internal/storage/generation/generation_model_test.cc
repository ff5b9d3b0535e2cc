/*
 * Runs GenerationModel's look-ups over small dictionaries built in memory and checks how entries
 * from several dictionaries are merged, scored and named. Dictionary bytes go into a DataManager
 * and the list that names them into a SettingManager, both shared with the model under test.
 * RefreshData then makes the model take them up, so the tests enroll, list and refresh before they
 * look anything up. The position of a dictionary in the list matters throughout: it becomes the
 * index inside entry ids and settles ties.
 */
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/strings/str_format.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"
#include "testing/input_method_dictionaries/word_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace generation_model_test {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::StaticWord;
using EntryData = GenerationModelInterface::EntryData;
using Item = proto::DictionaryDataSetting::Item;

// Settings are enrolled under this engine and user pair, and the model is built with the same
// pair; with different ones it would not find them.
const std::string kEngine = "hi-en";
const std::string kUser = "someone";
constexpr int kSystem = proto::DictionaryDataSetting::SYSTEM_DICTIONARY;
constexpr int kUserType = proto::DictionaryDataSetting::USER_DICTIONARY;
constexpr int kOptional = proto::DictionaryDataSetting::OPTIONAL_DICTIONARY;

// Minus the default quantizer's value of a cost byte.
float Score(uint8_t cost) { return -Quantizer().Decode(cost); }

// The two numbers are independent. `type` selects the merge rule, while `source` only shows up in
// an entry's source_mask, so an optional dictionary can carry a contact or a personal source.
Item DictItem(int type, const std::string& id, int source) {
  Item item;
  item.set_dictionary_type(static_cast<proto::DictionaryDataSetting::DictionaryType>(type));
  item.set_data_id(id);
  item.set_data_source_type(static_cast<proto::DataSourceType>(source));
  return item;
}

// Holds the stores and the model for one test; gtest builds a new fixture per test, so nothing
// enrolled carries over. The helpers return void because ASSERT_* needs that, and a failed
// ASSERT_* leaves only the helper, not the calling test.
class GenerationModelTest : public testing::Test {
 protected:
  // A StaticWord lists key, word, key cost, value cost, payload id, property bits and payload sub
  // id. {"ab", "word", 10, 20, 7, 0x05, 3} thus gives key score Score(10) and system score
  // Score(20). With full_words false the same word forms an entry of its own beside the full one.
  void EnrollStatic(const std::string& id, const std::vector<StaticWord>& words,
                    bool full_words = true) {
    Enroll(id, proto::STATIC_DICTIONARY_DATA,
           tolva_testing::StaticWordDictionaryImage(words, full_words));
  }
  // (key, value, count) pairs.
  void EnrollUser(const std::string& id,
                  const std::vector<std::tuple<std::string, std::string, int>>& pairs) {
    // Fills a live dictionary and enrolls its persisted bytes, so the model loads it from data
    // like the static ones. The counts matter: a word's share of its dictionary's total decides
    // its score.
    DoubleTrieUserDictionary dict;
    proto::LoadOption option;
    option.set_default_token_category(-1);
    ASSERT_TRUE(dict.Initialize(option));
    for (const auto& [key, value, count] : pairs) {
      ASSERT_TRUE(dict.InsertOrUpdate(key, value, count, false, true, false, 0));
    }
    Enroll(id, proto::USER_DICTIONARY_DATA, tolva_testing::PersistedBytes(dict));
  }
  void Enroll(const std::string& id, int type, const std::string& bytes) {
    ASSERT_TRUE(data_.EnrollData(id, DataInfo(type, ChunkOf(bytes))));
  }
  // List order becomes dictionary index order, except that ids without enrolled data take no
  // index. Calling this or enrolling the setting again replaces the earlier list at the next
  // refresh.
  void SetDictionaries(const std::vector<Item>& items) {
    proto::DictionaryDataSetting setting;
    for (const Item& item : items) *setting.add_item() = item;
    ASSERT_TRUE(settings_.EnrollSetting(kEngine, kUser, proto::DECODING_DICTIONARY_DATA_SETTING,
                                        setting.SerializeAsString()));
  }
  void SetTuning(const proto::GenerationModelSetting& setting) {
    ASSERT_TRUE(settings_.EnrollSetting(kEngine, kUser, proto::GENERATION_MODEL_SETTING,
                                        setting.SerializeAsString()));
  }

  // Every entry after pushing the segments; empty when a push fails.
  template <typename Iterator>
  static std::vector<EntryData> Collect(Iterator* it, std::vector<std::string>* words = nullptr) {
    // Reads the iterator to its end, so it can be called once per push. `words` runs parallel to
    // the result: words[i] belongs to entries[i]. GetWord is expected to succeed, so entries that
    // name no dictionary need a loop of their own.
    std::vector<EntryData> entries;
    for (; !it->Done(); it->Next()) {
      EntryData entry;
      EXPECT_TRUE(it->GetEntryData(&entry));
      entries.push_back(entry);
      if (words != nullptr) {
        std::string word;
        EXPECT_TRUE(it->GetWord(&word));
        words->push_back(word);
      }
    }
    return entries;
  }
  std::vector<EntryData> TokenEntries(const std::string& key,
                                      DictionaryInterface::LookupType lookup =
                                          DictionaryInterface::kExactMatch,
                                      std::vector<std::string>* words = nullptr) {
    // The model hands out a raw pointer that the caller owns; the holder releases it on both
    // return paths.
    scoped_destroyable_ptr<GenerationModelInterface::TokenIterator> it(
        model_.GetTokenIterator(lookup));
    // A refused push and a push that matches nothing both give an empty result. Tests that need to
    // tell them apart drive the iterator themselves.
    if (!it->PushTokenString(-1, key)) return {};
    return Collect(it.get(), words);
  }
  std::vector<EntryData> WordEntries(const std::string& word, DictionaryInterface::LookupType lookup,
                                     std::vector<std::string>* words = nullptr) {
    scoped_destroyable_ptr<GenerationModelInterface::WordIterator> it(
        model_.GetWordIterator(lookup));
    if (!it->PushWord(word)) return {};
    return Collect(it.get(), words);
  }

  // Both stores are declared before the model, which keeps their addresses: members are built in
  // this order and destroyed in reverse, so the stores outlive it.
  DataManager data_;
  SettingManager settings_;
  GenerationModel model_{&data_, &settings_, kEngine, kUser,
                         proto::DECODING_DICTIONARY_DATA_SETTING};
};

// The dictionary is enrolled but no setting lists it, so enrolling alone must not make its words
// visible.
TEST_F(GenerationModelTest, WithoutADictionarySettingNothingIsFound) {
  EnrollStatic("sys", {{"ab", "word", 1, 1}});
  model_.RefreshData();
  EXPECT_EQ(model_.GetDictionaryNumber(), 0);
  EXPECT_THAT(TokenEntries("ab"), IsEmpty());
  EXPECT_THAT(WordEntries("word", DictionaryInterface::kExactMatch), IsEmpty());
  EXPECT_THAT(WordEntries("w", DictionaryInterface::kPrefixMatch), IsEmpty());
  std::string word;
  // Entry id 0 would mean local id 0 of dictionary 0, and with no dictionaries loaded that must
  // fail.
  EXPECT_FALSE(model_.GetWord(0, &word));
  EXPECT_FALSE(model_.GetDictionaryDataId(0, &word));
}

TEST_F(GenerationModelTest, UnknownDataIdsAreSkippedAndBadSettingsLogged) {
  EnrollStatic("sys", {{"ab", "word", 1, 1}});
  EnrollUser("user", {{"ab", "word", 2}});
  // The unknown id sits in the middle of the list, so "user" moving up to index 1 shows that it
  // takes no slot.
  SetDictionaries({DictItem(kSystem, "sys", proto::SYSTEM_DICTIONARY),
                   DictItem(kSystem, "nope", proto::SYSTEM_DICTIONARY),
                   DictItem(kUserType, "user", proto::USER_DICTIONARY)});
  model_.RefreshData();
  ASSERT_EQ(model_.GetDictionaryNumber(), 2);
  EXPECT_EQ(model_.GetDictionaryIndex("sys"), 0);
  EXPECT_EQ(model_.GetDictionaryIndex("user"), 1);
  EXPECT_EQ(model_.GetDictionaryIndex("nope"), -1);
  std::string id;
  EXPECT_TRUE(model_.GetDictionaryDataId(1, &id));
  EXPECT_EQ(id, "user");
  EXPECT_FALSE(model_.GetDictionaryDataId(2, &id));
  EXPECT_FALSE(model_.GetDictionaryDataId(-1, &id));
  // One interpolator serves the system dictionary and one the user dictionary: dictionary 0 uses
  // interpolator 0 and dictionary 1 uses interpolator 1.
  EXPECT_EQ(model_.interpolator_count(), 2u);
  EXPECT_EQ(model_.interpolator_index(0), 0);
  EXPECT_EQ(model_.interpolator_index(1), 1);

  // Capturing starts after the first refresh, so the messages checked below come from the broken
  // settings alone.
  LogCapture log;
  ASSERT_TRUE(settings_.EnrollSetting(kEngine, kUser, proto::DECODING_DICTIONARY_DATA_SETTING,
                                      "\xff\xff\xff"));
  ASSERT_TRUE(settings_.EnrollSetting(kEngine, kUser, proto::GENERATION_MODEL_SETTING,
                                      "\xff\xff\xff"));
  model_.RefreshData();
  // A list that cannot be parsed empties the model instead of keeping the dictionaries loaded
  // before.
  EXPECT_EQ(model_.GetDictionaryNumber(), 0);
  EXPECT_THAT(TokenEntries("ab"), IsEmpty());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ::testing::UnorderedElementsAre("Unable to parse dictionary setting string.",
                                              "Unable to parse generation model setting string."));
}

// The values differ between the two items for "user" (5 and 0.5 against 9 and 0.1), so each check
// below tells which item was used.
TEST_F(GenerationModelTest, TuningKeepsTheFirstItemOfADataId) {
  EnrollUser("user", {{"ab", "word", 2}});
  SetDictionaries({DictItem(kUserType, "user", proto::USER_DICTIONARY)});
  proto::GenerationModelSetting tuning;
  auto* first = tuning.add_dictionary_setting();
  first->set_data_id("user");
  first->set_base_count(5);
  first->set_expected_prob_to_beat(0.5f);
  auto* second = tuning.add_dictionary_setting();
  second->set_data_id("user");
  second->set_base_count(9);
  second->set_expected_prob_to_beat(0.1f);
  // This item has a count but no data id. It is logged and skipped, and the fields set afterwards
  // are still applied.
  tuning.add_dictionary_setting()->set_base_count(7);
  tuning.set_interpolated_dictionary_payload(77);
  SetTuning(tuning);

  LogCapture log;
  model_.RefreshData();
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Duplicated dictionary setting for data id: user",
                          "Missing data id in dictionary setting."));
  const auto* user = dynamic_cast<const UserDictionary*>(model_.dictionary(0));
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->base_count(), 5);
  // Interpolator 1 belongs to the user dictionary and takes the tuned value; interpolator 0 keeps
  // its own, since no item here concerns it.
  EXPECT_FLOAT_EQ(model_.interpolator(1)->expected_prob_to_beat(), 0.5f);
  EXPECT_FLOAT_EQ(model_.interpolator(0)->expected_prob_to_beat(), 0.0002f);
  ASSERT_NE(model_.GetDictionarySetting(0), nullptr);
  EXPECT_EQ(model_.GetDictionarySetting(0)->base_count(), 5);
  EXPECT_EQ(model_.user_word_id(), 77u);

  // User entries carry the user word id.
  const std::vector<EntryData> entries = TokenEntries("ab");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].payload_id, 77u);
}

// A user dictionary's share is the log of its count over the total of all user dictionaries. "u30"
// holds 20 + 10 = 30 and "u10" holds 10, so of 40 they get log(0.75) and log(0.25). The total is
// also the quota of all three interpolators.
TEST_F(GenerationModelTest, UserDictionaryCountsSetSharesAndQuotas) {
  EnrollStatic("sys", {{"ab", "word", 1, 1}});
  EnrollUser("u30", {{"ab", "x", 20}, {"cd", "y", 10}});
  EnrollUser("u10", {{"ab", "z", 10}});
  SetDictionaries({DictItem(kUserType, "u30", proto::USER_DICTIONARY),
                   DictItem(kSystem, "sys", proto::SYSTEM_DICTIONARY),
                   DictItem(kUserType, "u10", proto::USER_DICTIONARY)});
  model_.RefreshData();
  ASSERT_EQ(model_.interpolator_count(), 3u);
  // The system dictionary sits between the user ones, so interpolator numbers differ from
  // dictionary numbers: dictionary 1 uses interpolator 0, dictionary 0 uses 1 and dictionary 2
  // uses 2.
  EXPECT_EQ(model_.interpolator_index(0), 1);
  EXPECT_EQ(model_.interpolator_index(1), 0);
  EXPECT_EQ(model_.interpolator_index(2), 2);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(model_.interpolator(i)->quota(), 40u) << i;
  EXPECT_FLOAT_EQ(model_.interpolator(1)->user_share(), std::log(0.75f));
  EXPECT_FLOAT_EQ(model_.interpolator(2)->user_share(), std::log(0.25f));
  EXPECT_FLOAT_EQ(model_.interpolator(0)->user_share(), 0.0f);

  // The entry of a user word is interpolated with its dictionary's share.
  std::vector<std::string> words;
  scoped_destroyable_ptr<GenerationModelInterface::TokenIterator> it(
      model_.GetTokenIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(it->PushTokenString(-1, "ab"));
  for (const EntryData& e : Collect(it.get(), &words)) {
    EntryData expected = e;
    // An entry without a user word has a negative user_dictionary_index and falls to interpolator
    // 0. For the others the index names the dictionary, which still has to be mapped to its
    // interpolator.
    const size_t which = e.user_dictionary_index < 0
                             ? 0
                             : model_.interpolator_index(e.user_dictionary_index);
    model_.interpolator(which)->InterpolateWordScore(&expected);
    EXPECT_FLOAT_EQ(e.word_score, expected.word_score);
  }
  EXPECT_THAT(words, ::testing::UnorderedElementsAre("x", "word", "z"));
}

// The same key and word stand in both dictionaries, so one entry has to carry the system scores
// and payload as well as the user scores. "other" and the "zz" key are there for the prefix and
// user-only look-ups further down.
TEST_F(GenerationModelTest, OneWordOfASystemAndAUserDictionaryIsOneEntry) {
  EnrollStatic("sys", {{"ab", "word", 10, 20, 7, 0x05, 3}, {"ac", "other", 2, 4, 1}});
  EnrollUser("user", {{"ab", "word", 3}, {"zz", "word", 1}});
  SetDictionaries({DictItem(kSystem, "sys", proto::SYSTEM_DICTIONARY),
                   DictItem(kUserType, "user", proto::USER_DICTIONARY)});
  model_.RefreshData();

  std::vector<std::string> words;
  const std::vector<EntryData> entries =
      TokenEntries("ab", DictionaryInterface::kExactMatch, &words);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_THAT(words, ElementsAre("word"));
  const EntryData& e = entries[0];
  EXPECT_FALSE(e.single_source);
  EXPECT_EQ(model_.GetPrimarySourceIndex(e.entry_id), 0);
  EXPECT_FLOAT_EQ(e.key_score, Score(10));
  EXPECT_FLOAT_EQ(e.system_score, Score(20));
  EXPECT_NE(e.user_key_score, EntryData::kInvalidScore);
  // The user score is held relative to the entry's key score, and that key score comes from the
  // system dictionary.
  EXPECT_FLOAT_EQ(e.user_score, e.user_key_score - e.key_score);
  EXPECT_EQ(e.user_dictionary_index, 1);
  EXPECT_EQ(e.payload_id, 7u);
  EXPECT_EQ(e.payload_sub_id, 3u);
  EXPECT_EQ(e.property_bits, 0x05u);
  // The mask names only the system dictionary, which comes first in the list, although the user
  // dictionary also gave the word.
  EXPECT_EQ(e.source_mask, ConvertDataSourceTypeToMask(proto::SYSTEM_DICTIONARY));
  EXPECT_TRUE(e.key_exact_match);
  EXPECT_NE(e.word_score, EntryData::kInvalidScore);

  // A prefix look-up is not an exact key match and finds both keys.
  words.clear();
  const std::vector<EntryData> prefixed =
      TokenEntries("a", DictionaryInterface::kPrefixMatch, &words);
  EXPECT_THAT(words, ::testing::UnorderedElementsAre("word", "other"));
  for (const EntryData& p : prefixed) EXPECT_FALSE(p.key_exact_match);

  // A user word in value mode keeps its value score; a word from the user
  // dictionary alone is single-source.
  const std::vector<EntryData> by_word = WordEntries("wo", DictionaryInterface::kPrefixMatch);
  // The user dictionary holds "word" under both "ab" and "zz" and the system one under "ab", yet a
  // look-up by word folds all of them into one entry.
  ASSERT_EQ(by_word.size(), 1u);
  EXPECT_FALSE(by_word[0].single_source);
  EXPECT_NE(by_word[0].user_score, EntryData::kInvalidScore);
  const std::vector<EntryData> user_only = TokenEntries("zz");
  ASSERT_EQ(user_only.size(), 1u);
  EXPECT_TRUE(user_only[0].single_source);
  EXPECT_EQ(user_only[0].source_mask, ConvertDataSourceTypeToMask(proto::USER_DICTIONARY));
  EXPECT_EQ(user_only[0].system_score, EntryData::kInvalidScore);
}

// "first" and "second" have equal key and value costs, so only list order separates them. "pieces"
// has the lowest costs, but its words are not full words, so it cannot replace either and gets its
// own entry.
TEST_F(GenerationModelTest, FullWordsAndEqualSystemScoresDecideTheRepresentative) {
  EnrollStatic("first", {{"ab", "word", 5, 9, 1}});
  EnrollStatic("second", {{"ab", "word", 5, 9, 2}});
  EnrollStatic("pieces", {{"ab", "word", 1, 1, 3}}, /*full_words=*/false);
  SetDictionaries({DictItem(kSystem, "first", proto::SYSTEM_DICTIONARY),
                   DictItem(kSystem, "second", proto::SYSTEM_DICTIONARY),
                   DictItem(kSystem, "pieces", proto::SYSTEM_DICTIONARY)});
  model_.RefreshData();
  const std::vector<EntryData> entries = TokenEntries("ab");
  ASSERT_EQ(entries.size(), 2u);
  // Ties between system dictionaries go to the later one.
  EXPECT_TRUE(entries[0].full_word);
  // The entry was created by dictionary 0 and then taken over by dictionary 1, whose payload id is
  // 2. It stays first in the list, as merging does not move an entry.
  EXPECT_EQ(model_.GetPrimarySourceIndex(entries[0].entry_id), 1);
  EXPECT_EQ(entries[0].payload_id, 2u);
  EXPECT_FALSE(entries[0].single_source);
  EXPECT_FALSE(entries[1].full_word);
  EXPECT_EQ(model_.GetPrimarySourceIndex(entries[1].entry_id), 2);
  EXPECT_TRUE(entries[1].single_source);
}

TEST_F(GenerationModelTest, OptionalDictionaryKeepsItsBestScore) {
  EnrollStatic("sys", {{"ab", "word", 4, 4}});
  EnrollUser("opt", {{"ab", "word", 1}, {"ab", "word2", 3}});
  EnrollUser("opt2", {{"ab", "word", 1}});
  SetDictionaries({DictItem(kSystem, "sys", proto::SYSTEM_DICTIONARY),
                   DictItem(kOptional, "opt", proto::CONTACT_DICTIONARY),
                   DictItem(kOptional, "opt2", proto::PERSONAL_DICTIONARY)});
  model_.RefreshData();
  std::vector<std::string> words;
  const std::vector<EntryData> entries =
      TokenEntries("ab", DictionaryInterface::kExactMatch, &words);
  ASSERT_THAT(words, ::testing::UnorderedElementsAre("word", "word2"));
  // Entries are picked by word, so the checks do not depend on the order in which the dictionary
  // returns them.
  const EntryData& word = entries[words[0] == "word" ? 0 : 1];
  const EntryData& word2 = entries[words[0] == "word" ? 1 : 0];
  // "word": 1 of 4 in "opt", 1 of 1 in "opt2": the better key score wins.
  EXPECT_FLOAT_EQ(word.optional_key_score, 0.0f);
  // The optional score is relative to the system key score, just as the user score is: the best
  // key score is log(1) = 0, less the key score for cost 4.
  EXPECT_FLOAT_EQ(word.optional_score, 0.0f - word.key_score);
  EXPECT_EQ(word.user_dictionary_index, -1);
  EXPECT_EQ(model_.GetPrimarySourceIndex(word.entry_id), 0);
  // "word2" has no system score: its entry is the optional dictionary's.
  EXPECT_EQ(word2.system_score, EntryData::kInvalidScore);
  // Index 1 is "opt", the only dictionary holding "word2", which is also why the mask below is the
  // contact one.
  EXPECT_EQ(model_.GetPrimarySourceIndex(word2.entry_id), 1);
  EXPECT_EQ(word2.source_mask, ConvertDataSourceTypeToMask(proto::CONTACT_DICTIONARY));
}

// A dictionary listed without a known type is held, but its words add only
// their property bits: an entry it alone gave names no dictionary.
TEST_F(GenerationModelTest, ADictionaryOfNoKnownTypeAddsOnlyPropertyBits) {
  EnrollStatic("sys", {{"ab", "word", 4, 4, 1, 0x01}});
  // Listed ahead of "sys", so its "word" creates an entry before the system word arrives. That
  // entry has no id and hence no value to compare, so the system word starts a second one. This is
  // why bits are summed over all entries below: 0x04, 0x01 and 0x02 give 0x07.
  EnrollStatic("untyped", {{"ab", "word", 9, 9, 2, 0x04}, {"ab", "alone", 9, 9, 3, 0x02}});
  SetDictionaries({DictItem(proto::DictionaryDataSetting::UNKNOWN_DICTIONARY, "untyped",
                            proto::SYSTEM_DICTIONARY),
                   DictItem(kSystem, "sys", proto::SYSTEM_DICTIONARY)});
  model_.RefreshData();
  ASSERT_EQ(model_.GetDictionaryNumber(), 2);

  // Depth-first, by key and by word prefix: only the system word is named.
  for (const bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "key" : "word prefix");
    scoped_destroyable_ptr<GenerationModelInterface::TokenIterator> keys(
        model_.GetTokenIterator(DictionaryInterface::kExactMatch));
    scoped_destroyable_ptr<GenerationModelInterface::WordIterator> words(
        model_.GetWordIterator(DictionaryInterface::kPrefixMatch));
    std::vector<std::pair<EntryData, std::string>> found;
    // In word mode no single prefix reaches both words, so "wo" and "al" are pushed in turn. In
    // key mode the one key "ab" yields both words at once, and the loop ends after its first
    // round.
    for (const char* push : {"wo", "al"}) {
      if (by_key && std::string(push) == "al") break;
      ASSERT_TRUE(by_key ? keys->PushTokenString(-1, "ab") : words->PushWord(push));
      auto read = [&](auto* it) {
        for (; !it->Done(); it->Next()) {
          EntryData e;
          ASSERT_TRUE(it->GetEntryData(&e));
          std::string word;
          // An entry that names no dictionary must also refuse to give a word, which is why
          // Collect cannot be used here.
          EXPECT_EQ(it->GetWord(&word), e.entry_id != EntryData::kInvalidEntryId);
          found.emplace_back(e, word);
        }
        // Goes back to the empty query; otherwise "al" would be pushed as a continuation of "wo".
        it->Pop();
      };
      if (by_key) read(keys.get()); else read(words.get());
    }
    int named = 0;
    uint32_t bits = 0;
    for (const auto& [e, word] : found) {
      bits |= e.property_bits;
      if (e.entry_id == EntryData::kInvalidEntryId) {
        EXPECT_EQ(e.system_score, EntryData::kInvalidScore);
        EXPECT_EQ(e.payload_id, 0u);
        continue;
      }
      ++named;
      EXPECT_EQ(model_.GetPrimarySourceIndex(e.entry_id), 1);
      EXPECT_EQ(e.payload_id, 1u);
      EXPECT_EQ(word, "word");
    }
    EXPECT_EQ(named, 1);
    EXPECT_EQ(bits, 0x07u);
  }

  // Exact word look-ups merge into one record per kind of dictionary.
  struct Case {
    const char* word;
    bool named;
    uint32_t payload_id;
    uint32_t property_bits;
  };
  // Exact look-ups merge by full-word kind without comparing ids, so here the untyped "word" does
  // join the system one: 0x04 | 0x01 = 0x05 with payload 1. "alone" has just the untyped source,
  // so its record exists with bits 0x02 but no id and no payload.
  for (const Case& c : {Case{"word", true, 1, 0x05}, Case{"alone", false, 0, 0x02}}) {
    SCOPED_TRACE(c.word);
    std::vector<std::string> words;
    const std::vector<EntryData> entries =
        WordEntries(c.word, DictionaryInterface::kExactMatch, &words);
    ASSERT_EQ(entries.size(), 1u);
    // The word is known even for the unnamed record, because the exact iterator reads it from the
    // dictionary and not through the entry id.
    EXPECT_EQ(words[0], c.word);
    EXPECT_EQ(entries[0].entry_id != EntryData::kInvalidEntryId, c.named);
    if (c.named) EXPECT_EQ(model_.GetPrimarySourceIndex(entries[0].entry_id), 1);
    EXPECT_EQ(entries[0].payload_id, c.payload_id);
    EXPECT_EQ(entries[0].property_bits, c.property_bits);
  }
}

TEST_F(GenerationModelTest, PopLeavesTheIteratorDoneUntilTheNextPush) {
  // The second key extends the first, so "ab" followed by "cd" reaches it in two segments, giving
  // a depth to pop back from.
  EnrollStatic("sys", {{"ab", "word", 1, 1}, {"abcd", "longer", 1, 1}});
  SetDictionaries({DictItem(kSystem, "sys", proto::SYSTEM_DICTIONARY)});
  model_.RefreshData();
  scoped_destroyable_ptr<GenerationModelInterface::TokenIterator> it(
      model_.GetTokenIterator(DictionaryInterface::kExactMatch));
  EXPECT_FALSE(it->Pop());
  ASSERT_TRUE(it->PushTokenString(-1, "ab"));
  ASSERT_FALSE(it->Done());
  // The vector starts with a 1 to show that token ids are appended, not written over what is
  // there.
  std::vector<uint64_t> ids = {1};
  EXPECT_TRUE(it->GetTokenIds(&ids));
  EXPECT_THAT(ids, ElementsAre(1, 'a', 'b'));
  // A refused segment must not change the query: the "cd" pushed next still continues "ab" and
  // finds "longer".
  EXPECT_FALSE(it->PushTokenString(-1, "x"));
  ASSERT_TRUE(it->PushTokenString(-1, "cd"));
  std::string word;
  ASSERT_TRUE(it->GetWord(&word));
  EXPECT_EQ(word, "longer");
  EXPECT_TRUE(it->GetWord(nullptr));
  EXPECT_TRUE(it->Pop());
  // The query is back at "ab", which has a match, but Pop does not bring its entries back. Reading
  // fails until another push, even with a null argument.
  EXPECT_TRUE(it->Done());
  EXPECT_FALSE(it->GetEntryData(nullptr));
  EXPECT_FALSE(it->GetWord(&word));
  EXPECT_FALSE(it->GetTokenIds(&ids));
  // The position survives the pop although the entries do not, so the same segment can be pushed
  // again from "ab".
  ASSERT_TRUE(it->PushTokenString(-1, "cd"));
  EXPECT_FALSE(it->Done());
  // Two segments are on the query, so two pops succeed and the third finds it empty.
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->Pop());
  EXPECT_FALSE(it->Pop());
  it->Reset();
  ASSERT_TRUE(it->PushTokenString(-1, "ab"));
  EXPECT_EQ(Collect(it.get()).size(), 1u);
}

// "pieces" is listed first, so its record is filled first, yet the full-word record must still be
// returned ahead of it.
TEST_F(GenerationModelTest, ExactWordLookUpGivesTheFullWordRecordFirst) {
  EnrollStatic("pieces", {{"xy", "word", 3, 6, 4}}, /*full_words=*/false);
  EnrollStatic("sys", {{"ab", "word", 10, 20, 7}});
  // Has the better key cost (1 against 10) but the worse value cost (30 against 20). It must lose
  // to "sys", since a look-up by word ignores key scores.
  EnrollStatic("worse", {{"ac", "word", 1, 30, 8}});
  EnrollUser("user", {{"ab", "word", 2}});
  SetDictionaries({DictItem(kSystem, "pieces", proto::SYSTEM_DICTIONARY),
                   DictItem(kSystem, "sys", proto::SYSTEM_DICTIONARY),
                   DictItem(kSystem, "worse", proto::SYSTEM_DICTIONARY),
                   DictItem(kUserType, "user", proto::USER_DICTIONARY)});
  model_.RefreshData();
  std::vector<std::string> words;
  const std::vector<EntryData> entries =
      WordEntries("word", DictionaryInterface::kExactMatch, &words);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_THAT(words, ElementsAre("word", "word"));
  const EntryData& full = entries[0];
  EXPECT_TRUE(full.full_word);
  EXPECT_FLOAT_EQ(full.key_score, 0.0f);
  EXPECT_TRUE(full.key_exact_match);
  // The better of the two system values.
  EXPECT_FLOAT_EQ(full.system_score, Score(20));
  EXPECT_EQ(full.payload_id, 7u);
  EXPECT_EQ(model_.GetPrimarySourceIndex(full.entry_id), 1);
  EXPECT_NE(full.user_score, EntryData::kInvalidScore);
  // The user dictionary is fourth in the list. It adds its score and index to the full-word
  // record, while the entry id and payload remain those of "sys".
  EXPECT_EQ(full.user_dictionary_index, 3);
  EXPECT_EQ(full.source_mask, ConvertDataSourceTypeToMask(proto::SYSTEM_DICTIONARY));
  const EntryData& other = entries[1];
  EXPECT_FALSE(other.full_word);
  EXPECT_FLOAT_EQ(other.key_score, 0.0f);
  EXPECT_TRUE(other.key_exact_match);
  EXPECT_FLOAT_EQ(other.system_score, Score(6));
  // The user dictionary's words count as full words, so nothing of it reaches the record for
  // pieces.
  EXPECT_EQ(other.user_score, EntryData::kInvalidScore);

  EXPECT_THAT(WordEntries("wor", DictionaryInterface::kExactMatch), IsEmpty());
  scoped_destroyable_ptr<GenerationModelInterface::WordIterator> it(
      model_.GetWordIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(it->PushWord("word"));
  // The exact word look-up gives no token ids. Its full-word record covers several keys at once,
  // here "ab" and "ac".
  EXPECT_FALSE(it->GetTokenIds(nullptr));
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->Done());
  EXPECT_FALSE(it->GetWord(nullptr));
}

TEST_F(GenerationModelTest, ExactWordOnlyInASystemDictionary) {
  EnrollStatic("sys", {{"ab", "word", 10, 20, 7}});
  // A user dictionary is loaded but does not hold the word, so the entry must show no trace of it:
  // no user score and a single source.
  EnrollUser("user", {{"cd", "else", 2}});
  SetDictionaries({DictItem(kSystem, "sys", proto::SYSTEM_DICTIONARY),
                   DictItem(kUserType, "user", proto::USER_DICTIONARY)});
  model_.RefreshData();
  const std::vector<EntryData> entries = WordEntries("word", DictionaryInterface::kExactMatch);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FLOAT_EQ(entries[0].key_score, 0.0f);
  EXPECT_TRUE(entries[0].key_exact_match);
  EXPECT_TRUE(entries[0].single_source);
  EXPECT_EQ(entries[0].user_score, EntryData::kInvalidScore);
}

// A dictionary withdrawn and enrolled again is reloaded at the next refresh,
// even while another reader (a dictionary accessor) still holds the old one.
TEST_F(GenerationModelTest, ReplacedDictionaryIsReloadedWhileOthersHoldTheOldOne) {
  EnrollStatic("sys", {{"ab", "old", 1, 1}});
  SetDictionaries({DictItem(kSystem, "sys", proto::SYSTEM_DICTIONARY)});
  model_.RefreshData();
  // Keeps a reference to the loaded data across the withdrawal, so the old dictionary is still
  // alive when its id is enrolled again.
  refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>> accessor(
      data_.RefAndGetDataModel("sys"));
  ASSERT_TRUE(accessor);
  ASSERT_TRUE(data_.WithdrawData("sys"));
  EnrollStatic("sys", {{"ab", "new", 1, 1}});

  model_.RefreshData();
  std::vector<std::string> words;
  // Only the words matter here: finding "new" and not "old" under the same key shows that the
  // model dropped its earlier copy although the id did not change.
  TokenEntries("ab", DictionaryInterface::kExactMatch, &words);
  EXPECT_THAT(words, ElementsAre("new"));
  EXPECT_EQ(accessor->tag(), 1);
}

// Entry ids carry 8 bits of dictionary index: a 257th dictionary is left out.
TEST_F(GenerationModelTest, AtMost256DictionariesAreKept) {
  std::vector<Item> items;
  for (int i = 0; i < 258; ++i) {
    const std::string id = absl::StrFormat("d%03d", i);
    // The words all differ, so no entries merge and the look-up returns exactly one per dictionary
    // kept.
    EnrollStatic(id, {{"ab", absl::StrFormat("w%03d", i), 1, 1}});
    items.push_back(DictItem(kSystem, id, proto::SYSTEM_DICTIONARY));
  }
  SetDictionaries(items);
  LogCapture log;
  model_.RefreshData();
  EXPECT_EQ(model_.GetDictionaryNumber(), 256);
  EXPECT_EQ(model_.GetDictionaryIndex("d255"), 255);
  EXPECT_EQ(model_.GetDictionaryIndex("d256"), -1);
  const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[0], HasSubstr("d256"));
  EXPECT_THAT(errors[1], HasSubstr("d257"));

  std::vector<std::string> words;
  const std::vector<EntryData> entries =
      TokenEntries("ab", DictionaryInterface::kExactMatch, &words);
  ASSERT_EQ(entries.size(), 256u);
  // Entries come out in dictionary order, so the last one belongs to index 255, the highest an
  // entry id can hold.
  EXPECT_EQ(words.back(), "w255");
  EXPECT_EQ(model_.GetPrimarySourceIndex(entries.back().entry_id), 255);
  std::string word;
  // Resolves the id through the model itself, which checks that the largest index survives being
  // packed into an entry id and read back.
  ASSERT_TRUE(model_.GetWord(entries.back().entry_id, &word));
  EXPECT_EQ(word, "w255");
}

}  // namespace generation_model_test
}  // namespace i18n_input::engine::hmm
