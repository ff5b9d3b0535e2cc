/*
 * Runs the HMM model on a tiny engine data set built in the test, created through the registry as
 * in normal use. SeparatedWordsSpec describes the data, which is either written to a scratch
 * directory or wrapped by Handles, and LoadedModel creates and loads a model from one of the two.
 * The first test expects the same answers from both sources; the second damages or removes files
 * and checks the status and the engine's log.
 */
#include "nlp/quend/translit/api/hmm_translit_model.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_models/small_engine_data_writer.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace translit {
namespace api {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// "x", "y" and "z" read as the words "ab_", "cd_" and "_", with a space
// between two words: the engine answers "xyz" with "ab_ cd_ _".
tolva_testing::EngineDataSpec SeparatedWordsSpec() {
  tolva_testing::EngineDataSpec spec;
  spec.token_language = 1;
  spec.tokens = {"x", "y", "z"};
  spec.words = {{{"x"}, "ab_", 10}, {{"y"}, "cd_", 10}, {{"z"}, "_", 10}};
  spec.bigrams = {{"ab_", "cd_", 5}, {"cd_", "_", 5}};
  spec.decoder_setting = tolva_testing::SmallEngineDecoderSetting();
  spec.decoder_setting.set_max_multi_state_viterbi_candidates(5);
  // The rule puts a space between two words of category 1. Without it the answer would be one
  // unbroken piece, and ApplyModel would take off only its last underscore.
  auto* rule = spec.decoder_setting.add_candidate_separator_rule();
  rule->set_previous_category(1);
  rule->set_next_category(1);
  rule->set_separator(" ");
  return spec;
}

// The map keys stay the engine's file names, because Load looks for the data scheme under its name
// among the handles.
ResourceToFileHandle Handles(const std::map<std::string, std::string>& files) {
  ResourceToFileHandle handles;
  for (const auto& [name, bytes] : files) {
    handles[name] = std::make_shared<vantor::device::mt::embedded::MemoryFileHandle>(bytes);
  }
  return handles;
}

// Failures to create and failures to load both come back as the status, so a returned model is
// ready for use. The language "xx" is what makes the pair read "(xx,en)" in the error messages.
absl::StatusOr<std::unique_ptr<TranslitModelInterface>> LoadedModel(
    const TranslitModelConfig& config) {
  absl::StatusOr<std::unique_ptr<TranslitModelInterface>> model =
      TranslitModelRegisterer::CreateByName("HMMTranslitModel", "xx", config, "", 1,
                                            "translate_ondevice");
  if (!model.ok()) return model.status();
  if (absl::Status loaded = (*model)->Load(); !loaded.ok()) return loaded;
  return model;
}

TEST(HMMTranslitModelTest, AnswersAreJoinedWithoutTheirWordEnds) {
  tolva_testing::ScratchDir dir;
  tolva_testing::WriteEngineData(SeparatedWordsSpec(), dir.Path("xx"));
  const std::string model_dir = dir.Path("xx");
  TranslitModelConfig from_dir;
  from_dir.model_path = model_dir;
  TranslitModelConfig from_handles;
  from_handles.resource_to_file_handle =
      Handles(tolva_testing::MakeEngineDataFiles(SeparatedWordsSpec()));
  // One set of expectations serves both sources, so a difference between the directory path and
  // the handle path of Load shows up here.
  for (const TranslitModelConfig* config : {&from_dir, &from_handles}) {
    absl::StatusOr<std::unique_ptr<TranslitModelInterface>> model = LoadedModel(*config);
    ASSERT_TRUE(model.ok()) << model.status();
    // The engine's "ab_ cd_ _": a lone "_" keeps its underscore.
    EXPECT_EQ((*model)->ApplyModel("xyz"), "abcd_");
    // The space and the line break of the input survive, while the spaces the engine puts between
    // words do not: "xy" is answered "ab_ cd_" and becomes "abcd", "z" stays "_", and "zx" becomes
    // "_ab".
    EXPECT_EQ((*model)->GetTransliteration("xy z\nzx"), "abcd _\n_ab");
    // No answer (65 keys are more than the engine takes): the input.
    const std::string long_word(65, 'x');
    EXPECT_EQ((*model)->ApplyModel(long_word), long_word);
    EXPECT_EQ((*model)->GetTransliteration(""), "");
  }
}

TEST(HMMTranslitModelTest, LoadFailsNamingThePair) {
  tolva_testing::ScratchDir dir;
  std::map<std::string, std::string> version_3 =
      tolva_testing::MakeEngineDataFiles(SeparatedWordsSpec());
  i18n_input::engine::hmm::proto::DataScheme scheme;
  // The data scheme is parsed, changed and serialised again, so the version number is the one
  // thing that differs from data that loads.
  ASSERT_TRUE(scheme.ParseFromString(version_3[tolva_testing::kEngineDataSchemeFile]));
  scheme.set_format_version(3);
  version_3[tolva_testing::kEngineDataSchemeFile] = scheme.SerializeAsString();
  std::map<std::string, std::string> no_settings =
      tolva_testing::MakeEngineDataFiles(SeparatedWordsSpec());
  no_settings.erase(tolva_testing::kEngineSettingSchemeFile);
  const std::string missing = dir.Path("missing");

  // An empty path selects the handles, a filled one the directory. With no files at all the data
  // scheme is not even named to the engine, so the complaint is about the setting scheme, as in
  // the case before.
  const struct {
    const char* name;
    TranslitModelConfig config;
    const char* logged;
  } cases[] = {
      {"format version 3", {"", Handles(version_3)},
       "The format version of the model(3) is incompatible with the hmm engine(2)."},
      {"no setting scheme", {"", Handles(no_settings)},
       "Unable to load build-in data at: setting_scheme.jpg'."},
      {"no files at all", {"", {}}, "Unable to load build-in data at: setting_scheme.jpg'."},
      {"missing directory", {missing, {}}, "Unable to load "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture has to exist before the load it observes. A new one for each case keeps a
    // message of an earlier case from satisfying a later check.
    LogCapture log;
    absl::StatusOr<std::unique_ptr<TranslitModelInterface>> model = LoadedModel(c.config);
    ASSERT_FALSE(model.ok());
    EXPECT_EQ(model.status().code(), absl::StatusCode::kInternal);
    EXPECT_THAT(model.status().message(), HasSubstr("(xx,en)"));
    // The status names just the pair; the cause is found only in the engine's error log. The texts
    // are compared as prefixes, which for the missing directory leaves the changing scratch path
    // out.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(testing::StartsWith(c.logged)));
  }
}

}  // namespace
}  // namespace api
}  // namespace translit
