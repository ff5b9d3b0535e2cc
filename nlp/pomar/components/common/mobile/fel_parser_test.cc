/*
 * Checks the feature-language parser from both sides: the trees it builds and the errors it logs.
 * Failing texts go through ParseFelCapturingLog, which returns the result together with what was
 * written to stderr. The writer tests compare DebugString output with fixed text, then parse
 * written text again to show that writing and reading agree.
 */
#include "nlp/pomar/components/common/mobile/fel_parser.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/feature_descriptors.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Result of one Parse call and the stderr text logged during it.
struct FelParseOutcome {
  bool ok;
  std::string log;
};

// Uses a new parser for each call but appends to the caller's descriptor, so partial results can
// be inspected after a failure. GetCapturedStderr also ends the capture, which must happen before
// the next one starts.
FelParseOutcome ParseFelCapturingLog(absl::string_view text, FeatureExtractorDescriptor* d) {
  testing::internal::CaptureStderr();
  FELParser parser;
  const bool ok = parser.Parse(text, d);
  return {ok, testing::internal::GetCapturedStderr()};
}

TEST(FELParserTest, SyntaxErrorsReportTheirMessage) {
  struct Case {
    std::string text;
    const char* message;
  };
  // Each text breaks one rule of the grammar. "f(08)" fails because a leading zero means octal,
  // which has no digit 8. The text with a NUL byte is given its length, since a plain C string
  // would stop at "a", which parses.
  const Case cases[] = {
      {"a=1", "Invalid syntax: feature expected"},
      {"(a)", "Feature type name expected"},
      {"f()", "Syntax error in parameter list"},
      {"f(x=1,)", "Syntax error in parameter list"},
      {"f(1.5)", "Unable to parse number"},
      {"f(08)", "Unable to parse number"},
      {"f(-)", "Unable to parse number"},
      {"f(x 1)", "= expected"},
      {"f(x=)", "Parameter value expected"},
      {"f(x=1", ") expected"},
      {"f:1", "Feature name expected"},
      {"f { g , h }", "Feature type name expected"},
      {"f.", "Feature type name expected"},
      {"f \xc3\xa9", "Feature type name expected"},
      {std::string("a\0b", 3), "Feature type name expected"},
  };
  for (const Case& c : cases) {
    FeatureExtractorDescriptor d;
    const FelParseOutcome outcome = ParseFelCapturingLog(c.text, &d);
    EXPECT_FALSE(outcome.ok) << c.text;
    EXPECT_THAT(outcome.log, HasSubstr(std::string("[ERROR] pomarm : fel_parser.cc:")));
    // The leading ": " and closing line feed pin the whole message, so a longer message that
    // merely contains it does not match.
    EXPECT_THAT(outcome.log, HasSubstr(std::string(": ") + c.message + "\n")) << c.text;
  }
}

TEST(FELParserTest, ErrorsQuoteTheLineUpToWhereReadingStopped) {
  FeatureExtractorDescriptor d;
  const FelParseOutcome outcome = ParseFelCapturingLog("foo(x=1,\n  y z)", &d);
  EXPECT_FALSE(outcome.ok);
  EXPECT_THAT(outcome.log,
              HasSubstr("Error in feature model, line 2, position 5: = expected\n"
                        "      y z <--HERE\n"));
  // The function begun before the error stays.
  ASSERT_EQ(d.feature_size(), 1);
  EXPECT_EQ(d.feature(0).type(), "foo");
}

TEST(FELParserTest, UnterminatedStringReadsToTheEndOnce) {
  FeatureExtractorDescriptor d;
  const FelParseOutcome outcome = ParseFelCapturingLog("f(x=\"abcd", &d);
  EXPECT_FALSE(outcome.ok);
  // The scan reads once past the last byte before it notices the missing quote, so the read
  // message comes first. The error itself points at the opening quote, the fifth character.
  const size_t unsafe = outcome.log.find("Unsafe char read");
  const size_t unterminated = outcome.log.find("line 1, position 5: Unterminated string");
  ASSERT_NE(unsafe, std::string::npos) << outcome.log;
  ASSERT_NE(unterminated, std::string::npos) << outcome.log;
  EXPECT_LT(unsafe, unterminated);
}

TEST(FELParserTest, ArgumentsParametersNamesAndNesting) {
  FeatureExtractorDescriptor d;
  FELParser parser;
  ASSERT_TRUE(parser.Parse(
      "f(010) g(-3) h(1,2) k(1,x=2,y=\"a b\",x=c):myname { m n } "
      "p:\"my name\" hashed-char-ngrams a/b # c d\n q.r.s",
      &d));
  // The eight top-level functions are f, g, h, k, p, hashed-char-ngrams, a/b and q; "c d" is in
  // the comment.
  ASSERT_EQ(d.feature_size(), 8);
  // "010" is read as octal, giving 8.
  EXPECT_EQ(d.feature(0).argument(), 8);
  EXPECT_EQ(d.feature(1).argument(), -3);
  // Of the two arguments in "h(1,2)" the last one stays.
  EXPECT_EQ(d.feature(2).argument(), 2);

  const FeatureFunctionDescriptor& k = d.feature(3);
  EXPECT_EQ(k.argument(), 1);
  EXPECT_EQ(k.name(), "myname");
  // Both x parameters are kept, in text order; a repeated name does not replace the earlier entry.
  ASSERT_EQ(k.parameter_size(), 3);
  EXPECT_EQ(k.parameter(0).name(), "x");
  EXPECT_EQ(k.parameter(0).value(), "2");
  EXPECT_EQ(k.parameter(1).value(), "a b");
  EXPECT_EQ(k.parameter(2).value(), "c");
  ASSERT_EQ(k.feature_size(), 2);
  EXPECT_EQ(k.feature(1).type(), "n");

  EXPECT_EQ(d.feature(4).name(), "my name");
  EXPECT_EQ(d.feature(5).type(), "hashed-char-ngrams");
  EXPECT_EQ(d.feature(6).type(), "a/b");
  // The comment ends at the line feed; "q.r.s" is "q { r { s } }".
  const FeatureFunctionDescriptor& q = d.feature(7);
  ASSERT_EQ(q.feature_size(), 1);
  ASSERT_EQ(q.feature(0).feature_size(), 1);
  EXPECT_EQ(q.feature(0).feature(0).type(), "s");
}

TEST(FELParserTest, EmptyTextsAndReuse) {
  FELParser parser;
  // A text with nothing but white space and comments is valid and yields no functions.
  for (const char* text : {"", "  \n\t", "# only a comment", "#a\n#b\n"}) {
    FeatureExtractorDescriptor d;
    EXPECT_TRUE(parser.Parse(text, &d)) << text;
    EXPECT_EQ(d.feature_size(), 0);
  }
  FeatureExtractorDescriptor d;
  EXPECT_TRUE(parser.Parse("a b c", &d));
  EXPECT_TRUE(parser.Parse("a # b", &d));
  // Three functions from the first text and one from the second, since Parse does not clear its
  // result.
  ASSERT_EQ(d.feature_size(), 4);  // appended
  EXPECT_EQ(d.DebugString(), "a\nb\nc\na\n");
}

// The nesting limit must stop both forms, the dotted chain and the open block, long before 100000
// levels of recursion.
TEST(FELParserTest, DeepNestingIsRefusedNotRecursedInto) {
  std::string chain = "a";
  for (int i = 0; i < 100000; ++i) chain += ".a";
  FeatureExtractorDescriptor d;
  const FelParseOutcome outcome = ParseFelCapturingLog(chain, &d);
  EXPECT_FALSE(outcome.ok);
  EXPECT_THAT(outcome.log, HasSubstr("nested too deeply"));

  std::string blocks;
  for (int i = 0; i < 100000; ++i) blocks += "a {";
  FeatureExtractorDescriptor d2;
  EXPECT_FALSE(ParseFelCapturingLog(blocks, &d2).ok);

  std::string allowed = "a";
  // The loop adds 99 nested functions to the first, making 100 in all, exactly the depth still
  // accepted.
  for (int i = 1; i < FELParser::kMaxNesting; ++i) allowed += ".a";
  FeatureExtractorDescriptor d3;
  EXPECT_TRUE(ParseFelCapturingLog(allowed, &d3).ok);
}

TEST(FELWriterTest, CanonicalText) {
  FeatureExtractorDescriptor d;
  FeatureFunctionDescriptor* offset = d.add_feature();
  offset->set_type("offset");
  offset->set_argument(-1);
  offset->add_feature()->set_type("capitalization");
  FeatureFunctionDescriptor* f = d.add_feature();
  f->set_type("f");
  f->set_argument(2);
  // The name is set to show that the written text leaves it out.
  f->set_name("not written");
  Parameter* x = f->add_parameter();
  x->set_name("x");
  x->set_value("1");
  FeatureFunctionDescriptor* g = d.add_feature();
  g->set_type("g");
  Parameter* y = g->add_parameter();
  y->set_name("y");
  y->set_value("");
  // One nested function is written with a dot, a parameter value always in quotes, even when
  // empty, and each top-level function ends with a line feed.
  EXPECT_EQ(d.DebugString(), "offset(-1).capitalization\nf(2,x=\"1\")\ng(y=\"\")\n");

  FeatureExtractorDescriptor parsed;
  FELParser parser;
  ASSERT_TRUE(parser.Parse("a { b c }", &parsed));
  // Two nested functions need braces. Written alone, the function keeps the space after "}" and
  // gets no line feed.
  EXPECT_EQ(parsed.feature(0).DebugString(), "a { b c } ");
}

TEST(FELWriterTest, WrittenTextParsesBackToTheSameTree) {
  const char* texts[] = {
      "input.token.capitalization(utf8=true) stack(1).hashed-word",
      "f(1,x=2) { g(y=z).h k { l m } } n(0)",
      "offset(-2) { word-byte(-1) capitalization }",
  };
  for (const char* text : texts) {
    FeatureExtractorDescriptor first;
    FELParser parser;
    ASSERT_TRUE(parser.Parse(text, &first)) << text;
    const std::string written = first.DebugString();
    FeatureExtractorDescriptor second;
    ASSERT_TRUE(parser.Parse(written, &second)) << written;
    // Compares texts, not trees: if writing lost or changed something it does write, the second
    // pass would differ.
    EXPECT_EQ(second.DebugString(), written);
    // "n(0)" in the second text comes back as "n", because a zero argument is not written.
    EXPECT_THAT(written, Not(HasSubstr("(0)")));
  }
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
