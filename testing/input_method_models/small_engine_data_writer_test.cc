/*
 * Checks written data sets by loading them with the engine's own classes instead of comparing them
 * with stored bytes. Every test runs once per token decoder name, which covers both token
 * dictionary layouts. Enroll writes a set and registers its schemes with the fixture's factory,
 * and must come before LookUp, which goes from token texts through the token dictionary to the
 * words of the decoding dictionary. The tests cover a full set, a set without a language model,
 * and repeated builds of one spec.
 */
#include "testing/input_method_models/small_engine_data_writer.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/engine.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/storage.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"

namespace tolva_testing {
namespace {

namespace hmm = ::i18n_input::engine::hmm;
namespace proto = ::i18n_input::engine::hmm::proto;

using ::testing::ElementsAre;
using ::testing::Contains;
using ::testing::UnorderedElementsAre;

constexpr char kWriterEngine[] = "ko-ko";
constexpr char kWriterUser[] = "default_user_id";

// Codes stand for costs, so the decoded value is negated to give a score: code 10 becomes about
// -0.784, that is -(20 / 255) * 10.
float SmallEngineCostScore(uint8_t cost) { return -hmm::Quantizer().Decode(cost); }

// The letters "ga" can be typed as the tokens g, a or as the single token ga, with a different
// word for each, so a lookup shows that keys follow tokens and not letters. One word has a unigram
// code of its own and the others keep the default, which lets the tests tell the two apart.
EngineDataSpec SmallEngineWriterSpec(const std::string& token_decoder) {
  EngineDataSpec spec;
  spec.engine_id = kWriterEngine;
  spec.tokens = {"g", "a", "ga", "n"};
  spec.words = {{{"g", "a"}, "가", 10}, {{"ga"}, "가아", 20}, {{"ga", "n"}, "간", 30},
                {{"n"}, "ㄴ", 50}};
  spec.unigram_codes = {{"간", 60}};
  spec.bigrams = {{"가", "ㄴ", 30}, {"<s>", "간", 20}};
  spec.decoder_setting = SmallEngineDecoderSetting();
  // Only the name is replaced, so the two runs share all other decoder settings.
  spec.decoder_setting.mutable_token_decoder_setting()->set_token_decoder_name(token_decoder);
  return spec;
}

class EngineDataWriterTest : public testing::TestWithParam<std::string> {
 protected:
  using ModelRef = refcount::reffed_ptr<hmm::TaggedRefcountedPtr<hmm::DataModelInterface>>;

  // Writes the set and enrols both schemes; the setting scheme names the
  // engine.
  void Enroll(const EngineDataSpec& spec) {
    WriteEngineData(spec, dir_.Path("ko"));
    // The folder is passed along because the locations in the data scheme are relative to it.
    ASSERT_TRUE(hmm::EnrollDataSchemeFromFile(dir_.Path("ko/data_scheme.jpg"),
                                              hmm::AUTO_SCHEME_FILE, dir_.Path("ko"),
                                              &factory_));
    ASSERT_TRUE(hmm::EnrollSettingSchemeFromFile(dir_.Path("ko/setting_scheme.jpg"),
                                                 hmm::AUTO_SCHEME_FILE, "", kWriterUser,
                                                 &factory_));
    ASSERT_THAT(factory_.GetSettingManager()->GetEnrolledEngineIds(), ElementsAre(kWriterEngine));
  }

  // The words the dictionary gives for a word's tokens, looked up by their
  // text in the token dictionary, with their dictionary scores.
  std::map<std::string, float> LookUp(const std::vector<std::string>& tokens) {
    hmm::TokenDictionaryManager token_dictionary(factory_.GetDataManager(),
                                                 factory_.GetSettingManager(), kWriterEngine,
                                                 kWriterUser, false);
    EXPECT_TRUE(token_dictionary.RefreshData());
    std::vector<hmm::TokenValue> reversed;
    // Token values come back last token first. Passing IsTokenStringReversed lets the same call
    // serve the trie dictionary, whose keys are stored backwards, and the forward one. The
    // languages vector holds one entry per token.
    EXPECT_TRUE(hmm::token_coding_utils::GetReversedTokenValuesFromSourceTokens(
        &token_dictionary, token_dictionary.IsTokenStringReversed(), tokens,
        std::vector<int>(tokens.size(), hmm::kUnknownLanguage), &reversed));
    hmm::GenerationModel model(factory_.GetDataManager(), factory_.GetSettingManager(),
                               kWriterEngine, kWriterUser, proto::DECODING_DICTIONARY_DATA_SETTING);
    model.RefreshData();
    // MakeEngineDataFiles adds a single dictionary item, so one dictionary must be loaded.
    EXPECT_EQ(model.GetDictionaryNumber(), 1);
    hmm::scoped_destroyable_ptr<hmm::GenerationModelInterface::TokenIterator> it(
        model.GetTokenIterator(hmm::DictionaryInterface::kExactMatch));
    // Walking the values from the back restores reading order, the order in which
    // EngineDictionaryImage joined the codes into a key: for ga, n, the value of ga is pushed
    // first.
    for (auto value = reversed.rbegin(); value != reversed.rend(); ++value) {
      EXPECT_TRUE(it->PushTokenString(-1, value->string()));
    }
    std::map<std::string, float> words;
    for (; !it->Done(); it->Next()) {
      std::string word;
      hmm::GenerationModelInterface::EntryData entry;
      EXPECT_TRUE(it->GetWord(&word));
      EXPECT_TRUE(it->GetEntryData(&entry));
      // Keyed by the word's text, so a word returned twice would keep the score seen last.
      words[word] = entry.system_score;
    }
    return words;
  }

  // Members are destroyed in reverse order, so factory_ goes before dir_, whose files it has
  // enrolled.
  ScratchDir dir_;
  hmm::HmmEngineFactory factory_;
};

TEST_P(EngineDataWriterTest, AWrittenSetEnrolsAndItsModelsLoad) {
  const EngineDataSpec spec = SmallEngineWriterSpec(GetParam());
  Enroll(spec);
  hmm::DataManager* data = factory_.GetDataManager();
  // Enrolled by a descriptor of the package's own file.
  const hmm::DataInfo* dictionary = data->GetDataInfo(kEngineDictionaryId);
  ASSERT_NE(dictionary, nullptr);
  struct stat enrolled, written;
  ASSERT_EQ(fstat(dictionary->fd, &enrolled), 0);
  ASSERT_EQ(stat((dir_.Path("ko") + "/dictionary.bin").c_str(), &written), 0);
  EXPECT_EQ(enrolled.st_ino, written.st_ino);
  EXPECT_EQ(dictionary->length, written.st_size);

  // Every word is found under its own tokens, with its cost.
  for (const EngineWord& word : spec.words) {
    EXPECT_THAT(LookUp(word.tokens), Contains(testing::Pair(word.word, testing::FloatNear(
                                                                           SmallEngineCostScore(word.cost),
                                                                           1e-4))))
        << word.word;
  }
  // Contains above would let extra words pass; this demands that g, a gives its one word and not
  // the word of the single token ga.
  EXPECT_THAT(LookUp({"g", "a"}), ElementsAre(testing::Key("가")));

  ModelRef lm(data->RefAndGetDataModel(kEngineLanguageModelId));
  ASSERT_TRUE(lm);
  // The data manager hands out the general model interface, so the cast also proves that the file
  // was loaded as a language model.
  auto* reader = dynamic_cast<hmm::LanguageModelReaderBase*>(lm->get());
  ASSERT_NE(reader, nullptr);
  std::vector<uint32_t> ids;
  reader->Strings2WordIDs({"가", "ㄴ", "간", "가아", "?"}, &ids);
  ASSERT_EQ(ids.size(), 5u);
  // Exactly one of the five may be unknown, and the next check pins it to "?", which the spec
  // lacks; so the four dictionary words all have ids of their own.
  EXPECT_THAT(ids, Contains(reader->UnkID()).Times(1));
  EXPECT_EQ(ids[4], reader->UnkID());
  uint64_t history = 0;
  int order = 0;
  // The earlier word comes first, as in the spec's bigram with code 30, so the score must be about
  // -2.353.
  const uint32_t bigram[] = {ids[0], ids[1]};
  EXPECT_NEAR(reader->LookupNGram(bigram, 2, &history, &order), SmallEngineCostScore(30), 1e-4);
  // This word's own code 60 must win over the default 100, giving about -4.706.
  const uint32_t unigram[] = {ids[2]};
  EXPECT_NEAR(reader->LookupNGram(unigram, 1, &history, &order), SmallEngineCostScore(60), 1e-4);
  // The spec has no bigram for this pair, so the score falls back to the second word's unigram:
  // the default code 100, about -7.843, with nothing added for backing off.
  const uint32_t backed_off[] = {ids[1], ids[3]};
  EXPECT_NEAR(reader->LookupNGram(backed_off, 2, &history, &order), SmallEngineCostScore(spec.unigram_code),
              1e-4);

  refcount::reffed_ptr<hmm::TaggedRefcountedPtr<std::string>> value(
      factory_.GetSettingManager()->RefAndGetSetting(kWriterEngine, kWriterUser,
                                                     proto::DECODER_SETTING));
  ASSERT_TRUE(value);
  // The setting is held in serialized form, so it is compared as bytes.
  EXPECT_EQ(*value->get(), spec.decoder_setting.SerializeAsString());
}

TEST_P(EngineDataWriterTest, ASetWithoutLanguageModelNamesNone) {
  EngineDataSpec spec = SmallEngineWriterSpec(GetParam());
  spec.language_model = false;
  Enroll(spec);
  // Data entry and setting are written to separate schemes, so each is checked for absence; the
  // lookup below shows that the dictionaries work without the model.
  EXPECT_FALSE(factory_.GetDataManager()->IsDataEnrolled(kEngineLanguageModelId));
  EXPECT_FALSE(factory_.GetSettingManager()->IsSettingEnrolled(
      kWriterEngine, kWriterUser, proto::LANGUAGE_MODEL_DATA_SETTING));
  EXPECT_THAT(LookUp({"ga", "n"}), ElementsAre(testing::Key("간")));
}

TEST_P(EngineDataWriterTest, TheSameSpecGivesTheSameBytes) {
  const EngineDataSpec spec = SmallEngineWriterSpec(GetParam());
  const std::map<std::string, std::string> first = MakeEngineDataFiles(spec);
  EXPECT_EQ(MakeEngineDataFiles(spec), first);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : first) names.push_back(name);
  // The names are spelled out instead of taken from the header's constants, so a changed constant
  // fails here.
  EXPECT_THAT(names, UnorderedElementsAre("data_scheme.jpg", "setting_scheme.jpg", "tokens.bin",
                                          "dictionary.bin", "language_model.bin"));
  // Reading the files back shows that writing to disk alters none of the bytes.
  WriteEngineData(spec, dir_.Path("again"));
  for (const auto& [name, bytes] : first) {
    EXPECT_EQ(ReadFileBytes(dir_.Path("again/" + name)), bytes) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(TokenDecoders, EngineDataWriterTest,
                         testing::Values("BFSTokenDecoder", "TokenDecoder"));

}  // namespace
}  // namespace tolva_testing
