#include "nlp/parlux/decoder/parlux_decoder.h"

#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/parlux/decoder_options.pb.h"
#include "testing/live_test_lm.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Words = std::vector<std::pair<int, absl::string_view>>;

// English to Spanish with one TEXT mode of the message's defaults, changed
// by `edit`, as a package's options text gives them.
template <typename Edit>
DecoderOptions EnglishSpanish(Edit edit) {
  parlux::DecoderOptions message;
  message.set_src_lang(i18n::languages::ENGLISH);
  message.set_trg_lang(i18n::languages::SPANISH);
  edit(message.add_mode_options());
  const std::string bytes = message.SerializeAsString();
  return DecoderOptions(absl::StrCat(bytes.size(), ":", bytes));
}

DecoderOptions EnglishSpanish() {
  return EnglishSpanish([](parlux::DecoderModeOptions*) {});
}

TEST(ParluxDecoderTest, DecodesFromTheDictionaryPhrases) {
  const ParluxDecoder decoder(EnglishSpanish());
  ASSERT_TRUE(decoder.status().ok()) << decoder.status();
  EXPECT_EQ(decoder.GetModeOptions().beamsize_cardinality, 5);
  struct Case {
    const char* name;
    Words words;
    ParluxDecoder::PhraseTable phrases;
    bool passthrough;
    std::vector<TranslationEntry> expected;
  };
  const Case cases[] = {
      {"no phrases: the words as they are", {{5, "a"}, {6, "b"}}, {}, false,
       {{5, 1, "a"}, {6, 1, "b"}}},
      {"passthrough: the words as they are", {{5, "a"}, {6, "b"}}, {{"a", {{"x", 1}}}}, true,
       {{5, 1, "a"}, {6, 1, "b"}}},
      {"a word without a candidate is copied", {{0, "a"}, {1, "q"}}, {{"a", {{"x", 1}}}}, false,
       {{0, 1, "x"}, {1, 1, "q"}}},
      {"the better phrase covers two words",
       {{0, "a"}, {1, "b"}},
       {{"a b", {{"w", 10}}}, {"a", {{"x", 1}}}, {"b", {{"y", 1}}}},
       false,
       {{0, 2, "w"}}},
      {"the better words beat the phrase",
       {{0, "a"}, {1, "b"}},
       {{"a b", {{"w", 1}}}, {"a", {{"x", 10}}}, {"b", {{"y", 10}}}},
       false,
       {{0, 1, "x"}, {1, 1, "y"}}},
      {"a target of several words", {{0, "a"}}, {{"a", {{"x z", 1}}}}, false, {{0, 1, "x z"}}},
      // Of equal targets the one of lower cost keeps its score, so z wins.
      {"equal targets keep the first", {{0, "a"}}, {{"a", {{"x", 5}, {"x", 1}, {"z", 3}}}}, false,
       {{0, 1, "z"}}},
      // Entries count words from 0 whatever the caller's positions.
      {"positions of the result", {{7, "a"}, {9, "b"}}, {{"b", {{"y", 1}}}}, false,
       {{0, 1, "a"}, {1, 1, "y"}}},
  };
  for (const Case& c : cases) {
    const absl::StatusOr<std::vector<TranslationEntry>> decoded =
        decoder.Decode2(c.words, c.phrases, c.passthrough);
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.status();
    EXPECT_EQ(*decoded, c.expected) << c.name;
  }
}

TEST(ParluxDecoderTest, UncostedCandidatesPreferSingleWords) {
  const ParluxDecoder decoder(EnglishSpanish());
  const absl::StatusOr<std::vector<TranslationEntry>> decoded =
      decoder.Decode({{0, "a"}, {1, "b"}}, {{"a b", {"w"}}, {"a", {"x"}}, {"b", {"y"}}});
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  EXPECT_THAT(*decoded, ElementsAre(TranslationEntry(0, 1, "x"), TranslationEntry(1, 1, "y")));
}

TEST(ParluxDecoderTest, TheDecoderServesSentenceAfterSentence) {
  const ParluxDecoder decoder(EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    mode->set_jump_width(2);
    mode->set_monotone_weight(-0.5f);
  }));
  ASSERT_TRUE(decoder.status().ok()) << decoder.status();
  const ParluxDecoder::PhraseTable phrases = {{"the", {{"la", 1}}}, {"house", {{"casa", 1}}}};
  for (int run = 0; run < 3; ++run) {
    const auto decoded = decoder.Decode2({{0, "the"}, {1, "house"}}, phrases, false);
    ASSERT_TRUE(decoded.ok()) << decoded.status();
    EXPECT_THAT(*decoded, ElementsAre(TranslationEntry(0, 1, "la"), TranslationEntry(1, 1, "casa")));
  }
  const auto empty = decoder.Decode2({}, phrases, false);
  ASSERT_TRUE(empty.ok());
  EXPECT_THAT(*empty, IsEmpty());
}

TEST(ParluxDecoderTest, TheLanguageModelChoosesAndOrders) {
  // Both orders and both candidates score alike by the dictionary; the
  // model prefers "casa roja".
  const LiveTestLm lm(3, {{"<s>", 1},
                          {"casa", 1},
                          {"roja", 1},
                          {"rojo", 1},
                          {"</s>", 1},
                          {"<s> casa", 250},
                          {"casa roja", 250},
                          {"roja </s>", 250}});
  DecoderOptions options = EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    mode->set_jump_width(2);
    mode->set_monotone_weight(-0.1f);
    for (float w : {1.0f, -1.0f, -5.0f}) mode->add_lm_weight(w);
  });
  options.offline_lm = &lm.lm();
  const ParluxDecoder decoder(options);
  ASSERT_TRUE(decoder.status().ok()) << decoder.status();
  const auto decoded = decoder.Decode2(
      {{0, "red"}, {1, "house"}},
      {{"red", {{"rojo", 1}, {"roja", 1}}}, {"house", {{"casa", 1}}}}, false);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  EXPECT_THAT(*decoded, ElementsAre(TranslationEntry(0, 1, "casa"), TranslationEntry(1, 1, "roja")));
}

TEST(ParluxDecoderTest, OptionsTheSearchCannotServeAreRefused) {
  const LiveTestLm lm(2, {{"<s>", 1}, {"x", 1}, {"</s>", 1}});
  const auto three_weights = [](parlux::DecoderModeOptions* mode) {
    for (float w : {1.0f, -1.0f, -5.0f}) mode->add_lm_weight(w);
    mode->set_ngram_order(2);
  };
  struct Case {
    const char* name;
    DecoderOptions options;
    bool with_lm;
    const char* reason;
  };
  DecoderOptions no_text = EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    mode->set_mode(parlux::CAMERA);
  });
  // The options parser refuses such a width in a package; a record may
  // still hold it.
  DecoderOptions wide_jump = EnglishSpanish();
  wide_jump.mode_options[parlux::TEXT].jump_width = std::numeric_limits<int32_t>::min();
  const Case cases[] = {
      {"no TEXT mode", no_text, false, "no TEXT mode"},
      {"beam size 0", EnglishSpanish([](parlux::DecoderModeOptions* m) {
         m->set_beamsize_cardinality(0);
       }),
       false, "beam sizes"},
      {"coverage beam 0", EnglishSpanish([](parlux::DecoderModeOptions* m) {
         m->set_beamsize_coverage(0);
       }),
       false, "beam sizes"},
      {"jump width 2^31", wide_jump, false, "2147483648 is above 2^31 - 1"},
      {"two model weights", EnglishSpanish([](parlux::DecoderModeOptions* m) {
         m->add_lm_weight(1);
         m->add_lm_weight(1);
         m->set_ngram_order(2);
       }),
       true, "2 language-model weights"},
      {"order 0", EnglishSpanish([&](parlux::DecoderModeOptions* m) {
         three_weights(m);
         m->set_ngram_order(0);
       }),
       true, "n-gram order 0"},
      {"order above the model's", EnglishSpanish([&](parlux::DecoderModeOptions* m) {
         three_weights(m);
         m->set_ngram_order(3);
       }),
       true, "n-gram order 3 is outside 1 to the model's 2"},
  };
  for (Case c : cases) {
    if (c.with_lm) c.options.offline_lm = &lm.lm();
    const absl::Status checked = ParluxDecoder::CheckOptions(c.options);
    EXPECT_EQ(checked.code(), absl::StatusCode::kInvalidArgument) << c.name;
    EXPECT_THAT(checked.message(), HasSubstr(c.reason)) << c.name;
    // A decoder of such options has no search: sentences fail, the process
    // goes on, and pass-through still answers.
    const ParluxDecoder decoder(c.options);
    EXPECT_EQ(decoder.status(), checked) << c.name;
    const auto decoded = decoder.Decode2({{0, "x"}}, {{"x", {{"y", 1}}}}, false);
    EXPECT_EQ(decoded.status().code(), absl::StatusCode::kFailedPrecondition) << c.name;
    const auto passed = decoder.Decode2({{0, "x"}}, {{"x", {{"y", 1}}}}, true);
    ASSERT_TRUE(passed.ok()) << c.name;
    EXPECT_THAT(*passed, ElementsAre(TranslationEntry(0, 1, "x"))) << c.name;
  }

  DecoderOptions served = EnglishSpanish(three_weights);
  served.offline_lm = &lm.lm();
  EXPECT_TRUE(ParluxDecoder::CheckOptions(served).ok());
}

TEST(ParluxDecoderTest, KeepsItsOptions) {
  DecoderOptions options = EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    mode->set_preproc_todo("upp_noseg:lc");
  });
  options.mode_options[parlux::CAMERA].preproc_todo = "upp";
  const ParluxDecoder decoder(options);
  EXPECT_EQ(decoder.GetOptions().src_lang, i18n::languages::ENGLISH);
  EXPECT_EQ(decoder.GetOptions().trg_lang, i18n::languages::SPANISH);
  EXPECT_EQ(decoder.GetOptions().mode_options.size(), 2u);
  EXPECT_EQ(decoder.GetModeOptions().preproc_todo, "upp_noseg:lc");
}

TEST(ParluxDecoderTest, WithoutTextModeTheModeOptionsAreEmpty) {
  DecoderOptions options;
  options.mode_options[parlux::CAMERA].preproc_todo = "upp";
  ParluxDecoder decoder(options);
  EXPECT_EQ(decoder.GetModeOptions().preproc_todo, "");
}

TEST(CompareTandCTest, OrdersByUnsignedBytesPrefixFirstThenCost) {
  std::set<DecoderTargetAndCost, CompareTandC> options = {
      {"\xc3\xa4", 1}, {"ab", 2}, {"a", 3}, {"ab", -1}, {"ab", 2}, {"b", 0}};
  std::vector<std::string> order;
  std::vector<float> costs;
  for (const auto& o : options) {
    order.push_back(o.target);
    costs.push_back(o.cost);
  }
  // The duplicate ("ab", 2) is one option; 0xC3 sorts after ASCII.
  EXPECT_THAT(order, ElementsAre("a", "ab", "ab", "b", "\xc3\xa4"));
  EXPECT_THAT(costs, ElementsAre(3, -1, 2, 0, 1));
}

}  // namespace
