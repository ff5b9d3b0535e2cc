/*
 * Pins the exact text of DebugString by comparing whole strings, so a changed label, order, tab or
 * newline fails a test. Each test fills a fresh instance by hand and runs no translation stage, so
 * the values need not fit together as real output would.
 */
#include "translating/offline/base/translate_instance.h"

#include "gtest/gtest.h"

namespace translating::offline::translator::base {
namespace {

TEST(TranslateInstanceTest, DebugStringOfRawQueryAndTranslationOnly) {
  TranslateInstance instance;
  instance.raw_query = "Hallo";
  instance.translation = "Hello";
  EXPECT_EQ(instance.DebugString(),
            "Query (raw): Hallo\nTranslation (before postprocess): Hello");
}

// `white_space_before` stays empty, so the expected text goes straight from the parted tokens to
// the translation ids.
TEST(TranslateInstanceTest, DebugStringPrintsEveryStageInOrder) {
  TranslateInstance instance;
  instance.raw_query = "Guten Morgen";
  instance.preprocessor_output_tokens = {"guten", "morgen"};
  instance.tokenizer_output_tokens = {"gut", "en", "morgen"};
  instance.tokenizer_output_ids = {5, 17, -1};
  // Filled although the expected text lacks it: a line printed for it would break the comparison.
  instance.source_token_starts = {0, 2};
  instance.parted_from_sign = {1};
  instance.model_output_ids = {8, 9, 2};
  instance.model_output_attention_prob = {{0.25f, 0.75f}};
  instance.model_output_tokens = {"good", "to", "morrow"};
  instance.detokenizer_output_tokens = {"good", "tomorrow"};
  instance.target_token_starts = {0, 1};
  // Chosen for the number format: 0.1234567 is rounded to six significant digits, and 1e-7 takes
  // the exponent form.
  instance.detokenizer_output_alignment_prob = {{0.9f, 0.1234567f},
                                                {1e-7f, 0.5f}};
  // One token with a space inside: the joined line looks like two words, but the table has a
  // single column, hence one value per row below.
  instance.rapid_response_output_tokens = {"Good morning"};
  // 250000 has six digits and so still prints in full; from 1000000 on, "%g" would switch to an
  // exponent.
  instance.rapid_response_output_alignment_prob = {{0.5f}, {250000.0f}};
  instance.translation = "Good morning";
  // Token starts and the model's own attention are not printed; floats
  // print as "%g".
  EXPECT_EQ(instance.DebugString(),
            "Query (raw): Guten Morgen\n"
            "Query (after preprocess): guten morgen\n"
            "Query (after tokenizer): gut en morgen\n"
            "Query ids (after tokenizer): 5 17 -1\n"
            "Parted from a sign: 1\n"
            "Translation ids: 8 9 2\n"
            "Translation (raw): good to morrow\n"
            "Translation (after detokenizer): good tomorrow\n"
            "Alignment probability:\n"
            "\tgood\ttomorrow\n"
            "guten\t0.9\t0.123457\n"
            "morgen\t1e-07\t0.5\n"
            "Translation (after rapid response): Good morning\n"
            "Alignment probability (after rapid response):\n"
            "\tGood morning\n"
            "guten\t0.5\n"
            "morgen\t250000\n"
            "Translation (before postprocess): Good morning");
}

// With no target tokens the header shrinks to its leading tab, and the line for detokenized tokens
// is absent.
TEST(TranslateInstanceTest, AlignmentRowsWithoutSourceTokensOrValues) {
  TranslateInstance instance;
  // Two rows against one source token: the first is labelled "a" but has no values, the second has
  // a value but no label.
  instance.detokenizer_output_alignment_prob = {{}, {1.5f}};
  instance.preprocessor_output_tokens = {"a"};
  // A row past the source tokens gets an empty label instead of reading
  // past them; an empty row still has its separator.
  EXPECT_EQ(instance.DebugString(),
            "Query (raw): \n"
            "Query (after preprocess): a\n"
            "Alignment probability:\n"
            "\t\n"
            "a\t\n"
            "\t1.5\n"
            "Translation (before postprocess): ");
}

}  // namespace
}  // namespace translating::offline::translator::base
