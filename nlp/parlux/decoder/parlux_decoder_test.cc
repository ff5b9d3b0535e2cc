#include "nlp/parlux/decoder/parlux_decoder.h"

#include <set>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ParluxDecoderTest, KeepsItsOptionsAndRefusesToDecode) {
  DecoderOptions options;
  options.src_lang = i18n::languages::GERMAN;
  options.trg_lang = i18n::languages::ENGLISH;
  options.mode_options[parlux::CAMERA].preproc_todo = "upp";
  options.mode_options[parlux::TEXT].preproc_todo = "upp_noseg:lc";
  LogCapture log;
  ParluxDecoder decoder(options);
  EXPECT_EQ(decoder.GetOptions().src_lang, i18n::languages::GERMAN);
  EXPECT_EQ(decoder.GetOptions().trg_lang, i18n::languages::ENGLISH);
  EXPECT_EQ(decoder.GetOptions().mode_options.size(), 2u);
  EXPECT_EQ(decoder.GetModeOptions().preproc_todo, "upp_noseg:lc");

  ParluxDecoder::PhraseTable phrases;
  phrases["guten tag"].insert({"good day", 0.5f});
  // Without the phrase search a sentence is refused, never answered empty.
  EXPECT_FALSE(ParluxDecoder::IsBuilt());
  const absl::StatusOr<std::vector<TranslationEntry>> decoded =
      decoder.Decode2({{0, "guten"}, {1, "tag"}}, phrases, true);
  EXPECT_EQ(decoded.status().code(), absl::StatusCode::kUnimplemented);
  EXPECT_THAT(decoded.status().message(), HasSubstr("phrase-based engine not built"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("phrase-based engine not built"));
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
