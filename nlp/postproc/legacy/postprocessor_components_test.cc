/*
 * Checks the component wrappers without the selector: that the classes are registered, how
 * Initialize treats its options, and that a component made by a local factory reaches its
 * post-processor.
 */
#include "nlp/postproc/legacy/postprocessor_components.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/postproc/postproc_component_factory.h"

namespace nlp {
namespace {

namespace languages = i18n::languages;

TEST(PostprocessorComponentsTest, AllNineRegistered) {
  const std::vector<std::string> names = NLPComponentRegistrar<PostprocComponent>::ListComponents();
  for (const char* name :
       {"ArabicPostprocessor", "ChinesePostprocessor", "DandaPostprocessor",
        "JapanesePostprocessor", "KazakhPostprocessor", "KoreanPostprocessor",
        "LatinPostprocessor", "PolynesianPostprocessor", "ThaiPostprocessor"}) {
    // Registered names carry the group as a prefix, for example
    // "nlp::PostprocComponent::ThaiPostprocessor". Contains allows further components to be linked
    // in.
    EXPECT_THAT(names, testing::Contains(std::string("nlp::PostprocComponent::") + name));
  }
}

// One object is initialised three times: each later call replaces the language and the
// post-processor. The class takes any known language, so MARATHI works here although the
// selector's table does not list it.
TEST(PostprocessorComponentsTest, Options) {
  DandaPostprocessor danda;
  EXPECT_TRUE(danda.Initialize("").ok());
  EXPECT_EQ(danda.Language(), languages::UNKNOWN_LANGUAGE);
  EXPECT_TRUE(danda.Initialize("language=Hindi").ok());
  EXPECT_EQ(danda.Language(), languages::HINDI);
  EXPECT_TRUE(danda.Initialize("language=MARATHI").ok());
  EXPECT_EQ(danda.Language(), languages::MARATHI);
  PreProcText text("नमस्ते .");
  ASSERT_TRUE(danda.Postprocess(PostprocOptions(languages::MARATHI), &text).ok());
  EXPECT_EQ(text.GetRawString(" ", "\n"), "नमस्ते.");

  ArabicPostprocessor arabic;
  absl::Status status = arabic.Initialize("language=xx");
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Could not parse language 'xx'");
  // The key is checked before the value, so a valid language name does not help.
  status = arabic.Initialize("lang=ARABIC");
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Unknown option \"lang\"");
}

TEST(PostprocessorComponentsTest, Polynesian) {
  PostprocComponentFactory factory;
  PostprocComponent* c =
      factory.CreateComponent("PolynesianPostprocessor/haw:language=HAWAIIAN");
  ASSERT_NE(c, nullptr);
  // The two apostrophes fare differently: the one inside "Hawai'i" becomes the letter ʻ, while the
  // one that begins "'aloha" stays and removes the space before it.
  PreProcText text("Hawai'i 'aloha");
  ASSERT_TRUE(c->Postprocess(PostprocOptions(languages::HAWAIIAN, "", true, false), &text).ok());
  // A token that begins with an apostrophe joins the word before.
  EXPECT_EQ(text.GetRawString(" ", "\n"), "Hawaiʻi'aloha");
}

}  // namespace
}  // namespace nlp
