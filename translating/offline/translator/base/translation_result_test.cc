/*
 * Pins the exact debug text of a translation result, blank lines included, for a filled result,
 * one without instances and a default one. The strings are compared whole, so a change to the
 * wording of TranslateInstance's debug text also fails the first test.
 */
#include "translating/offline/translator/base/translation_result.h"

#include "gtest/gtest.h"

namespace translating::offline::translator::base {
namespace {

TEST(TranslationResultTest, DebugStringHeadsEachInstance) {
  TranslationResult result;
  result.source_language = "de";
  result.target_language = "en";
  result.has_period_trick = true;
  result.full_translation = "Hello. Bye.";
  result.instances.resize(2);
  result.instances[0].raw_query = "Hallo.";
  result.instances[0].translation = "Hello.";
  result.instances[1].raw_query = "Tschüss.";
  result.instances[1].translation = "Bye.";
  // The second label directly follows "Hello." because nothing separates the instances.
  EXPECT_EQ(result.DebugString(),
            "\nSource language: de, target language: en\n"
            "\nHas period trick: 1\n"
            "\nFull translation: Hello. Bye.\n"
            "Translate Instance: \n"
            "Query (raw): Hallo.\nTranslation (before postprocess): Hello."
            "Translate Instance: \n"
            "Query (raw): Tschüss.\nTranslation (before postprocess): Bye.");
}

// Leaves has_period_trick unset, so the 0 comes from the member's default.
TEST(TranslationResultTest, DebugStringWithoutInstancesEndsAfterTranslation) {
  TranslationResult result;
  result.source_language = "de";
  result.target_language = "en";
  result.full_translation = "Hello";
  EXPECT_EQ(result.DebugString(),
            "\nSource language: de, target language: en\n"
            "\nHas period trick: 0\n"
            "\nFull translation: Hello\n");
}

// Empty fields keep their labels, so the layout of the header does not depend on which values are
// set.
TEST(TranslationResultTest, DefaultResultHasNoPeriodTrick) {
  EXPECT_EQ(TranslationResult().DebugString(),
            "\nSource language: , target language: \n"
            "\nHas period trick: 0\n"
            "\nFull translation: \n");
}

}  // namespace
}  // namespace translating::offline::translator::base
