/*
 * Checks slot filling, text rendering, arity counting and the message form of Rule on short token
 * lists. Most tests compare texts through a helper that flattens a yield, which a list does not
 * offer by index; token types are checked separately where they matter. Two cases expect the
 * process to stop when the number of yields does not fit the rule.
 */
#include "nlp/kestrin/nlp/rule.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace kestrin_nlp {
namespace {

constexpr RulePB_Type T = RulePB::TERMINAL;
constexpr RulePB_Type NT = RulePB::NONTERMINAL;

std::vector<std::string> Texts(const Rule::Yield& yield) {
  std::vector<std::string> out;
  for (const Rule::Token& t : yield) out.push_back(t.text);
  return out;
}

TEST(RuleTest, ApplyFillsSlotsInOrder) {
  const Rule::Yield big{{"the", T}, {"big", T}};
  EXPECT_EQ(Texts(Rule(Rule::Yield{{"<X>", NT}, {"house", T}}).Apply({&big})),
            (std::vector<std::string>{"the", "big", "house"}));

  const Rule::Yield a{{"a", T}};
  const Rule::Yield bc{{"b", T}, {"c", T}};
  const Rule two(Rule::Yield{{"<X>", NT}, {"<X>", NT}});
  EXPECT_EQ(two.Arity(), 2);
  // The first slot takes one token and the second takes two, so the result is longer than the
  // rule.
  EXPECT_EQ(Texts(two.Apply({&a, &bc})), (std::vector<std::string>{"a", "b", "c"}));

  // Only terminals: a copy of the tokens.
  const Rule words(Rule::Yield{{"x", T}, {"y", T}});
  EXPECT_EQ(words.Arity(), 0);
  EXPECT_EQ(Texts(words.Apply({})), (std::vector<std::string>{"x", "y"}));
}

TEST(RuleDeathTest, ApplyStopsOnAWrongNumberOfYields) {
  const Rule::Yield a{{"a", T}};
  const Rule two(Rule::Yield{{"<X>", NT}, {"<X>", NT}});
  // Two slots use up two yields, and the third is left over for the check after the loop.
  EXPECT_DEATH(two.Apply({&a, &a, &a}), "it == ants.end\\(\\)");
  // Never reads past the last yield.
  EXPECT_DEATH(two.Apply({&a}), "it != ants.end\\(\\)");
}

TEST(RuleTest, AsStringSeparatesByTheTokensOwnText) {
  const struct {
    Rule::Yield yield;
    std::string text;
  } kCases[] = {
      {{{"a", T}, {"<X>", NT}, {"b", T}}, "a <X> b"},
      {{{"a", T}, {"", T}, {"b", T}}, "a b"},
      {{{"a", T}, {"", NT}}, "a<X>"},
      // A non-terminal shows as "<X>" whatever its text.
      {{{"a", T}, {"slot", NT}}, "a <X>"},
      {{}, ""},
  };
  // The separator depends on the stored text, not on what is printed, hence "a<X>" for a slot with
  // an empty text but "a <X>" for one named "slot".
  for (const auto& c : kCases) EXPECT_EQ(c.yield.AsString(" "), c.text);
}

TEST(RuleTest, ArityOfTheTextConstructor) {
  EXPECT_EQ(Rule("x", T).Arity(), 0);
  EXPECT_EQ(Rule("x", NT).Arity(), 1);
  EXPECT_EQ(Rule().Arity(), 0);
  EXPECT_TRUE(Rule().yield().empty());
}

TEST(RuleTest, MessageRoundTripRecountsTheArity) {
  RulePB pb;
  Rule("x", NT).Serialize(&pb);
  ASSERT_EQ(pb.token_size(), 1);
  EXPECT_EQ(pb.token(0).text(), "x");
  EXPECT_EQ(pb.token(0).type(), NT);
  EXPECT_EQ(pb.arity(), 1);

  // A deliberately wrong arity: the tokens hold one slot, so reading must give 1 and not 5.
  pb.set_arity(5);
  // The type is left unset, and the token is expected to read back as a terminal.
  RulePB::Token* word = pb.add_token();
  word->set_text("y");
  // Starts with a token of its own to show that Deserialize replaces the contents instead of
  // adding to them.
  Rule rule("stale", NT);
  rule.Deserialize(pb);
  EXPECT_EQ(rule.Arity(), 1);
  EXPECT_EQ(Texts(rule.yield()), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(rule.yield().back().type, T);
}

TEST(RuleTest, TypeNamesAndUnknownNumbers) {
  EXPECT_EQ(RulePB_Type_Name(0), "");
  EXPECT_EQ(RulePB_Type_Name(2), "NONTERMINAL");
  RulePB_Type type = NT;
  // Names are case-sensitive, and a failed parse leaves the output as it was.
  EXPECT_FALSE(RulePB_Type_Parse("terminal", &type));
  EXPECT_EQ(type, NT);
  EXPECT_TRUE(RulePB_Type_Parse("TERMINAL", &type));
  EXPECT_EQ(type, T);
  EXPECT_FALSE(RulePB_Type_IsValid(3));

  // A type number outside the enum stays among the unknown fields and is
  // written back; the token reads as a terminal.
  const std::string wire("\x0a\x05\x10\x07\x0a\x01z", 7);
  RulePB pb;
  ASSERT_TRUE(pb.ParseFromString(wire));
  ASSERT_EQ(pb.token_size(), 1);
  EXPECT_EQ(pb.token(0).type(), T);
  EXPECT_EQ(pb.token(0).text(), "z");
  EXPECT_NE(pb.SerializeAsString().find(std::string("\x10\x07", 2)), std::string::npos);
}

}  // namespace
}  // namespace kestrin_nlp
