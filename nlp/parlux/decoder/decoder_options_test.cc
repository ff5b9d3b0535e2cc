/*
 * Checks how options text becomes records, what is refused, and the exact printed form. Most cases
 * build a message, frame it with OptionsText and parse it, then look at the records; the refusal
 * tests also capture the log, since its lines tell which check stopped the text. The merging of
 * repeated modes and the survival of the language model pointer are checked across two parses.
 */
#include "nlp/parlux/decoder/decoder_options.h"

#include <sstream>
#include <string>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/parlux/decoder_options.pb.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The count is the size in bytes of the serialized message, which may itself hold zero bytes or
// colons.
std::string OptionsText(const parlux::DecoderOptions& message) {
  const std::string bytes = message.SerializeAsString();
  return absl::StrCat(bytes.size(), ":", bytes);
}

TEST(DecoderOptionsTest, EmptyMessage) {
  DecoderOptions options;
  // Starts from another language so that the parse is seen to overwrite it with the message's
  // default, 0.
  options.src_lang = i18n::languages::FRENCH;
  EXPECT_TRUE(options.ParseFromString("0:"));
  EXPECT_EQ(options.src_lang, 0);
  EXPECT_EQ(options.trg_lang, 0);
  EXPECT_TRUE(options.mode_options.empty());
  EXPECT_EQ(options.offline_lm, nullptr);
}

TEST(DecoderOptionsTest, RefusesBadText) {
  LogCapture log;
  DecoderOptions options;
  // The five texts fail for different reasons: 12 bytes promised but 5 given, no number, a
  // negative count, an empty count, and three bytes that do arrive but form a varint with no end.
  // The expected log lines follow this order.
  EXPECT_FALSE(options.ParseFromString(std::string("12:") + std::string(5, '\x08')));
  EXPECT_FALSE(options.ParseFromString("abc:"));
  EXPECT_FALSE(options.ParseFromString("-1:"));
  EXPECT_FALSE(options.ParseFromString(""));
  EXPECT_FALSE(options.ParseFromString("3:\xff\xff\xff"));
  EXPECT_THAT(log.Messages(),
              ElementsAre("Could not parse proto buffer.", "Could not parse number from 'abc'",
                          "Could not parse proto buffer.", "Could not parse number from ''",
                          "Could not parse proto buffer."));
  EXPECT_TRUE(options.mode_options.empty());

  // Preset to the opposite of the expected result, so a constructor that never wrote the flag
  // would fail the test.
  bool ok = true;
  DecoderOptions flagged("x1:", &ok);
  EXPECT_FALSE(ok);
  DecoderOptions good("0:", &ok);
  EXPECT_TRUE(ok);
}

TEST(DecoderOptionsTest, ModeEntries) {
  parlux::DecoderOptions message;
  message.set_src_lang(i18n::languages::ENGLISH);
  message.set_trg_lang(i18n::languages::GERMAN);
  message.add_mode_options()->set_mode(parlux::CAMERA);  // only field 1
  // No mode is set here, so the entry takes the message's default, TEXT, and shares a record with
  // text2.
  parlux::DecoderModeOptions* text1 = message.add_mode_options();
  text1->add_lm_weight(0.1f);
  text1->add_lm_weight(0.2f);
  text1->set_pt_weight(2.0f);
  text1->set_preproc_todo("first");
  parlux::DecoderModeOptions* text2 = message.add_mode_options();
  text2->set_mode(parlux::TEXT);
  text2->add_lm_weight(0.3f);
  text2->add_lm_weight(0.4f);
  text2->set_monotone_weight(-0.5f);
  text2->set_ngram_order(4);
  text2->set_jump_width(3);
  text2->set_beamsize_cardinality(7);
  text2->set_beamsize_coverage(8);
  text2->set_mode_flag(true);
  // A trailing byte after the counted message is not read.
  const std::string text = OptionsText(message) + "#";

  const DecoderOptions options(text);
  EXPECT_EQ(options.src_lang, i18n::languages::ENGLISH);
  EXPECT_EQ(options.trg_lang, i18n::languages::GERMAN);
  ASSERT_EQ(options.mode_options.size(), 2u);

  const DecoderModeOptions& camera = options.mode_options.at(parlux::CAMERA);
  // These are the message's defaults; a default-constructed record would hold zeros instead.
  EXPECT_EQ(camera.pt_weight, 1.0f);
  EXPECT_EQ(camera.lm_order, 3);
  EXPECT_EQ(camera.beamsize_cardinality, 5);
  EXPECT_EQ(camera.beamsize_coverage, 5);
  EXPECT_EQ(camera.jump_width, 0);
  EXPECT_TRUE(camera.lm_weight.empty());

  // Two entries of one mode: the later scalars (defaults included), both
  // weight lists.
  const DecoderModeOptions& text_mode = options.mode_options.at(parlux::TEXT);
  EXPECT_THAT(text_mode.lm_weight, ElementsAre(0.1f, 0.2f, 0.3f, 0.4f));
  // The first entry's 2.0 is replaced by the default 1.0 that text2 never set, and "first"
  // likewise gives way to an empty string.
  EXPECT_EQ(text_mode.pt_weight, 1.0f);
  EXPECT_EQ(text_mode.preproc_todo, "");
  EXPECT_EQ(text_mode.monotone_weight, -0.5f);
  EXPECT_EQ(text_mode.lm_order, 4);
  EXPECT_EQ(text_mode.jump_width, 3);
  EXPECT_EQ(text_mode.beamsize_cardinality, 7);
  EXPECT_EQ(text_mode.beamsize_coverage, 8);
  EXPECT_TRUE(text_mode.mode_flag);

  // Parsing again appends to the weights and keeps the language model.
  DecoderOptions again = options;
  // Any distinct address will do, as the pointer is only compared and never followed.
  const auto* lm = reinterpret_cast<const OfflineLMApproxMap*>(&again);
  again.offline_lm = lm;
  ASSERT_TRUE(again.ParseFromString(text));
  // The four weights copied from options plus the same four parsed again.
  EXPECT_EQ(again.mode_options.at(parlux::TEXT).lm_weight.size(), 8u);
  EXPECT_EQ(again.offline_lm, lm);
}

TEST(DecoderOptionsTest, RefusesValuesTheRecordsCannotHold) {
  LogCapture log;
  parlux::DecoderOptions message;
  // 0x80000000 is the first value above the int32 maximum; 0x7fffffff below is the largest one
  // accepted.
  message.add_mode_options()->set_beamsize_coverage(0x80000000u);
  DecoderOptions options;
  EXPECT_FALSE(options.ParseFromString(OptionsText(message)));
  message.mutable_mode_options(0)->set_beamsize_coverage(0x7fffffffu);
  EXPECT_TRUE(options.ParseFromString(OptionsText(message)));
  EXPECT_EQ(options.mode_options.at(parlux::TEXT).beamsize_coverage, 0x7fffffff);

  DecoderOptions kept;
  ASSERT_TRUE(kept.ParseFromString("0:"));
  // The message still carries a valid mode entry, so the empty map at the end shows that a bad
  // language stops the parse before modes are copied. The value must stay at or above
  // NUM_LANGUAGES for this case to hold.
  message.set_src_lang(183);
  EXPECT_FALSE(kept.ParseFromString(OptionsText(message)));
  message.set_src_lang(-1);
  EXPECT_FALSE(kept.ParseFromString(OptionsText(message)));
  EXPECT_TRUE(kept.mode_options.empty());
  // One line for the oversized beam and one for each bad language; the successful parses log
  // nothing.
  EXPECT_EQ(log.Messages().size(), 3u);
}

TEST(DecoderOptionsDeathTest, CheckingConstructor) {
  // The pattern is the expression text that CHECK prints, with its parentheses escaped for the
  // regular expression.
  EXPECT_DEATH(DecoderOptions("zz:"), "ParseFromString\\(s\\)");
}

TEST(DecoderOptionsTest, PrintedForm) {
  DecoderOptions options;
  options.src_lang = i18n::languages::ENGLISH;
  options.trg_lang = i18n::languages::FRENCH;
  DecoderModeOptions& text = options.mode_options[parlux::TEXT];
  text.pt_weight = 1.5f;
  text.lm_weight = {0.25f, 2.0f};
  text.monotone_weight = 0.5f;
  text.jump_width = 2;
  text.beamsize_cardinality = 5;
  text.beamsize_coverage = 6;
  text.preproc_todo = "lc:tok";
  // Indexing alone creates a zeroed record. TEXT was added first, yet CAMERA is printed first
  // because the map orders its entries by mode value.
  options.mode_options[parlux::CAMERA];
  options.mode_options[static_cast<parlux::ProcessMode>(2)];
  std::ostringstream printed;
  printed << options;
  // With no weights, no lm_weight text appears, not even an empty line.
  const std::string zero_mode =
      "pt_weight: 0\nmonotone_weight: 0\njump_width: 0\nbeamsize_cardinality: 0\n"
      "beamsize_coverage: 0\npreproc_todo: \n";
  EXPECT_EQ(printed.str(),
            absl::StrCat("src_lang: 0\ntrg_lang: 4\n", "Mode: CAMERA\n", zero_mode,
                         "Mode: TEXT\n",
                         "pt_weight: 1.5\nlm_weight: 0.25 lm_weight: 2 monotone_weight: 0.5\n"
                         "jump_width: 2\nbeamsize_cardinality: 5\nbeamsize_coverage: 6\n"
                         "preproc_todo: lc:tok\n",
                         "Mode: SPEECH\n", zero_mode));
}

}  // namespace
