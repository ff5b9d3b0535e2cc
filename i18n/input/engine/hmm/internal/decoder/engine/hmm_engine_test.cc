/*
 * Checks when an engine takes up settings and data models and when it lets them go. Tests enroll
 * settings and data in the factory's two managers, and an engine reads them when it is made, at
 * RefreshData and at ResetUserId. What the engine did is then read from its own answers, from
 * captured log messages, or from reference counts on the enrolled models. Because a made engine
 * does not notice an enrolled change by itself, the order of Set, MakeEngine and RefreshData
 * matters in the tests.
 */
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/engine_data_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/internal/decoder/prediction/prediction_testing.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/translator_data/annotation_dictionary_writer.h"
#include "testing/input_method_models/array_bigram_model_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/polyphone_word_dictionary_writer.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_models/small_engine_data_writer.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"
#include "testing/input_method_dictionaries/word_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace hmm_engine_test {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr char kEngineId[] = "xx-xx";
constexpr char kUser[] = "default_user_id";
// Compared as a whole message, not as a substring. The engine logs it at the end of a load or
// refresh that leaves it without an accepted decoder setting.
constexpr char kNotInitialized[] =
    "Engine not initialized. Check whether decoder settings are specified completely.";

// With no ids the message serializes to zero bytes, which still parse. The setting is then present
// but names nothing, which differs from a withdrawn setting.
std::string DataIds(const std::vector<std::string>& ids) {
  proto::DataIdList list;
  for (const std::string& id : ids) list.add_data_id(id);
  return list.SerializeAsString();
}

// A language model of two words; any loadable model serves the reload tests.
std::string TwoWordModel() {
  WordIDTable table;
  table.SetWordsWithID({{"a", 0}, {"b", 1}});
  // The highest id in use, here that of "b". It must stay in step with the word list above and
  // with the size of the cost table below.
  table.SetSpecialWordID(WordIDTable::MAX_TERM_ID, 1);
  // Sized for the ids 0 and 1; another word needs a larger table as well as its own unigram cost.
  tolva_testing::ArrayBigramCosts costs(2);
  costs.SetUnigram(0, 10);
  costs.SetUnigram(1, 20);
  return tolva_testing::MakeArrayBigramModel(table, costs);
}

// Owns the factory and gives short ways to enroll data and settings for one engine id, with kUser
// as the default user.
class HmmEngineTest : public testing::Test {
 protected:
  // Goes with the bytes that MakeArrayBigramModel writes; tag and writer have to change together.
  static constexpr int kArrayBigramModelType = 26;

  // A failed ASSERT leaves only this helper, not the calling test. The test is marked as failed
  // but runs on, and EngineRefs then reports -1 for the id.
  void EnrollModel(const std::string& id) {
    ASSERT_TRUE(data_.EnrollData(
        id, DataInfo(kArrayBigramModelType, tolva_testing::ChunkOf(TwoWordModel()))));
  }
  void EnrollAnnotations(const std::string& id) {
    DataInfo info(proto::SPECIFIED_TYPE_NAME,
                  tolva_testing::ChunkOf(tolva_testing::AnnotationDictionaryImage({{"a", "x"}})));
    // SPECIFIED_TYPE_NAME leaves the choice of type to this name, so it has to be filled in before
    // the data is enrolled.
    info.type_name = "AnnotationDictionary";
    ASSERT_TRUE(data_.EnrollData(id, info));
  }
  // Replaces an earlier value of the same type and user. Engines already made keep what they
  // loaded until their next RefreshData.
  void Set(proto::SettingType type, const std::string& value, const std::string& user = kUser) {
    ASSERT_TRUE(settings_.EnrollSetting(kEngineId, user, type, value));
  }
  void SetDecoder(const proto::DecoderSetting& setting, const std::string& user = kUser) {
    Set(proto::DECODER_SETTING, setting.SerializeAsString(), user);
  }
  // A setting the engine accepts: the default token decoder, input capacity 3.
  static proto::DecoderSetting Decoder(int viterbi_beam = 0) {
    proto::DecoderSetting setting;
    setting.set_max_input_length(3);
    // A beam of 0 leaves Viterbi search off, and then the engine does not load the language model;
    // tests that need that model pass 5.
    setting.set_viterbi_beam_size(viterbi_beam);
    return setting;
  }
  // How many references other than the data manager's and this call's hold
  // the model of `id`: 1 while the engine keeps it, 0 when it does not.
  int EngineRefs(const std::string& id) {
    // The pointer takes over the reference that the lookup added and drops it on return, so one
    // call does not disturb the count seen by the next.
    refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>> held(
        data_.RefAndGetDataModel(id));
    EXPECT_NE(held, nullptr) << id;
    // Takes off the manager's reference and the one held here. With one engine the count is 3 and
    // the result 1; with two engines 4 gives 2. An unknown id gives -1, so it cannot pass for a
    // model that is merely unused.
    return held == nullptr ? -1 : held->ref_count() - 2;
  }
  // The engine loads its settings while it is being made, so whatever it should start with must be
  // enrolled before this call.
  std::unique_ptr<HmmEngine> MakeEngine(const std::string& user = kUser) {
    return factory_.CreateEngine(kEngineId, user);
  }

  // Declared before the two references below because they are bound from it, and members are
  // initialized in order of declaration.
  HmmEngineFactory factory_;
  DataManager& data_ = *factory_.GetDataManager();
  SettingManager& settings_ = *factory_.GetSettingManager();
};

// Takes one engine through three states: no setting, an unparsable one and a good one. The same
// object recovers at a refresh, without being made anew.
TEST_F(HmmEngineTest, RefusesEverythingUntilADecoderSettingParses) {
  // Capturing starts before the engine is made, since making it already logs the error.
  LogCapture log;
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  EXPECT_FALSE(engine->initialized());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(kNotInitialized));
  // -1 is the refusal; an accepted input returns the new end position, such as 1 after the first
  // token.
  EXPECT_EQ(engine->Append({ScoredInput("ab", 0)}, STRING_INPUT), -1);
  EXPECT_FALSE(engine->FillCandidateList(HmmEngine::Range(0, 1)));
  EXPECT_EQ(engine->GetCandidateString(-1), "");

  log.Clear();
  // The first bytes form a field tag whose low three bits are 7, a wire type protobuf does not
  // define, so parsing fails.
  Set(proto::DECODER_SETTING, "\xff\xff not a message");
  engine->RefreshData();
  // The order counts: first the reason for the refusal, then the state in which the refresh leaves
  // the engine.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Parse decoder setting failed.", kNotInitialized));
  EXPECT_FALSE(engine->initialized());

  log.Clear();
  SetDecoder(Decoder());
  engine->RefreshData();
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), IsEmpty());
  EXPECT_TRUE(engine->initialized());
  EXPECT_EQ(engine->decoder_setting().max_input_length(), 3);
}

// Names of components come from downloaded data: one that is not registered
// refuses the setting, it does not end the process.
TEST_F(HmmEngineTest, UnregisteredComponentNamesRefuseTheSetting) {
  // One setting to be refused. An empty normalizer leaves that field unset, and logged is the text
  // the first error has to contain.
  struct Case {
    std::string token_decoder;
    std::string normalizer;
    std::string logged;
  };
  const Case cases[] = {
      {"NoSuchDecoder", "", "NoSuchDecoder"},
      {"TokenDecoder", "NoSuchNormalizer", "NoSuchNormalizer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    proto::DecoderSetting setting = Decoder();
    // The second case uses a registered decoder name, so that only the normalizer can cause its
    // refusal.
    setting.mutable_token_decoder_setting()->set_token_decoder_name(c.token_decoder);
    if (!c.normalizer.empty()) setting.set_input_normalizer_name(c.normalizer);
    SetDecoder(setting);
    LogCapture log;
    std::unique_ptr<HmmEngine> engine = MakeEngine();
    EXPECT_FALSE(engine->initialized());
    const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
    // Ends the test on any other count, because the lines below index both elements.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], HasSubstr(c.logged));
    EXPECT_EQ(errors[1], kNotInitialized);
  }

  // The counterpart to the cases above: with registered names in the same two fields the setting
  // is accepted, so it was the names that were refused.
  proto::DecoderSetting good = Decoder();
  good.set_input_normalizer_name("KoreanPronunciationGenerator");
  good.mutable_token_decoder_setting()->set_token_decoder_name("BFSTokenDecoder");
  SetDecoder(good);
  EXPECT_TRUE(MakeEngine()->initialized());
}

// Input capacity shows which setting is in force: it goes from 3 to 9 with the accepted setting
// and stays at 9 when the one with 12 is refused.
TEST_F(HmmEngineTest, LaterDecoderSettingsReconfigureTheBuiltPipeline) {
  SetDecoder(Decoder());
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  ASSERT_TRUE(engine->initialized());

  // The token decoder is made once: a later name is not looked up.
  proto::DecoderSetting later = Decoder();
  later.set_max_input_length(9);
  later.mutable_token_decoder_setting()->set_token_decoder_name("NoSuchDecoder");
  SetDecoder(later);
  LogCapture log;
  engine->RefreshData();
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), IsEmpty());
  EXPECT_EQ(engine->decoder_setting().max_input_length(), 9);

  // An unknown normalizer still refuses the whole setting.
  proto::DecoderSetting refused = Decoder();
  refused.set_max_input_length(12);
  refused.set_input_normalizer_name("NoSuchNormalizer");
  SetDecoder(refused);
  engine->RefreshData();
  // The log was not cleared, so this single error covers both refreshes. The "not initialized"
  // error is absent because the engine still has its earlier setting.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(HasSubstr("NoSuchNormalizer")));
  EXPECT_EQ(engine->decoder_setting().max_input_length(), 9);
}

// The two users differ only in input capacity, 3 against 7. ResetUserId loads the new user's
// settings itself, with no RefreshData after it.
TEST_F(HmmEngineTest, ResetUserIdReadsTheOtherUsersSettings) {
  SetDecoder(Decoder());
  proto::DecoderSetting other = Decoder();
  other.set_max_input_length(7);
  SetDecoder(other, "someone");
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  EXPECT_EQ(engine->decoder_setting().max_input_length(), 3);
  engine->ResetUserId("someone");
  EXPECT_EQ(engine->decoder_setting().max_input_length(), 7);
}

TEST_F(HmmEngineTest, LanguageModelFollowsItsSettingOnlyWithViterbiSearch) {
  EnrollModel("lm");
  EnrollModel("lm2");
  Set(proto::LANGUAGE_MODEL_DATA_SETTING, DataIds({"lm", "lm2"}));

  // The engine "off" has to be made before the beam is raised to 5, as it reads the setting in
  // force at that moment.
  SetDecoder(Decoder(/*viterbi_beam=*/0));
  std::unique_ptr<HmmEngine> off = MakeEngine();
  EXPECT_EQ(EngineRefs("lm"), 0);

  SetDecoder(Decoder(/*viterbi_beam=*/5));
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  EXPECT_EQ(EngineRefs("lm"), 1);
  EXPECT_EQ(EngineRefs("lm2"), 0);  // only the first id counts

  // Off then on again: the refresh finds the slot empty and loads it.
  off->RefreshData();
  // Two engines now hold the model, one reference each.
  EXPECT_EQ(EngineRefs("lm"), 2);

  LogCapture log;
  ASSERT_TRUE(settings_.WithdrawSetting(kEngineId, kUser, proto::LANGUAGE_MODEL_DATA_SETTING));
  engine->RefreshData();
  // Only the refreshed engine has let go, so the count falls from 2 to 1; "off" keeps its
  // reference until it is refreshed itself.
  EXPECT_EQ(EngineRefs("lm"), 1);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              Contains("Unable to get language model data setting"));
}

// Each case first loads a model through one kind of setting, then replaces the value with bytes
// that do not parse. The engine must drop the model instead of keeping the last good one.
TEST_F(HmmEngineTest, UnparsableDataSettingsRemoveTheirModels) {
  struct Case {
    proto::SettingType type;
    std::string logged;
  };
  // Both bytes have the varint continuation bit set, so the field tag never ends and no message
  // type can parse them. Two of the expected messages repeat the raw value.
  const std::string bad = "\xff\xff";
  const Case cases[] = {
      {proto::LANGUAGE_MODEL_DATA_SETTING, "Parsing language model setting failed."},
      {proto::PREDICTION_LANGUAGE_MODEL_DATA_SETTING,
       "Parsing prediction language model setting failed."},
      {proto::TOKEN_LANGUAGE_MODEL_DATA_SETTING, "Parsing token language model setting failed."},
      {proto::TWIDDLER_DATA_SETTING, "Parsing twiddler setting failed."},
      {proto::ANNOTATION_DICTIONARY_DATA_SETTING,
       "Parsing annotation dictionary setting failed: " + bad},
      {proto::PREDICTION_NGRAM_MODEL_DATA_SETTING,
       "Parsing prediction ngram model data setting failed."},
      {proto::BLACKLIST_DATA_SETTING, "Parsing blacklist setting failed."},
      {proto::EMOJI_DICTIONARY_DATA_SETTING, "Parsing emoji dictionary setting failed: " + bad},
  };
  // The language model case needs Viterbi search, without which its model would not be loaded in
  // the first place.
  SetDecoder(Decoder(/*viterbi_beam=*/5));
  // One model serves all the cases: the test looks only at whether the slot holds a reference, not
  // at what the model is used for.
  EnrollModel("m");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    Set(c.type, DataIds({"m"}));
    std::unique_ptr<HmmEngine> engine = MakeEngine();
    // Shows that the model was held, so that the 0 further down means a release and not a load
    // that never happened.
    EXPECT_EQ(EngineRefs("m"), 1);
    Set(c.type, bad);
    LogCapture log;
    engine->RefreshData();
    // Models refreshed while their slot is empty are tried (and logged) again.
    const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
    // Needed beside the next check, because Each also accepts an empty list.
    EXPECT_THAT(errors, Not(IsEmpty()));
    EXPECT_THAT(errors, Each(c.logged));
    EXPECT_EQ(EngineRefs("m"), 0);
    // Otherwise the engine of the next case would read the bad value too and log an error that is
    // not its own.
    ASSERT_TRUE(settings_.WithdrawSetting(kEngineId, kUser, c.type));
  }
}

// Two settings of different message types fill the same place in the engine, so at most one of
// their models is held at a time.
TEST_F(HmmEngineTest, PredictionSettingsShareOneSlot) {
  SetDecoder(Decoder());
  EnrollModel("prediction");
  EnrollModel("ngram");
  Set(proto::PREDICTION_LANGUAGE_MODEL_DATA_SETTING, DataIds({"prediction"}));
  proto::PredictionNgramModelDataSetting ngram;
  ngram.add_data_id("ngram");
  ngram.set_score_threshold(-4);
  Set(proto::PREDICTION_NGRAM_MODEL_DATA_SETTING, ngram.SerializeAsString());

  // The n-gram setting is delivered last and wins; the refresh then finds a
  // live model in the slot and loads nothing more.
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  EXPECT_EQ(EngineRefs("prediction"), 0);
  EXPECT_EQ(EngineRefs("ngram"), 1);

  // A later change of either setting takes the slot again.
  Set(proto::PREDICTION_LANGUAGE_MODEL_DATA_SETTING, DataIds({"prediction", "ngram"}));
  engine->RefreshData();
  // Only the first id of the list is loaded. The n-gram setting is still enrolled but did not
  // change, and it does not win the slot back.
  EXPECT_EQ(EngineRefs("prediction"), 1);
  EXPECT_EQ(EngineRefs("ngram"), 0);
}

// The beam is 0 here, so these three kinds of model, unlike the language model, load without
// Viterbi search.
TEST_F(HmmEngineTest, OtherDataSettingsHoldTheirModels) {
  SetDecoder(Decoder());
  EnrollModel("token-lm");
  EnrollModel("twiddler");
  EnrollAnnotations("notes");
  Set(proto::TOKEN_LANGUAGE_MODEL_DATA_SETTING, DataIds({"token-lm"}));
  Set(proto::TWIDDLER_DATA_SETTING, DataIds({"twiddler"}));
  Set(proto::ANNOTATION_DICTIONARY_DATA_SETTING, DataIds({"notes"}));
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  EXPECT_EQ(EngineRefs("token-lm"), 1);
  EXPECT_EQ(EngineRefs("twiddler"), 1);
  EXPECT_EQ(EngineRefs("notes"), 1);

  // A value without ids removes the model.
  Set(proto::TWIDDLER_DATA_SETTING, DataIds({}));
  engine->RefreshData();
  EXPECT_EQ(EngineRefs("twiddler"), 0);
  // Destroying the engine gives back the references it still holds, with no need to withdraw the
  // settings.
  engine.reset();
  EXPECT_EQ(EngineRefs("token-lm"), 0);
  EXPECT_EQ(EngineRefs("notes"), 0);
}

TEST_F(HmmEngineTest, PolyphoneDictionaryComesWithTheDecoderSetting) {
  // One character with two readings, "hang" and "xing".
  DataInfo info(proto::SPECIFIED_TYPE_NAME,
                tolva_testing::ChunkOf(tolva_testing::MakePolyphoneWordDictionary(
                    {{0x884C, {{"hang", {1, 7, 8}, 5000}, {"xing", {1, 9, 8}, 10000}}}})));
  info.type_name = "BasePolyphoneWordDictionary";
  ASSERT_TRUE(data_.EnrollData("polyphones", info));
  proto::DecoderSetting setting = Decoder(/*viterbi_beam=*/5);
  // The dictionary is named by a field of the decoder setting and has no data setting of its own,
  // so it is looked up when that setting is applied.
  setting.set_polyphone_word_dictionary_data_id("polyphones");
  setting.set_polyphone_fallback_factor(0.5f);
  setting.set_use_t13n_contextual_delegate(true);
  SetDecoder(setting);
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  ASSERT_TRUE(engine->initialized());
  EXPECT_EQ(EngineRefs("polyphones"), 1);

  // A later setting without one keeps the dictionary it has.
  SetDecoder(Decoder(/*viterbi_beam=*/5));
  engine->RefreshData();
  // Still exactly 1: the refresh neither drops the dictionary nor takes a second reference to it.
  EXPECT_EQ(EngineRefs("polyphones"), 1);
  engine.reset();
  EXPECT_EQ(EngineRefs("polyphones"), 0);
}

// A package as the transliteration road enrols it: the decoder setting and
// every model it names come from the package's own schemes.
TEST_F(HmmEngineTest, EngineOverAnEnrolledPackageLoadsItsModels) {
  tolva_testing::ScratchDir dir;
  tolva_testing::EngineDataSpec spec;
  // Must equal the id that MakeEngine passes, or the engine would not find the package's settings.
  spec.engine_id = kEngineId;
  spec.tokens = {"a", "b"};
  // The words are spelled with the tokens above, "AB" from a and b, and the bigram below refers to
  // words of this list by their text.
  spec.words = {{{"a", "b"}, "AB", 10}, {{"a"}, "A", 40}};
  spec.bigrams = {{"A", "AB", 30}};
  spec.decoder_setting = tolva_testing::SmallEngineDecoderSetting();
  ASSERT_TRUE(WriteAndEnrollEngineData(spec, dir.Path("xx"), kUser, &factory_));

  LogCapture log;
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  EXPECT_TRUE(engine->initialized());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), IsEmpty());
  // Comparing the serialized bytes covers every field that is set, without naming them one by one.
  EXPECT_EQ(engine->decoder_setting().SerializeAsString(),
            spec.decoder_setting.SerializeAsString());
  for (const char* id : {tolva_testing::kEngineTokensId, tolva_testing::kEngineDictionaryId,
                         tolva_testing::kEngineLanguageModelId}) {
    EXPECT_EQ(EngineRefs(id), 1) << id;
  }
  // Nothing was enrolled for this user, yet the engine stays initialized: a missing decoder
  // setting does not undo one already applied.
  engine->ResetUserId("someone");
  EXPECT_TRUE(engine->initialized());
  engine.reset();
  EXPECT_EQ(EngineRefs(tolva_testing::kEngineLanguageModelId), 0);
}

// Without a keyboard layout there is nothing to decode a touch against:
// the touch point is refused.
TEST_F(HmmEngineTest, TouchPointWithoutALayoutIsRefused) {
  SetDecoder(Decoder());
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  // An engine without a decoder setting refuses input with -1 as well, so this makes sure that the
  // refusal below comes from the missing layout.
  ASSERT_TRUE(engine->initialized());
  keyboard::decoder::TouchPoint point;
  EXPECT_EQ(engine->AppendTouchPoint(point), -1);
}

// Completions of typed target text from the prediction dictionaries, with
// the emoji of the typed word second, through the engine's models.
TEST_F(HmmEngineTest, PredictionsComeFromTheEnginesModels) {
  ASSERT_TRUE(data_.EnrollData(
      "pred", DataInfo(proto::STATIC_DICTIONARY_DATA,
                       tolva_testing::ChunkOf(tolva_testing::StaticWordDictionaryImage(
                           {{"cab", "cab", 0, 10}, {"cat", "cat", 0, 20}})))));
  // Prediction dictionaries are listed as items that carry a type and a source besides the id, so
  // DataIds does not fit here.
  proto::DictionaryDataSetting dictionaries;
  proto::DictionaryDataSetting::Item* item = dictionaries.add_item();
  item->set_data_id("pred");
  item->set_dictionary_type(proto::DictionaryDataSetting::SYSTEM_DICTIONARY);
  item->set_data_source_type(proto::SYSTEM_DICTIONARY);
  Set(proto::PREDICTION_DICTIONARY_DATA_SETTING, dictionaries.SerializeAsString());
  const std::string cat_face = "\xF0\x9F\x90\xB1";
  ASSERT_TRUE(data_.EnrollData(
      "emoji", DataInfo(proto::STATIC_DICTIONARY_DATA,
                        tolva_testing::ChunkOf(tolva_testing::StaticWordDictionaryImage(
                            {{"ca", cat_face, 0, 1}})))));
  Set(proto::EMOJI_DICTIONARY_DATA_SETTING, DataIds({"emoji"}));
  BloomFilterBlacklist blacklist;
  // Blocks the whole word "cat", not the completion "t" that is shown for it. Nothing is filtered
  // until the blacklist setting is enrolled further down.
  FillPredictionBlacklist({.block = {"cat"}}, &blacklist);
  DataInfo blacklist_info(proto::SPECIFIED_TYPE_NAME,
                          tolva_testing::ChunkOf(tolva_testing::PersistedBytes(blacklist)));
  blacklist_info.type_name = "BloomFilterBlacklist";
  ASSERT_TRUE(data_.EnrollData("blacklist", blacklist_info));
  proto::DecoderSetting setting = Decoder();
  setting.set_input_lattice_max_in_edge_num(4);
  SetDecoder(setting);
  std::unique_ptr<HmmEngine> engine = MakeEngine();
  ASSERT_TRUE(engine->initialized());
  EXPECT_EQ(EngineRefs("emoji"), 1);

  // Fills the list anew before reading it, so each call reflects the input and models of that
  // moment. It returns a value, which rules out ASSERT inside it.
  const auto predictions = [&engine] {
    std::vector<std::string> texts;
    EXPECT_TRUE(engine->FillPredictionCandidateList());
    for (int i = 0; i < engine->GetPredictionCandidateCount(); ++i) {
      texts.push_back(engine->GetPredictionCandidateString(i));
    }
    return texts;
  };
  ASSERT_EQ(engine->Append({ScoredInput("c", 0)}, TARGET_TOKEN_INPUT), 1);
  ASSERT_EQ(engine->Append({ScoredInput("a", 0)}, TARGET_TOKEN_INPUT), 2);
  // The typed text is "ca", and a completion holds only what is still to come: "cab" gives "b" and
  // "cat" gives "t". The emoji enrolled for "ca" stands between them.
  EXPECT_THAT(predictions(), ElementsAre("b", cat_face, "t"));
  EXPECT_EQ(engine->GetPredictionCandidateDataSourceMask(0), PredictionCandidateList::kPrefixMask);
  EXPECT_EQ(engine->GetPredictionCandidateDataSourceMask(1), PredictionCandidateList::kEmojiMask);
  // Indices outside the list answer empty.
  for (int outside : {-1, 3}) {
    // The list has three entries, at 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(engine->GetPredictionCandidateString(outside), "");
    EXPECT_EQ(engine->GetPredictionCandidateDataSourceMask(outside), 0);
    EXPECT_EQ(engine->GetPredictionCandidateContextLength(outside), 0);
    EXPECT_EQ(engine->GetPredictionCandidateContextWordCount(outside), 0);
  }

  // The blacklist reaches the filter; without the emoji setting only the
  // prediction list's emoji goes.
  Set(proto::BLACKLIST_DATA_SETTING, DataIds({"blacklist"}));
  Set(proto::EMOJI_DICTIONARY_DATA_SETTING, DataIds({}));
  engine->RefreshData();
  EXPECT_EQ(EngineRefs("emoji"), 0);
  // The refresh has dropped the typed text, so positions count from 1 again and both letters have
  // to be entered once more.
  ASSERT_EQ(engine->Append({ScoredInput("c", 0)}, TARGET_TOKEN_INPUT), 1);
  ASSERT_EQ(engine->Append({ScoredInput("a", 0)}, TARGET_TOKEN_INPUT), 2);
  // Of the three earlier entries, "t" is gone because "cat" is blocked, and the emoji because its
  // dictionary was removed.
  EXPECT_THAT(predictions(), ElementsAre("b"));

  // Key input is no fixed text.
  engine->Reset();
  ASSERT_EQ(engine->Append({ScoredInput("c", 0)}, KEY_INPUT), 1);
  EXPECT_FALSE(engine->FillPredictionCandidateList());
  // The "b" from the previous fill must not remain readable after a refused one.
  EXPECT_EQ(engine->GetPredictionCandidateCount(), 0);
}

}  // namespace hmm_engine_test
}  // namespace i18n_input::engine::hmm
