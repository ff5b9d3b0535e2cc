/*
 * Checks the factory and its wrappers end to end with a tiny three-letter engine written to a
 * scratch directory. The helpers build configurations, options and in-memory file handles, so the
 * same model can be read from disk or through a content provider. The tests then compare
 * transliterations and the exact log messages, which makes the wording and order of those messages
 * part of what is checked. Failure cases start from good data and spoil one thing at a time.
 */
#include "i18n/input/transliteration/transliterator_factory.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/transliteration.pb.h"
#include "i18n/input/transliteration/content_provider.h"
#include "i18n/input/transliteration/hmm_decoder_wrapper.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_models/small_engine_data_writer.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace i18n_input::transliteration {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::IsEmpty;

// Three letters, each read as a word of its own.
tolva_testing::EngineDataSpec FactoryTestSpec() {
  tolva_testing::EngineDataSpec spec;
  spec.tokens = {"a", "b", "c"};
  // Each word is one token long, so "abc" can be read as A, B and C in turn, giving "ABC".
  spec.words = {{{"a"}, "A", 20}, {{"b"}, "B", 20}, {{"c"}, "C", 20}};
  spec.decoder_setting = tolva_testing::SmallEngineDecoderSetting();
  spec.decoder_setting.set_max_multi_state_viterbi_candidates(5);
  return spec;
}

// An empty `dir` is for wrappers that have a provider. With `with_data_scheme` false the scheme's
// file name stays unset, which differs from naming a file that is missing: the first loads the
// settings alone, the second fails the pair.
proto::TransliteratorConfig PairConfig(const std::string& source, const std::string& target,
                                       proto::TransliteratorType type, const std::string& dir,
                                       bool with_data_scheme = true) {
  proto::TransliteratorConfig config;
  config.set_source_language(source);
  config.set_target_language(target);
  config.set_transliterator_type(type);
  proto::HmmDecoderOptions* options = config.mutable_hmm_decoder_options();
  options->set_model_dir(dir);
  if (with_data_scheme) options->set_data_scheme_file_name(tolva_testing::kEngineDataSchemeFile);
  options->set_setting_scheme_file_name(tolva_testing::kEngineSettingSchemeFile);
  return config;
}

// The default UNKNOWN lets the factory pick the pair's first wrapper, so tests that don't care
// about the type leave it out.
proto::TransliteratorOptions PairOptions(const std::string& source, const std::string& target,
                                         proto::TransliteratorType type = proto::UNKNOWN) {
  proto::TransliteratorOptions options;
  options.set_source_language(source);
  options.set_target_language(target);
  options.set_transliterator_type(type);
  return options;
}

// Wraps each file's bytes in a memory handle under the same name, so a provider can stand in for a
// model directory with identical contents.
vantor::device::mt::embedded::FileHandleMap Handles(
    const std::map<std::string, std::string>& files) {
  vantor::device::mt::embedded::FileHandleMap handles;
  for (const auto& [name, bytes] : files) {
    handles[name] = std::make_shared<vantor::device::mt::embedded::MemoryFileHandle>(bytes);
  }
  return handles;
}

// Keeps the order of the results, so a test can check which text ranks first.
std::vector<std::string> Texts(const std::vector<HmmDecoderTransliterator::Result>& results) {
  std::vector<std::string> texts;
  for (const HmmDecoderTransliterator::Result& result : results) texts.push_back(result.text);
  return texts;
}

// Each test gets its own freshly written model directory, so a test may delete or overwrite files
// in it without disturbing the others.
class TransliteratorFactoryTest : public testing::Test {
 protected:
  TransliteratorFactoryTest() : dir_(scratch_.Path("xx")) {
    tolva_testing::WriteEngineData(FactoryTestSpec(), dir_);
  }

  // Must stay declared before `dir_`: members are initialised in declaration order, and `dir_` is
  // computed from this one.
  tolva_testing::ScratchDir scratch_;
  const std::string dir_;
};

// Loads the same engine data once from the directory and once from handles, then puts both
// factories through the same expectations, so a difference between the two ways of reading shows
// up as a failure.
TEST_F(TransliteratorFactoryTest, PairsFromModelDirectoriesAndFromFileHandles) {
  proto::TransliteratorFactoryConfig config;
  *config.add_transliterator_config() = PairConfig("xx", "en", proto::HMM_DECODER, dir_);
  std::unique_ptr<TransliteratorFactory> from_dir = TransliteratorFactory::Create(config, nullptr);
  ASSERT_NE(from_dir, nullptr);

  // The directory is empty because the bytes come from the provider by file name.
  proto::TransliteratorConfig handle_config = PairConfig("xx", "en", proto::HMM_DECODER, "");
  proto::TransliteratorFactoryConfig by_handles;
  *by_handles.add_transliterator_config() = handle_config;
  std::unique_ptr<TransliteratorFactory> from_handles = TransliteratorFactory::Create(
      by_handles, std::make_unique<ContentProviderByFileHandle>(
                      Handles(tolva_testing::MakeEngineDataFiles(FactoryTestSpec()))));
  ASSERT_NE(from_handles, nullptr);

  for (TransliteratorFactory* factory : {from_dir.get(), from_handles.get()}) {
    std::unique_ptr<HmmDecoderTransliterator> t =
        factory->CreateTransliterator(PairOptions("xx", "en", proto::HMM_DECODER));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Transliterate("abc"), "ABC");
    // The best comes first; k above the candidate count gives them all.
    const std::vector<std::string> all = Texts(t->Transliterate("abc", 100));
    // More than one candidate is needed here, or the checks on `k` below could not tell a limited
    // list from a full one.
    ASSERT_GT(all.size(), 1u);
    EXPECT_EQ(all[0], "ABC");
    // One more than the full count gives the same list, so a large `k` neither pads nor reorders
    // the results.
    EXPECT_EQ(Texts(t->Transliterate("abc", static_cast<int>(all.size()) + 1)), all);
    EXPECT_THAT(Texts(t->Transliterate("abc", 1)), ElementsAre("ABC"));
    // Calls do not leak into each other.
    EXPECT_EQ(t->Transliterate("c"), "C");
    EXPECT_EQ(t->Transliterate(""), "");
    // Zero and negative `k` both ask for nothing and give an empty list.
    EXPECT_THAT(t->Transliterate("abc", 0), IsEmpty());
    EXPECT_THAT(t->Transliterate("abc", -1), IsEmpty());
  }
}

// 65 keys: more than the setting's 64 input vertices.
TEST_F(TransliteratorFactoryTest, RefusedInputGivesNoAnswer) {
  proto::TransliteratorFactoryConfig config;
  *config.add_transliterator_config() = PairConfig("xx", "en", proto::HMM_DECODER, dir_);
  std::unique_ptr<TransliteratorFactory> factory = TransliteratorFactory::Create(config, nullptr);
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<HmmDecoderTransliterator> t = factory->CreateTransliterator(PairOptions("xx", "en"));
  ASSERT_NE(t, nullptr);
  // Every key is a known token, so it is the length that gets the input refused and not an
  // unreadable letter.
  const std::string long_text(65, 'a');
  EXPECT_EQ(t->Transliterate(long_text), "");
  EXPECT_THAT(t->Transliterate(long_text, 3), IsEmpty());
  // A refusal must not spoil the transliterator: the next short input is still answered.
  EXPECT_EQ(t->Transliterate("c"), "C");
}

// Four entries go in: a good one, its exact duplicate, one whose directory does not exist and one
// without decoder options. The factory must still come up and serve the good pair, with a message
// for each of the other three.
TEST_F(TransliteratorFactoryTest, ConfigurationFaultsAreLoggedAndSkipOnlyTheirPair) {
  proto::TransliteratorFactoryConfig config;
  *config.add_transliterator_config() = PairConfig("xx", "en", proto::HMM_DECODER, dir_);
  *config.add_transliterator_config() = PairConfig("xx", "en", proto::HMM_DECODER, dir_);
  *config.add_transliterator_config() =
      PairConfig("yy", "en", proto::HMM_DECODER, scratch_.Path("missing"));
  proto::TransliteratorConfig no_options;
  no_options.set_source_language("zz");
  no_options.set_target_language("en");
  no_options.set_transliterator_type(proto::HMM_DECODER);
  *config.add_transliterator_config() = no_options;

  // Set up before Create so that the messages logged while loading are captured.
  LogCapture log;
  std::unique_ptr<TransliteratorFactory> factory = TransliteratorFactory::Create(config, nullptr);
  ASSERT_NE(factory, nullptr);
  const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
  EXPECT_THAT(errors, Contains(testing::StartsWith(
                          "We already have the transliterator for the language pair: (xx,en), "
                          "so skip this model: ")));
  EXPECT_THAT(errors, Contains("Failed to enroll the hmm decoder for the language pair: (yy,en)."));
  EXPECT_THAT(errors, Contains("Fail to load the hmm decoder model for the language pair: (zz,en), "
                               "because it doesn't have hmm_decoder_options."));
  // The wrapper reports the cause as an error, while the factory's own note that it skipped the
  // pair is only informational. The 1 is the number of HMM_DECODER as streamed.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              Contains("Fail to load the model for the language pair: (yy,en) and type: 1"));

  // Cleared so that ElementsAre sees the lookup's message alone and not those from loading.
  log.Clear();
  EXPECT_NE(factory->CreateTransliterator(PairOptions("xx", "en")), nullptr);
  EXPECT_EQ(factory->CreateTransliterator(PairOptions("yy", "en")), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Fail to find the decoder wrappers for the language pair: (yy,en)"));
  log.Clear();
  // The pair is known but not under this type, so the search reaches the second message, which
  // also names the type, here 3.
  EXPECT_EQ(factory->CreateTransliterator(PairOptions("xx", "en", proto::DUAL_DECODER)), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Fail to find the decoder wrappers for the language pair: (xx,en) with "
                          "the transliterator type: 3"));
}

// A type without a wrapper is fatal for the whole factory, unlike a model that fails to load. Each
// case puts a good HMM_DECODER entry first, so the null result shows that an already loaded pair
// does not save the factory.
TEST_F(TransliteratorFactoryTest, TypesWithoutARegisteredWrapperFailTheFactory) {
  // The two types fail at different steps: DUAL_DECODER has a wrapper name but nothing registered
  // under it, while FST_DECODER has no name at all.
  const struct {
    proto::TransliteratorType type;
    const char* message;
  } cases[] = {
      {proto::DUAL_DECODER, "There is no decoder wrapper registered with name : DualDecoderWrapper."},
      {proto::FST_DECODER, "Fail to find the decoder wrapper type name for the type: 2"},
  };
  for (const auto& c : cases) {
    proto::TransliteratorFactoryConfig config;
    *config.add_transliterator_config() = PairConfig("xx", "en", proto::HMM_DECODER, dir_);
    *config.add_transliterator_config() = PairConfig("xx", "en", c.type, dir_);
    LogCapture log;
    EXPECT_EQ(TransliteratorFactory::Create(config, nullptr), nullptr);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre(c.message, "Create the decoder wrapper fail, transliterator type: " +
                                           std::to_string(c.type),
                            "Fail to load the models in the config."));
  }
  // An empty configuration loads nothing and is no failure.
  EXPECT_NE(TransliteratorFactory::Create(proto::TransliteratorFactoryConfig(), nullptr), nullptr);
}

// Round trip through a serialized file, then the two ways in which reading it can fail.
TEST_F(TransliteratorFactoryTest, FactoryFromAConfigurationFile) {
  proto::TransliteratorFactoryConfig config;
  *config.add_transliterator_config() = PairConfig("xx", "en", proto::HMM_DECODER, dir_);
  const std::string path = scratch_.Write("config.pb", config.SerializeAsString());
  std::unique_ptr<TransliteratorFactory> factory = TransliteratorFactory::Create(path);
  ASSERT_NE(factory, nullptr);
  EXPECT_NE(factory->CreateTransliterator(PairOptions("xx", "en")), nullptr);

  // The first path was never written. The second file holds two bytes that both have the varint
  // continuation bit set, so the first field tag never ends and parsing fails.
  for (const std::string& bad : {scratch_.Path("none.pb"), scratch_.Write("bad.pb", "\xff\xff")}) {
    LogCapture log;
    EXPECT_EQ(TransliteratorFactory::Create(bad), nullptr);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                Contains(testing::StartsWith("Fail to load the models from the config file: " +
                                             bad + ", because ")));
  }
}

// Without a data scheme only the settings are enrolled: the engine runs, but
// has no tokens to read the input with.
TEST_F(TransliteratorFactoryTest, PairWithoutDataSchemeEnrolsItsSettingsOnly) {
  std::map<std::string, std::string> files = tolva_testing::MakeEngineDataFiles(FactoryTestSpec());
  files.erase(tolva_testing::kEngineDataSchemeFile);
  // Has no provider, so its model is read from `bare_dir`.
  HmmDecoderWrapper by_handles(nullptr);
  ContentProviderByFileHandle provider(Handles(files));
  HmmDecoderWrapper with_provider(&provider);
  const std::string bare_dir = scratch_.Path("bare");
  tolva_testing::WriteEngineData(FactoryTestSpec(), bare_dir);
  // Removed as well as left unnamed, so a wrapper that looked for the scheme anyway would not find
  // it.
  std::filesystem::remove(bare_dir + "/" + tolva_testing::kEngineDataSchemeFile);

  EXPECT_TRUE(by_handles.AppendModel(
      PairConfig("xx", "en", proto::HMM_DECODER, bare_dir, /*with_data_scheme=*/false)));
  EXPECT_TRUE(with_provider.AppendModel(
      PairConfig("xx", "en", proto::HMM_DECODER, "", /*with_data_scheme=*/false)));
  // Both wrappers accepted the pair, so each returns a transliterator; without tokens it must not
  // come up with "ABC".
  for (HmmDecoderWrapper* wrapper : {&by_handles, &with_provider}) {
    std::unique_ptr<HmmDecoderTransliterator> t = wrapper->CreateTransliterator("xx", "en");
    EXPECT_THAT(Texts(t->Transliterate("abc", 100)), Not(Contains("ABC")));
  }
  // Named but missing, the data scheme fails the pair.
  LogCapture log;
  EXPECT_FALSE(with_provider.AppendModel(PairConfig("xx", "en", proto::HMM_DECODER, "")));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unable to load build-in data at: data_scheme.jpg'.",
                          "Failed to enroll the hmm decoder for the language pair: (xx,en)."));
}

// Each case spoils one file of a good set and expects AppendModel to fail with two errors in
// order: the specific cause, then the failed enrolment of the pair.
TEST_F(TransliteratorFactoryTest, ProviderSchemesAreChecked) {
  const std::map<std::string, std::string> good =
      tolva_testing::MakeEngineDataFiles(FactoryTestSpec());
  engine::hmm::proto::DataScheme version_3;
  ASSERT_TRUE(version_3.ParseFromString(good.at(tolva_testing::kEngineDataSchemeFile)));
  // Only the version is changed; the rest of the scheme stays valid, so the version check alone
  // can cause the failure. The engine's own version is 2.
  version_3.set_format_version(3);
  const struct {
    const char* name;
    std::string replaced;  // the file's new bytes; empty: the file is gone
    std::string replaced_file;
    std::vector<std::string> errors;
  } cases[] = {
      {"version 3", version_3.SerializeAsString(), tolva_testing::kEngineDataSchemeFile,
       {"The format version of the model(3) is incompatible with the hmm engine(2).",
        "Failed to enroll the hmm decoder for the language pair: (xx,en)."}},
      {"no scheme bytes", "\xff", tolva_testing::kEngineDataSchemeFile,
       {"Failed to parse binary data scheme file: data_scheme.jpg",
        "Failed to enroll the hmm decoder for the language pair: (xx,en)."}},
      {"missing data file", "", "tokens.bin",
       {"Unable to load build-in data at: tokens.bin'.",
        "Failed to enroll the hmm decoder for the language pair: (xx,en)."}},
      {"missing settings", "", tolva_testing::kEngineSettingSchemeFile,
       {"Unable to load build-in data at: setting_scheme.jpg'.",
        "Failed to enroll the hmm decoder for the language pair: (xx,en)."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> files = good;
    // Guards the table itself: with a wrong file name, erasing would do nothing and the case would
    // run on good data.
    ASSERT_EQ(files.count(c.replaced_file), 1u);
    if (c.replaced.empty()) {
      files.erase(c.replaced_file);
    } else {
      files[c.replaced_file] = c.replaced;
    }
    // Declared before the wrapper, which holds a pointer to it, so it is destroyed after the
    // wrapper.
    ContentProviderByFileHandle provider(Handles(files));
    HmmDecoderWrapper wrapper(&provider);
    LogCapture log;
    EXPECT_FALSE(wrapper.AppendModel(PairConfig("xx", "en", proto::HMM_DECODER, "")));
    // Compares the whole list, so an additional error fails the case as well.
    EXPECT_EQ(log.Messages(absl::LogSeverity::kError), c.errors);
  }
}

// A provider that keeps what it is given.
class KeepingContentProvider : public ContentProviderInterface {
 public:
  // The view points into the stored string, so it holds only until that name is set again or the
  // provider goes away. An unknown name gives an empty view, the same as an empty file would.
  absl::string_view GetContent(const std::string& name) const override {
    auto it = files_.find(name);
    return it == files_.end() ? absl::string_view() : absl::string_view(it->second);
  }
  // Accepts everything, so a false result from SetHmmDecoderData in the test below comes from
  // reading the files and not from storing them.
  bool SetContent(const std::string& name, std::string content) override {
    files_[name] = std::move(content);
    return true;
  }
  const std::map<std::string, std::string>& files() const { return files_; }

 private:
  std::map<std::string, std::string> files_;
};

// Copies a model directory into a provider and checks that names and bytes match the generated set
// exactly, then goes through the cases in which the copy has to fail.
TEST_F(TransliteratorFactoryTest, SetHmmDecoderDataReadsEveryFileOfTheDirectory) {
  const proto::HmmDecoderOptions options =
      PairConfig("xx", "en", proto::HMM_DECODER, dir_).hmm_decoder_options();
  KeepingContentProvider keeping;
  ASSERT_TRUE(keeping.SetHmmDecoderData(options));
  EXPECT_EQ(keeping.files(), tolva_testing::MakeEngineDataFiles(FactoryTestSpec()));

  // The provider then serves a wrapper as the directory did.
  HmmDecoderWrapper wrapper(&keeping);
  ASSERT_TRUE(wrapper.AppendModel(PairConfig("xx", "en", proto::HMM_DECODER, "")));
  EXPECT_EQ(wrapper.CreateTransliterator("xx", "en")->Transliterate("abc"), "ABC");

  // This provider does not take content, so the copy fails although the directory is still
  // complete.
  ContentProviderByFileHandle handles({});
  LogCapture log;
  EXPECT_FALSE(handles.SetHmmDecoderData(options));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("SetContent is not implemented yet"));
  // The scheme still names this file, so a fresh provider now fails on the missing data.
  std::filesystem::remove(dir_ + "/tokens.bin");
  EXPECT_FALSE(KeepingContentProvider().SetHmmDecoderData(options));

  // A scheme naming a file outside its directory is refused unread.
  scratch_.Write("outside.bin", "secret");
  // The file just written exists one level above `dir_`, so the load can't fail merely because
  // nothing is there; the name itself has to be refused.
  engine::hmm::proto::DataScheme escaping;
  engine::hmm::proto::DataInfo* entry = escaping.add_data_info();
  entry->set_data_id("outside");
  entry->set_location("../outside.bin");
  // Overwrites the good scheme in `dir_`, so the same `options` now lead to the escaping entry.
  scratch_.Write("xx/data_scheme.jpg", escaping.SerializeAsString());
  KeepingContentProvider refused;
  log.Clear();
  EXPECT_FALSE(refused.SetHmmDecoderData(options));
  // The error alone would not show that the content stayed out, so the provider's files are
  // checked too.
  EXPECT_THAT(refused.files(), Not(Contains(testing::Key("../outside.bin"))));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("Unable to load ../outside.bin of " + dir_ +
                       ": Refused package file name \"../outside.bin\": it has a \"..\" "
                       "component"));
}

}  // namespace
}  // namespace i18n_input::transliteration
