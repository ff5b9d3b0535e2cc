#include "nlp/quend/translit/api/translit_model_factory.h"

#include <string>
#include <vector>

#include "absl/strings/match.h"

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "file/memfile/memfile.h"
#include "nlp/quend/pipeline/pipeline.pb.h"
#include "testing/cjk_data/kenro_demo_model.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_models/small_engine_data_writer.h"
#include "testing/packages/demo_package/translit_demo_engines.h"

namespace {

using ::nlp_quend::pipeline::ExecGraphDef;
using ::nlp_quend::pipeline::FunctionDef;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;
using translit::api::TranslitModelFactory;

constexpr char kService[] = "translate_ondevice";

// The engines this program links: FST, ICU, Kenro and HMM, as the
// translation front end does.
TEST(TranslitModelFactoryTest, WhichLanguagesHaveARomanizer) {
  for (const char* language : {"hi", "ja", "ko", "ne", "ru", "yue", "xx", "zh"}) {
    EXPECT_TRUE(TranslitModelFactory::IsRomanizerSupported(language, kService)) << language;
  }
  // km, lo, my and yi name an engine that is not built; zh_TW and en none.
  for (const char* language : {"km", "lo", "my", "yi", "zh_TW", "en"}) {
    EXPECT_FALSE(TranslitModelFactory::IsRomanizerSupported(language, kService)) << language;
  }
  // ICU romanizes from rules compiled into the program.
  for (const char* language : {"ne", "si", "yue", "ru"}) {
    EXPECT_FALSE(TranslitModelFactory::RomanizerNeedsModelFiles(language, kService)) << language;
  }
  for (const char* language : {"hi", "ja", "ko", "zh"}) {
    EXPECT_TRUE(TranslitModelFactory::RomanizerNeedsModelFiles(language, kService)) << language;
  }
}

TEST(TranslitModelFactoryTest, RomanizerWithoutFilesUsesTheCompiledInRules) {
  auto model = TranslitModelFactory::CompactRomanizer("ru", kService, "", "", {});
  ASSERT_TRUE(model.ok()) << model.status();
  EXPECT_EQ((*model)->GetTransliteration("щука и юрий"), "shchuka i yuriy");
}

TEST(TranslitModelFactoryTest, RomanizerWithoutItsModelFileFails) {
  // No path and no files: the compact store's place in the program, which
  // holds no Hindi model.
  auto model = TranslitModelFactory::CompactRomanizer("hi", kService, "", "", {});
  ASSERT_FALSE(model.ok());
  EXPECT_THAT(model.status().message(),
              HasSubstr("Could not read FST file: "
                        "/memfile/translit/nlp/quend/translit/api/models/compact/hi/model.fst"));
  EXPECT_THAT(model.status().message(), HasSubstr("Load() failed for <hi, , >."));
}

// The en_ja demo package's reading model: kana read as themselves, a few
// kanji words from its dictionary.
TEST(TranslitModelFactoryTest, JapaneseRomanizerReadsThePackageModel) {
  tolva_testing::ScratchDir dir;
  dir.Write("translit_ja/model.data", tolva_testing::KenroDemoModelData());
  auto model =
      TranslitModelFactory::CompactRomanizer("ja", kService, "", dir.Path("translit_ja"), {});
  ASSERT_TRUE(model.ok()) << model.status();
  const std::pair<const char*, const char*> cases[] = {
      {"きょうは", "kyouha"},        {"まっちゃ", "mattya"}, {"きんえん", "kin'en"},
      {"ゔぁいおりん", "vaiorin"}, {"東京", "toukyou"},
  };
  for (const auto& [text, romaji] : cases) {
    EXPECT_EQ((*model)->GetTransliteration(text), romaji) << text;
  }
  // 2,049 bytes, one more than the tokenizer takes: the text comes back.
  std::string long_text;
  for (int i = 0; i < 683; ++i) long_text += "あ";
  ASSERT_EQ(long_text.size(), 2049u);
  LogCapture log;
  EXPECT_EQ((*model)->GetTransliteration(long_text), long_text);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), Contains("Input is too long"));

  dir.Write("other/model.fst", "x");
  auto missing =
      TranslitModelFactory::CompactRomanizer("ja", kService, "", dir.Path("other"), {});
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(missing.status().message(), HasSubstr("Couldn't access model file from: '"));
}

// The en_ko and en_zh demo packages' engine data, read through the
// input-method engine.
TEST(TranslitModelFactoryTest, KoreanAndChineseRomanizersReadTheirEngineData) {
  tolva_testing::ScratchDir dir;
  tolva_testing::WriteEngineData(tolva_testing::KoTranslitDemoSpec(), dir.Path("translit_ko"));
  tolva_testing::WriteEngineData(tolva_testing::ZhTranslitDemoSpec(), dir.Path("translit_zh"));
  const struct {
    const char* language;
    const char* text;
    const char* romanized;
  } cases[] = {
      {"ko", "한국", "hanguk"},
      {"ko", "국어", "gugeo"},
      {"ko", "서울", "seoul"},
      // A compound final consonant has no pronunciation: the word stays.
      {"ko", "닭", "닭"},
      {"ko", "_", "_"},
      {"ko", "서울 한국", "seoul hanguk"},
      {"zh", "中国", "zhōngguó"},
      {"zh", "你好", "nǐhǎo"},
      {"zh", "人", "rén"},
      {"zh", "猫", "猫"},
      // No word-end mark before punctuation or text passed through.
      {"zh", "中国人。", "zhōngguórén。"},
      {"zh", "中国猫", "zhōngguó猫"},
  };
  for (const auto& c : cases) {
    auto model = TranslitModelFactory::CompactRomanizer(
        c.language, kService, "", dir.Path(std::string("translit_") + c.language), {});
    ASSERT_TRUE(model.ok()) << model.status();
    EXPECT_EQ((*model)->GetTransliteration(c.text), c.romanized) << c.text;
  }
  // Without its engine data the romanizer is not built.
  auto missing = TranslitModelFactory::CompactRomanizer("ko", kService, "", dir.Path("none"), {});
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(missing.status().message(), HasSubstr("(ko,en)"));
}

TEST(TranslitModelFactoryTest, UnsupportedLanguageIsNotBuilt) {
  auto model = TranslitModelFactory::CompactRomanizer("km", kService, "", "/nonexistent", {});
  EXPECT_EQ(model.status().code(), absl::StatusCode::kInvalidArgument);
}

// The builder logs the root it starts from first.
std::string FirstRoot(const LogCapture& log) {
  for (const std::string& message : log.Messages(absl::LogSeverity::kInfo)) {
    if (absl::StartsWith(message, "Building pipeline function: ")) {
      return message.substr(sizeof("Building pipeline function: ") - 1);
    }
  }
  return "";
}

TEST(TranslitModelFactoryTest, CompositeModelsStartAtTheTagOfTheirScripts) {
  LogCapture log;
  auto romanizer = TranslitModelFactory::Romanizer("hi", 1, kService);
  ASSERT_TRUE(romanizer.ok()) << romanizer.status();
  EXPECT_EQ(FirstRoot(log), "hi");
  EXPECT_THAT((*romanizer)->Info(), StartsWith("CompositeModel with FunctionInitParams=\n"));
  EXPECT_THAT((*romanizer)->Info(), HasSubstr("language: \"hi\""));
  EXPECT_THAT((*romanizer)->Info(), HasSubstr("service: \"translate_ondevice\""));

  log.Clear();
  auto deromanizer = TranslitModelFactory::Deromanizer("hi", 1, kService);
  ASSERT_TRUE(deromanizer.ok()) << deromanizer.status();
  EXPECT_EQ(FirstRoot(log), "hi_latn");
  EXPECT_THAT((*deromanizer)->Info(), HasSubstr("src_script: \"Latn\""));
}

// A graph of a test service, mounted where the component looks for it.
class CompositeGraph {
 public:
  explicit CompositeGraph(const ExecGraphDef& graph)
      : bytes_(graph.SerializeAsString()),
        file_("/memfile/nlp/quend/translit/api/pipeline/config/composite_test.binarypb", bytes_,
              DISALLOW_MMAP) {}

 private:
  std::string bytes_;
  RegisteredMemFile file_;
};

void AddNode(ExecGraphDef* graph, const std::string& name, FunctionDef::Composer composer,
             const std::vector<std::string>& functions) {
  FunctionDef* node = graph->add_function_defs();
  node->add_name(name);
  node->set_composer(composer);
  for (const std::string& f : functions) node->add_functions(f);
}

TEST(TranslitModelFactoryTest, CompositeModelFallsBackToTheInputWithoutAnItem) {
  ExecGraphDef graph;
  AddNode(&graph, "hi", FunctionDef::CASCADE, {});  // never an item
  AddNode(&graph, "hi_latn", FunctionDef::PIPE, {"lowercase"});
  AddNode(&graph, "ta", FunctionDef::SWITCH_AT_LOAD, {"is_romanize", "hi"});
  CompositeGraph mounted(graph);

  auto empty = TranslitModelFactory::Romanizer("hi", 3, "composite_test");
  ASSERT_TRUE(empty.ok()) << empty.status();
  EXPECT_EQ((*empty)->GetTransliteration("नमस्ते"), "नमस्ते");
  EXPECT_THAT((*empty)->GetTopKTransliterations("नमस्ते"), ElementsAre(Pair("नमस्ते", 1.0f)));

  auto lower = TranslitModelFactory::Deromanizer("hi", 2, "composite_test");
  ASSERT_TRUE(lower.ok()) << lower.status();
  EXPECT_EQ((*lower)->GetTransliteration("ÀB"), "ab");
  EXPECT_THAT((*lower)->GetTopKTransliterations("ÀB"), ElementsAre(Pair("ab", 0.0f)));

  // Build failures come back unchanged.
  auto broken = TranslitModelFactory::Romanizer("ta", 1, "composite_test");
  EXPECT_EQ(broken.status().code(), absl::StatusCode::kInternal);
  EXPECT_THAT(broken.status().message(), HasSubstr("function_names.size() == 3"));
}

}  // namespace
