/*
 * Exercises the selector and PostprocComponentFactory together. Tests of the selector share the
 * process-wide factory, so components made by one test are visible to the next, while the
 * collision and counter tests use a local factory to stay independent. A component defined here
 * breaks the token count on purpose, which drives the selector into its error path and lets the
 * test read what was logged.
 */
#include "nlp/postproc/legacy/post_processor_selector.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "nlp/postproc/postproc_component_factory.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

namespace languages = i18n::languages;
using legacy_postproc::PostProcessorSelector;

// Serves a language past the table and merges its first two tokens.
class TokenMergingTestPostprocessor : public PostprocComponent {
 public:
  // Sets a language the selector's constructor does not cover, so the component cannot collide
  // with one of the built-in ones.
  absl::Status Initialize(const std::string&) override {
    language_ = languages::NUM_LANGUAGES;
    return absl::OkStatus();
  }
  absl::Status Postprocess(const PostprocOptions&, PreProcText* text) const override {
    // Ignores the input and always leaves two tokens. It reports success, so the error seen by the
    // test must come from the selector's count check.
    text->Set("merged tokens");
    return absl::OkStatus();
  }
};
REGISTER_NLP_COMPONENT(PostprocComponent, TokenMergingTestPostprocessor);

TEST(PostProcessorSelectorTest, FirstUseCreatesOneComponentPerLanguage) {
  // Called for its side effect: the constructor fills the singleton factory that is inspected
  // below.
  PostProcessorSelector::GetSingletonPostProcessorSelector();
  PostprocComponentFactory* factory = PostprocComponentFactory::GetSingletonFactory();
  std::vector<const PostprocComponent*> all;
  factory->GetAllComponents(&all);
  int table_components = 0;
  // Adds 1 for each language number below 183. The filter leaves out the merging component, which
  // the Failures test puts in the same factory if it has run earlier.
  for (const PostprocComponent* c : all) table_components += c->Language() < 183;
  EXPECT_EQ(table_components, 183);
  PostprocComponent* english = factory->GetComponent(languages::ENGLISH);
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(english->GetName(), "LatinPostprocessor");
  EXPECT_EQ(english->GetShortName(), "en");
  EXPECT_EQ(factory->GetComponent(std::string("en")), english);
  EXPECT_EQ(factory->GetComponent(languages::THAI)->GetName(), "ThaiPostprocessor");
  EXPECT_EQ(factory->GetComponent(languages::PORTUGUESE)->GetName(), "LatinPostprocessor");
  EXPECT_EQ(factory->GetComponent(languages::CHINESE_T)->GetShortName(), "zh-TW");
  // A second request of a spec gives the same component.
  EXPECT_EQ(factory->CreateComponent("LatinPostprocessor/en:language=ENGLISH"), english);
  EXPECT_EQ(factory->CreateComponent("NoSuchPostprocessor/x"), nullptr);
}

// The Kazakh case shows that straight quotes alternate: the first opens, the second closes and the
// third opens again, even with nothing after it. In the Korean case the particles join the word
// before them, while the words stay apart.
TEST(PostProcessorSelectorTest, PostProcessString) {
  const PostProcessorSelector* selector = PostProcessorSelector::GetSingletonPostProcessorSelector();
  const struct {
    languages::Language language;
    const char* in;
    const char* out;
  } cases[] = {
      {languages::CHINESE, "我 喜欢 Apple 手机", "我喜欢Apple手机"},
      {languages::CHINESE, "你好 , 世界 .", "你好，世界。"},
      {languages::JAPANESE, "はい , そう です .", "はい、そうです。"},
      {languages::KOREAN, "나 는 사과 를 먹었다 .", "나는 사과를 먹었다."},
      {languages::THAI, "ผม ชอบ Apple มาก", "ผมชอบ Apple มาก"},
      {languages::ARABIC, "50%", "50\u066A"},
      {languages::KAZAKH, "\" a \" b \"", "\u00ABA\u00BB b \u00AB"},
      {languages::ENGLISH, "i do n't know .", "I don't know."},
  };
  for (const auto& c : cases) {
    PreProcText text;
    // An OK status also proves that the token count held: "我喜欢Apple手机" prints without spaces but
    // still has four tokens.
    ASSERT_TRUE(selector->PostProcessString(c.language, c.in, "", false, false, &text).ok());
    EXPECT_EQ(text.GetRawString(" ", "\n"), c.out) << c.in;
  }
}

TEST(PostProcessorSelectorTest, Failures) {
  const PostProcessorSelector* selector = PostProcessorSelector::GetSingletonPostProcessorSelector();
  absl::Status status = selector->PostProcess(languages::ENGLISH, "", false, false, nullptr);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "pptext is null");

  PostprocComponentFactory* factory = PostprocComponentFactory::GetSingletonFactory();
  // Registering the class does not create an instance. One must be put into the singleton factory,
  // since that is where the selector looks up NUM_LANGUAGES.
  ASSERT_NE(factory->CreateComponent("TokenMergingTestPostprocessor/merge_test"), nullptr);
  PreProcText text;
  ::LogCapture log_capture;
  // Three tokens go in and the component leaves two, so the counts differ.
  status = selector->PostProcessString(languages::NUM_LANGUAGES, "three separate tokens",
                                       "secret source", false, false, &text);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), "Postprocessing changed the number of tokens.");
  EXPECT_EQ(text.NTokens(), 2);
  const std::vector<std::string> errors = log_capture.Messages(absl::LogSeverity::kError);
  // Without this check the loop below would pass when nothing was logged at all.
  ASSERT_FALSE(errors.empty());
  for (const std::string& line : errors) {
    // "secret" stands in the source and "separate" in the translation, so neither user text may
    // reach the error log.
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("separate"), std::string::npos) << line;
  }
}

// The short names "a" and "b" differ, so the clash is on the language alone. The rejected
// component must not stay reachable by its short name either.
TEST(PostprocComponentFactoryTest, LanguageCollisionKeepsFirst) {
  PostprocComponentFactory factory;
  PostprocComponent* first = factory.CreateComponent("LatinPostprocessor/a:language=FRENCH");
  ASSERT_NE(first, nullptr);
  ::LogCapture log_capture;
  EXPECT_EQ(factory.CreateComponent("LatinPostprocessor/b:language=FRENCH"), nullptr);
  EXPECT_EQ(factory.GetComponent(languages::FRENCH), first);
  EXPECT_EQ(factory.GetComponent(std::string("b")), nullptr);
  bool logged = false;
  for (const std::string& line : log_capture.Messages(absl::LogSeverity::kError)) {
    logged |= line.find("Double insertion of component for language: FRENCH. ") !=
              std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST(PostprocComponentFactoryTest, Counters) {
  PostprocComponentFactory factory;
  PostprocComponent* c = factory.CreateComponent("LatinPostprocessor/c:language=GERMAN");
  ASSERT_NE(c, nullptr);
  c->IncrementCounter("x");
  c->IncrementCounterBy("x", 2);
  PostprocComponent::Counters counters;
  factory.ExtractAndClearCounters(&counters);
  // One increment plus one of 2 gives 3.
  EXPECT_EQ(counters["x"], 3u);
  c->IncrementCounter("y");
  // A null target drops the counts instead of handing them over.
  c->ClearCounters(nullptr);
  // The map still holds "x" from the first extraction. Once it is emptied, the final check shows
  // both that "y" was dropped and that extraction had reset "x".
  counters.clear();
  factory.ExtractAndClearCounters(&counters);
  EXPECT_TRUE(counters.empty());
}

}  // namespace
}  // namespace nlp
