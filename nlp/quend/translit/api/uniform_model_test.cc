#include "nlp/quend/translit/api/uniform_model.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "testing/translator_data/rapid_response_rules.h"

namespace translit {
namespace api {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;
using ::testing_translit::RapidResponseRules;

// What the last probe was created and loaded with.
struct ProbeRecord {
  std::string language;
  std::string model_path;
  size_t resources = 0;
  int32_t top_k = 0;
  std::string service;
};
ProbeRecord last_probe;

// Answers "<" + text + ">". No kind of this build runs METHOD_CACHE, so the
// probe takes its name.
class CacheProbe : public TranslitModelInterface {
 public:
  CacheProbe(absl::string_view language, const TranslitModelConfig& config,
             absl::string_view rules, int32_t top_k, absl::string_view service)
      : TranslitModelInterface(language, config, rules, top_k, service,
                               /*accepts_whole_text=*/true) {}
  absl::Status Load() override {
    last_probe = {language_, std::string(model_path_), resource_to_file_handle_.size(),
                  top_k_, service_};
    return TranslitModelInterface::Load();
  }
  std::string ApplyModel(absl::string_view text) const override {
    return "<" + std::string(text) + ">";
  }
};
TOLVA_REGISTER_CLASS(TranslitModelRegisterer, CacheProbe, "CacheTranslitModel");

TEST(UniformModelTest, ModelPath) {
  const std::string models = "/memfile/translit/nlp/quend/translit/api/models";
  const std::shared_ptr<const vantor::device::mt::embedded::FileHandle> no_handle;
  struct {
    const char* name;
    ModelBuilder builder;
    std::string path;
  } cases[] = {
      {"store given", ModelBuilder().SetLanguage("hi").SetModelStore("compact"),
       models + "/compact/hi"},
      {"romanization target dropped",
       ModelBuilder().SetLanguage("hi").SetTgtScript("Latn").SetModelStore("compact"),
       models + "/compact/hi"},
      {"version", ModelBuilder().SetLanguage("hi").SetModelStore("full").SetVersion("7"),
       models + "/full/hi/version_7"},
      {"store from the overlay",
       ModelBuilder().SetLanguage("hi").SetService("translate_ondevice"),
       models + "/compact/hi"},
      {"store from neither", ModelBuilder().SetLanguage("hi"), models + "/full/hi"},
      {"path given",
       ModelBuilder().SetLanguage("hi").SetModelStore("compact").SetMethodType(METHOD_FST)
           .SetModelPath("/data/hi"),
       "/data/hi"},
      {"ICU needs no files",
       ModelBuilder().SetLanguage("hi").SetModelStore("compact").SetMethodType(METHOD_ICU),
       ""},
      {"delegate needs no files", ModelBuilder().SetLanguage("hi").SetMethodType(METHOD_DELEGATE),
       ""},
      {"files given as handles",
       ModelBuilder().SetLanguage("hi").SetResourceToFileHandle({{"model.fst", no_handle}}),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    absl::StatusOr<std::string> path = c.builder.Instance()->GetModelPath();
    ASSERT_TRUE(path.ok()) << path.status();
    EXPECT_EQ(*path, c.path);
  }
}

TEST(UniformModelTest, InfoIsTheRequestBeforeResolution) {
  EXPECT_EQ(ModelBuilder().SetLanguage("hi").SetModelStore("compact").Instance()->Info(),
            "method='METHOD_UNSPECIFIED' lang='hi' src_script='' tgt_script='' service='' "
            "model_path=''");
  EXPECT_EQ(ModelBuilder()
                .SetLanguage("hi")
                .SetMethodType(METHOD_ICU)
                .SetService("translate_ondevice")
                .SetModelPath("/p")
                .Instance()
                ->Info(),
            "method='METHOD_ICU' lang='hi' src_script='' tgt_script='' "
            "service='translate_ondevice' model_path='/p'");
}

TEST(UniformModelTest, EngineName) {
  struct {
    const char* language;
    const char* service;
    MethodType method;
    absl::StatusCode code;
    std::string message;
  } cases[] = {
      {"km", "translate_ondevice", METHOD_UNSPECIFIED, absl::StatusCode::kInvalidArgument,
       "Transliteration model: 'DelegateTranslitModel' is not supported. Check if the "
       "library is linked in."},
      {"uk_Latn", "translate_ondevice", METHOD_UNSPECIFIED,
       absl::StatusCode::kInvalidArgument, "Translit tag 'uk_latn' is not configured."},
      {"en", "translate_ondevice", METHOD_UNSPECIFIED, absl::StatusCode::kInvalidArgument,
       "Translit tag 'en' is not configured."},
      {"hi", "", static_cast<MethodType>(9), absl::StatusCode::kInvalidArgument,
       "Engine name not found for: 9"},
      {"hi", "", METHOD_CACHE, absl::StatusCode::kOk, "CacheTranslitModel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    absl::StatusOr<std::string> name = ModelBuilder()
                                           .SetLanguage(c.language)
                                           .SetService(c.service)
                                           .SetMethodType(c.method)
                                           .Instance()
                                           ->GetEngineName();
    EXPECT_EQ(name.status().code(), c.code);
    EXPECT_EQ(name.ok() ? *name : std::string(name.status().message()), c.message);
  }
  EXPECT_FALSE(UniformModel::IsRomanizerSupported("km", "translate_ondevice"));
  EXPECT_FALSE(UniformModel::IsRomanizerSupported("en", "translate_ondevice"));
  EXPECT_FALSE(UniformModel::RomanizerNeedsModelFiles("km", "translate_ondevice"));
}

TEST(UniformModelTest, BuildCreatesLoadsAndForwards) {
  absl::StatusOr<std::unique_ptr<const UniformModel>> model =
      ModelBuilder()
          .SetLanguage("hi")
          .SetMethodType(METHOD_CACHE)
          .SetModelStore("compact")
          .SetTopK(4)
          .SetService("translate_ondevice")
          .SetRapidResponse(RapidResponseRules({{"a", "A"}}))
          .Build();
  ASSERT_TRUE(model.ok()) << model.status();
  EXPECT_EQ(last_probe.language, "hi");
  EXPECT_EQ(last_probe.model_path, "/memfile/translit/nlp/quend/translit/api/models/compact/hi");
  EXPECT_EQ(last_probe.top_k, 4);
  EXPECT_EQ(last_probe.service, "translate_ondevice");
  EXPECT_EQ((*model)->GetTransliteration("a  b"), "A <> <b>");
  EXPECT_EQ((*model)->GetTransliteration("a\tb"), "<a\tb>");
  EXPECT_THAT((*model)->GetTopKTransliterations("a"), ElementsAre(Pair("A", 0.0f)));
}

TEST(UniformModelTest, RapidResponseBytesAreLoggedAsAnEscapedExcerpt) {
  // 100 kB of rules whose first source forges a log line of its own.
  std::vector<std::pair<std::string, std::string>> rules = {
      {"a\nI1216 00:00:00.000000 1 forged.cc:1] forged", "A"}};
  for (int i = 0; i < 2000; ++i) {
    rules.emplace_back("source " + std::to_string(i), std::string(40, 'z'));
  }
  const std::string bytes = RapidResponseRules(rules);
  ASSERT_GT(bytes.size(), 100000u);
  LogCapture log;
  ModelBuilder().SetLanguage("hi").SetModelStore("compact").SetRapidResponse(bytes).Instance();
  const std::vector<std::string> lines = log.Messages(absl::LogSeverity::kInfo);
  EXPECT_THAT(lines, Contains(AllOf(HasSubstr("rapid_response=\""),
                                    HasSubstr("\"... (" + std::to_string(bytes.size()) + " bytes)"),
                                    HasSubstr("\\nI1216 00:00:00"))));
  for (const std::string& line : lines) {
    EXPECT_THAT(line, Not(HasSubstr("\n")));
    EXPECT_LT(line.size(), 1000u);
  }
}

TEST(UniformModelTest, BuildFailures) {
  absl::StatusOr<std::unique_ptr<const UniformModel>> duplicate =
      ModelBuilder()
          .SetLanguage("hi")
          .SetMethodType(METHOD_CACHE)
          .SetRapidResponse(RapidResponseRules({{"a", "A"}, {"a", "B"}}))
          .Build();
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.status().code(), absl::StatusCode::kInternal);
  EXPECT_THAT(duplicate.status().message(), HasSubstr("Duplication of source: a"));
  EXPECT_THAT(duplicate.status().message(), HasSubstr("Load() failed for <hi, , >."));

  absl::StatusOr<std::unique_ptr<const UniformModel>> unsupported =
      ModelBuilder().SetLanguage("km").SetService("translate_ondevice").Build();
  ASSERT_FALSE(unsupported.ok());
  EXPECT_EQ(unsupported.status().code(), absl::StatusCode::kInvalidArgument);
}

}  // namespace
}  // namespace api
}  // namespace translit
