/*
 * Checks the splitting rules through the factory and its text specs, and calls the contraction
 * list loader and some static helpers directly. For the splits, a helper runs one rule on a single
 * token and flattens the pieces into a string, so that a table row can hold the text and its
 * expected split side by side. Each such row gets its own component, so the results show what a
 * rule does alone and not how rules act in sequence. Further tables hold options and lists that
 * must be refused, with the error text they give.
 */
#include "nlp/preproc/upp2/universal_preproc_rules.h"

#include <list>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/upp2/universal_preproc_component_factory.h"

namespace nlp {
namespace universal_preprocessor {
namespace upp_rules_test {

using ::testing::HasSubstr;

// Pieces as "text" or "text*" when fixed, joined by '|'; "" when the token
// is left alone.
std::string RulePieces(const UniversalPreprocComponent& component, const std::string& text) {
  const std::list<Token> tokens = {Token(text)};
  std::vector<Token> new_tokens;
  // The list holds only this token, so a rule sees no neighbours. The language is unknown in all
  // cases, so the expected splits, English contractions included, can't depend on passing the
  // right one.
  component.Tokenize(i18n::languages::UNKNOWN_LANGUAGE, tokens, tokens.begin(), &new_tokens);
  std::string out;
  for (const Token& token : new_tokens) {
    // out is empty only before the first piece, which keeps a bar from leading the string.
    absl::StrAppend(&out, out.empty() ? "" : "|", token.text, token.is_fixed ? "*" : "");
  }
  return out;
}

// spec is what the factory takes: a class name, a slash, a short name and, after a colon, any
// options, as in "UniversalPreprocLongText/long:max_len=3".
struct RuleCase {
  std::string spec;
  std::string text;
  std::string pieces;
};

TEST(UniversalPreprocRulesTest, SplitsAsTheRulesSay) {
  // Lengths on both sides of the two long-run limits: 50 opening or 48 closing brackets come off
  // as one fixed run, while 49 or 47 lose a single bracket, leaving 48 or 46 with the x.
  const std::string long_open = std::string(50, '(');
  const std::string short_open = std::string(49, '(');
  const std::string long_close = std::string(48, ')');
  const std::string short_close = std::string(47, ')');
  // Many rows sit on either side of a rule's decision: "word!!" splits but "word!!!" doesn't, and
  // "a,b" is cut while "1,000" stays whole. A new row needs the star on each piece that its rule
  // fixes, since a missing mark fails the comparison just as a wrong cut does.
  const RuleCase kCases[] = {
      // Every rule leaves an empty token alone.
      {"UniversalPreprocFinalPunct/finalpunct", "", ""},
      {"UniversalPreprocRightClosings/right", "", ""},
      {"UniversalPreprocAmpersand/ampersand", "AT&T", "AT&T*"},
      {"UniversalPreprocAmpersand/ampersand", "A&B", "A&B*"},
      {"UniversalPreprocAmpersand/ampersand", "ATT&T", ""},
      {"UniversalPreprocAmpersand/ampersand", "at&t", ""},
      {"UniversalPreprocFinalPunct/finalpunct", "Hello.", "Hello|.*"},
      {"UniversalPreprocFinalPunct/finalpunct", "U.S.,", "U.S.|,*"},
      {"UniversalPreprocFinalPunct/finalpunct", "etc.,", "etc.|,*"},
      {"UniversalPreprocFinalPunct/finalpunct", "word!!", "word|!!*"},
      {"UniversalPreprocFinalPunct/finalpunct", "word!!!", ""},
      {"UniversalPreprocFinalPunct/finalpunct", "?!", ""},
      // A token with a space (never from the engine) stays whole.
      {"UniversalPreprocFinalPunct/finalpunct", "a b.", ""},
      {"UniversalPreprocLeftOpenings/left", long_open + "x", long_open + "*|x"},
      {"UniversalPreprocLeftOpenings/left", short_open + "x", "(|" + std::string(48, '(') + "x"},
      {"UniversalPreprocLeftOpenings/left", "'99)", "'99*|)"},
      {"UniversalPreprocLeftOpenings/left", "(hello", "(|hello"},
      {"UniversalPreprocLeftOpenings/left", "¿Qué", "¿|Qué"},
      {"UniversalPreprocLeftOpenings/left", "(", ""},
      {"UniversalPreprocRightClosings/right", "x" + long_close, "x|" + long_close + "*"},
      {"UniversalPreprocRightClosings/right", "x" + short_close,
       "x" + std::string(46, ')') + "|)"},
      {"UniversalPreprocRightClosings/right", "word)", "word|)"},
      {"UniversalPreprocRightClosings/right", ")", ""},
      {"UniversalPreprocPunctSequence/punctseq", "http://a.b/!!!", ""},
      {"UniversalPreprocPunctSequence/punctseq", "wow!!!?", "wow|!!!?"},
      {"UniversalPreprocPunctSequence/punctseq", "...", ""},
      {"UniversalPreprocSymbolSeparator/s:set=misc", "a/b", "a|/|b"},
      {"UniversalPreprocSymbolSeparator/s:set=misc", "5€", "5|€"},
      {"UniversalPreprocSymbolSeparator/s:set=brackets", "((x))", "((|x|))"},
      {"UniversalPreprocSymbolSeparator/s:set=brackets", "()", "(|)"},
      {"UniversalPreprocSymbolSeparator/s:set=brackets", "))", ""},
      {"UniversalPreprocSymbolSeparator/s:set=constrained", "1,000", ""},
      {"UniversalPreprocSymbolSeparator/s:set=constrained", "a,b", "a|,|b"},
      {"UniversalPreprocSymbolSeparator/s:set=constrained", "l·l", ""},
      {"UniversalPreprocSymbolSeparator/s:set=doublequotes", "\"word\"", "\"|word|\""},
      {"UniversalPreprocSymbolSeparator/s:set=doublequotes", "צה\"ל", ""},
      {"UniversalPreprocSymbolSeparator/s:set=separators", "a:b", "a|:|b"},
      {"UniversalPreprocContractions/contractions", "I'm", "I*|'m*"},
      {"UniversalPreprocContractions/contractions", "i'm", "i*|'m*"},
      {"UniversalPreprocContractions/contractions", "I'M", "I*|'M*"},
      {"UniversalPreprocContractions/contractions", "DON'T", "DO*|N'T*"},
      {"UniversalPreprocContractions/contractions", "cannot", "can*|not*"},
      {"UniversalPreprocContractions/contractions", "l'homme", "l'*|homme"},
      {"UniversalPreprocContractions/contractions", "d'accord", "d'*|accord"},
      {"UniversalPreprocContractions/contractions", "John's", "John|'s*"},
      {"UniversalPreprocContractions/contractions", "l'homme's", "l'*|homme|'s*"},
      {"UniversalPreprocContractions/contractions", "l'-homme", ""},
      {"UniversalPreprocContractions/c:skip_contraction_list=true", "cannot", ""},
      {"UniversalPreprocContractions/c:skip_contraction_list=true", "John's", "John|'s*"},
      {"UniversalPreprocDates/dates", "2012年度", "2012|年度"},
      {"UniversalPreprocDates/dates", "2012年", "2012|年"},
      {"UniversalPreprocDates/dates", "今年3月", "今年|3|月"},
      {"UniversalPreprocDates/dates", "3-5日", "3-5|日"},
      {"UniversalPreprocEmoticons/emoticons", "hi:-)", "hi|:-)*"},
      {"UniversalPreprocEmoticons/emoticons", ":)", ":)*"},
      {"UniversalPreprocEmoticons/emoticons", ":-)x", ""},
      {"UniversalPreprocNumbers/num", "ب123", "ب|123"},
      {"UniversalPreprocNumbers/num", "abc123", ""},
      {"UniversalPreprocUnits/units", "12:30:45PM", "12:30:45*|PM*"},
      {"UniversalPreprocUnits/units", "10:30pm", "10:30*|pm*"},
      {"UniversalPreprocUnits/units", "7a.m.", "7*|a.m.*"},
      {"UniversalPreprocUnits/units", "123pm", ""},
      {"UniversalPreprocTags/tags", "abc<b>def", "abc|<b>*|def"},
      {"UniversalPreprocTags/tags", "</i>", "</i>*"},
      {"UniversalPreprocPlaceholder/placeholder", "abc{1}def", "abc|{1}*|def"},
      {"UniversalPreprocPlaceholder/placeholder", "{2/}{/2}", "{2/}*|{/2}*"},
      {"UniversalPreprocPlaceholder/placeholder", "{a}", ""},
      {"UniversalPreprocLongText/long:max_len=3", "abcd", "abcd*"},
      {"UniversalPreprocLongText/long:max_len=3", "abc", ""},
      {"UniversalPreprocLongText/long:max_len=-1", "abcd", ""},
      {"UniversalPreprocIdentity/identity", "a,b", ""},
      {"UniversalPreprocUPP1HyphenSplitter/h", "well-known", "well|-|known"},
      {"UniversalPreprocUPP1HyphenSplitter/h", "a--b", "a|--|b"},
      {"UniversalPreprocUPP1HyphenSplitter/h", "2010-2012", ""},
      {"UniversalPreprocUPP1HyphenSplitter/h", "-5", ""},
      {"UniversalPreprocUPP1HyphenSplitter/h", "co-", ""},
      {"UniversalPreprocUPP1HyphenSplitter/h", "---", ""},
      {"UniversalPreprocUPP1HyphenSplitter/h", "a-1", "a|-|1"},
      {"UniversalPreprocUPP1HyphenSplitter/h", "10-abc", "10|-|abc"},
  };
  for (const RuleCase& c : kCases) {
    // With a new factory for each case no component carries over to the next, and the factory
    // stays in scope while its component is used.
    UniversalPreprocComponentFactory factory;
    absl::StatusOr<UniversalPreprocComponent*> component =
        factory.CreateComponentWithStatus(c.spec);
    // This is an ASSERT because the next line dereferences the result, which would crash on a
    // failed StatusOr. It ends the whole test, while a wrong split is reported and the loop goes
    // on.
    ASSERT_TRUE(component.ok()) << c.spec << ": " << component.status();
    EXPECT_EQ(RulePieces(**component, c.text), c.pieces) << c.spec << " on " << c.text;
  }
}

TEST(UniversalPreprocRulesTest, BadOptionsAreStatuses) {
  // The rows cover values that can't be parsed, option names that the rule doesn't know, and a set
  // that is unknown or not given; the last two end in the same error.
  const struct {
    std::string spec;
    std::string message;
  } kCases[] = {
      {"UniversalPreprocLongText/long:max_len=x", "Could not parse integer value 'x'"},
      {"UniversalPreprocLongText/long:max=3", "Unknown option: 'max'"},
      {"UniversalPreprocSymbolSeparator/s:set=colors", "unknown character set: colors"},
      {"UniversalPreprocSymbolSeparator/s", "unknown character set: "},
      {"UniversalPreprocSymbolSeparator/s:kind=misc", "unknown argument: kind"},
      {"UniversalPreprocContractions/c:skip=true", "unknown argument: 'skip'"},
      {"UniversalPreprocContractions/c:skip_contraction_list=maybe",
       "Could not parse bool 'maybe'"},
  };
  UniversalPreprocComponentFactory factory;
  for (const auto& c : kCases) {
    absl::StatusOr<UniversalPreprocComponent*> component =
        factory.CreateComponentWithStatus(c.spec);
    // A component created against expectation has an OK status, whose code and empty message fail
    // both checks, so no ASSERT is needed here.
    EXPECT_EQ(component.status().code(), absl::StatusCode::kInvalidArgument) << c.spec;
    EXPECT_THAT(component.status().message(), HasSubstr(c.message)) << c.spec;
  }
}

TEST(UniversalPreprocRulesTest, BadContractionListsFailTheLoad) {
  // Each list breaks one rule of the tab-separated format: four fields, an unknown language code,
  // two spaces in the split form, a split form without the final t, and a repeated entry. In the
  // last list the comment and the blank line are passed over, and I'M counts as a repeat of i'm,
  // so case doesn't tell entries apart.
  const struct {
    std::string list;
    std::string message;
  } kCases[] = {
      {"en\ta\tb\tc\n", "Expected exactly 3 entries in 'en\ta\tb\tc'"},
      {"xx-nothing\tdon't\tdo n't\n", "Unable to parse language code: 'xx-nothing'"},
      {"en\tdon't\tdo  n't\n", "can only contain one space: 'do  n't'"},
      {"en\tdon't\tdo n'\n", "identical to the original aside from the added space: "
                             "'don't' != 'don''"},
      {"# comment\n\nen\ti'm\ti 'm\nen\tI'M\tI 'M\n", "Duplicate entry found: 'en\tI'M\tI 'M'"},
  };
  UniversalPreprocContractions contractions;
  for (const auto& c : kCases) {
    const absl::Status status = contractions.LoadContractionList(c.list);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.list;
    EXPECT_THAT(status.message(), HasSubstr(c.message)) << c.list;
  }
  // The built-in list must load into the same object after the failures, so entries read before an
  // error, such as the first i'm above, must not get in its way.
  EXPECT_TRUE(contractions.LoadContractionList().ok());
}

TEST(UniversalPreprocRulesTest, BuiltPatternsAndLeadBytes) {
  // The outermost parentheses belong to the raw literal; the pattern itself starts with two, the
  // outer group and the group of the first bracket.
  EXPECT_EQ(UniversalPreprocSymbolSeparator::BuildRegexp("()"), R"(((\(+)|(\)+)))");
  // Both bytes of ¢ stay in one group, so the pattern repeats the character as a whole.
  EXPECT_EQ(UniversalPreprocSymbolSeparator::BuildRegexp("a¢"), "((a+)|(¢+))");
  // € occurs twice but leaves one 0xE2, and the bytes come out sorted, not in the order of the
  // set.
  EXPECT_EQ(UniversalPreprocSymbolSeparator::GetStringOfFirstBytesOfUTF8("€b¢a€"),
            "ab\xC2\xE2");
  // 29 marks with a backslash before each make 58 bytes.
  EXPECT_EQ(UniversalPreprocPunctSequence::kPuncts().size(), 58u);
}

}  // namespace upp_rules_test
}  // namespace universal_preprocessor
}  // namespace nlp
