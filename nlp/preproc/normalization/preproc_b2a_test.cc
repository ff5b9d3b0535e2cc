/*
 * Tests the British-to-American component in both modes, then the spelling table on its own. The
 * component tests create it through the factory, run one phase over a view of a local Segment and
 * inspect the tokens, annotations or status. The table test reads the embedded data directly and
 * needs no component, so a formatting mistake in the data shows up there with the offending line.
 */
#include "nlp/preproc/normalization/preproc_b2a.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/normalization/b2a_spelling_data.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"

namespace nlp {
namespace b2a_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class B2ATest : public ::testing::Test {
 protected:
  // Returns the StatusOr itself, because OptionErrors needs the code and message of a failed
  // creation.
  absl::StatusOr<PreprocComponent*> Create(absl::string_view spec) {
    return factory_.CreateComponentWithStatus(spec);
  }
  static Segment Words(absl::string_view text) {
    return PreprocUtilities::ConvertTextToSegment(text, false, true, " ");
  }

  PreprocComponentFactory factory_;
};

TEST_F(B2ATest, TokenizeKeepsCapitalisation) {
  absl::StatusOr<PreprocComponent*> b2a = Create("PreprocB2A/b2a");
  ASSERT_TRUE(b2a.ok()) << b2a.status();
  EXPECT_EQ((*b2a)->GetMode(), PREPROC_TOKENIZE);
  // Covers lower case, first capital, all capitals and a mixed form. "cOLOUR" fits neither capital
  // pattern, so it falls back to the lower-case "color". "the" has no entry and must come through
  // as it is.
  Segment segment = Words("colour Colour COLOUR cOLOUR the Centre analysed");
  TokenizableSegment view(&segment);
  ExtendedPreprocOptions options(i18n::languages::ENGLISH, "en");
  ASSERT_TRUE((*b2a)->Tokenize(options, {&view}).ok());
  const std::vector<std::string> expected = {"color", "Color", "COLOR",  "color",
                                             "the",   "Center", "analyzed"};
  ASSERT_EQ(segment.token_size(), static_cast<int>(expected.size()));
  for (int i = 0; i < segment.token_size(); ++i) {
    // Raw and surface are both checked because the tokenize phase changes the token itself, unlike
    // the annotate phase tested below.
    EXPECT_EQ(segment.token(i).raw(), expected[i]);
    EXPECT_EQ(segment.token(i).surface(), expected[i]);
  }
  // The user's text stays as entered.
  EXPECT_EQ(PreprocUtilities::GetRawText(segment),
            "colour Colour COLOUR cOLOUR the Centre analysed");
}

TEST_F(B2ATest, NonEnglishSegmentsStayUnchanged) {
  absl::StatusOr<PreprocComponent*> b2a = Create("PreprocB2A/b2a");
  ASSERT_TRUE(b2a.ok());
  // Both words would change in English, so the language check alone must stop them.
  // UNKNOWN_LANGUAGE is treated like any other language that isn't English.
  for (const i18n::languages::Language language :
       {i18n::languages::GERMAN, i18n::languages::FRENCH, i18n::languages::UNKNOWN_LANGUAGE}) {
    Segment segment = Words("colour Centre");
    // Comparing the serialized message catches changes anywhere in the segment, annotations
    // included, not just in the token text.
    const std::string before = segment.SerializeAsString();
    TokenizableSegment view(&segment);
    ExtendedPreprocOptions options(language);
    EXPECT_TRUE((*b2a)->Tokenize(options, {&view}).ok());
    EXPECT_EQ(segment.SerializeAsString(), before) << language;
  }
}

TEST_F(B2ATest, AnnotateRecordsPlainThenCasedSpelling) {
  absl::StatusOr<PreprocComponent*> b2a = Create("PreprocB2A/b2a:mode=Annotate");
  ASSERT_TRUE(b2a.ok()) << b2a.status();
  EXPECT_EQ((*b2a)->GetMode(), PREPROC_ANNOTATE);
  Segment segment = Words("Colour tree");
  AnnotatableSegment view(&segment);
  ExtendedPreprocOptions options(i18n::languages::ENGLISH, "en");
  ASSERT_TRUE((*b2a)->Annotate(options, {&view}).ok());
  const TokenAnnotation* replaced =
      PreprocUtilities::GetTokenAnnotation(segment.token(0), TokenAnnotation::SURFACE_REPLACEMENT);
  ASSERT_NE(replaced, nullptr);
  // Labels are collected in stored order, so the check fails if the plain and cased spellings are
  // recorded the other way round. The last one, "Color", is what the rearranged surface shows.
  std::vector<std::string> labels;
  for (const auto& label : replaced->label()) labels.push_back(label.data());
  EXPECT_THAT(labels, ElementsAre("color", "Color"));
  EXPECT_EQ(PreprocUtilities::GetRearrangedSurface(segment.token(0)), "Color");
  EXPECT_FALSE(
      PreprocUtilities::HasAnnotation(segment.token(1), TokenAnnotation::SURFACE_REPLACEMENT));
  // Tokens themselves do not change in the annotate phase.
  EXPECT_EQ(segment.token(0).raw(), "Colour");

  // The valid view at index 0 is processed again before the null at index 1 is reached, so this
  // call has to follow the label checks, which expect exactly two labels.
  const absl::Status null_segment = (*b2a)->Annotate(options, {&view, nullptr});
  EXPECT_EQ(null_segment.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(null_segment.message()), HasSubstr("segments contain null at index 1"));
}

TEST_F(B2ATest, OptionErrors) {
  // The first case puts use_tokenizer before mode, so it passes only if the two are compared after
  // the whole spec is read. Its upper-case ANNOTATE must also be recognised.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"use_tokenizer=true:mode=ANNOTATE", "`use_tokenizer` is only supported in mode TOKENIZE"},
      {"mode=split", "unsupported mode: 'split'"},
      {"use_tokenizer=perhaps", "invalid boolean value 'perhaps' for key 'use_tokenizer'"},
      {"colour=red", "unsupported option: 'colour'"},
  };
  for (const auto& [options, message] : cases) {
    absl::StatusOr<PreprocComponent*> b2a = Create("PreprocB2A/b2a:" + options);
    ASSERT_FALSE(b2a.ok()) << options;
    EXPECT_EQ(b2a.status().code(), absl::StatusCode::kInvalidArgument) << options;
    EXPECT_THAT(std::string(b2a.status().message()), HasSubstr(message)) << options;
  }
  // The same option is accepted with tokenize mode, which shows that the error above comes from
  // the combination.
  EXPECT_TRUE(Create("PreprocB2A/ok:use_tokenizer=true:mode=tokenize").ok());
}

// The committed table keeps the format the loader and the generator agree
// on: comment lines first, then sorted lower-case pairs, no British word
// twice, and the examples every build must know.
TEST(B2ASpellingDataTest, TableFormat) {
  const absl::string_view table(b2a_spelling_data, b2a_spelling_data_size);
  ASSERT_FALSE(table.empty());
  // Checked separately because the loop below skips empty pieces and would not notice a missing
  // final newline.
  EXPECT_EQ(table.back(), '\n');
  EXPECT_TRUE(absl::StartsWith(table, "#"));
  std::set<std::string> british;
  std::string previous;
  std::map<std::string, std::string> pairs;
  for (absl::string_view line : absl::StrSplit(table, '\n', absl::SkipEmpty())) {
    if (line.front() == '#') continue;
    const std::vector<std::string> fields = absl::StrSplit(line, '\t');
    ASSERT_EQ(fields.size(), 2u) << line;
    for (const std::string& field : fields) {
      ASSERT_FALSE(field.empty()) << line;
      // ascii_islower rejects capitals, digits, hyphens, spaces and non-ASCII bytes, so each field
      // must be a single plain word.
      for (char c : field) ASSERT_TRUE(absl::ascii_islower(c)) << line;
    }
    // The strict comparison requires ascending order and also fails on two equal neighbours.
    // `previous` starts empty, which sorts before any first word.
    EXPECT_LT(previous, fields[0]);
    previous = fields[0];
    EXPECT_TRUE(pairs.emplace(fields[0], fields[1]).second) << line;
  }
  // A lower bound instead of an exact count lets the table grow without a change here, while a
  // badly truncated one still fails.
  EXPECT_GT(pairs.size(), 1000u);
  // operator[] inserts an empty value for a missing key, so a lost entry shows up as a failed
  // comparison, not a crash.
  EXPECT_EQ(pairs["acclimatisation"], "acclimatization");
  EXPECT_EQ(pairs["acknowledgement"], "acknowledgment");
  EXPECT_EQ(pairs["aeroplane"], "airplane");
  EXPECT_EQ(pairs["colours"], "colors");
}

}  // namespace b2a_test
}  // namespace nlp
