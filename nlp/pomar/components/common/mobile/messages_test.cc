// The wire form of the toolkit's messages: groups, unpacked repeated
// fields, defaults, closed enums and the reordering extension.
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/reordering.pb.h"
#include "nlp/pomar/components/common/mobile/sentence.pb.h"
#include "nlp/pomar/components/common/mobile/task_spec.pb.h"

namespace nlp_pomar {
namespace mobile {
namespace {

// Takes ints so that values above 0x7F can be listed without a narrowing error, and zero bytes do
// not end the string.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(TokenMessageTest, DefaultsAndUnknownBreakLevels) {
  Token token;
  EXPECT_EQ(token.head(), -1);
  EXPECT_EQ(token.break_level(), Token::SPACE_BREAK);
  token.set_head(3);
  token.set_break_level(Token::NO_BREAK);
  // Clear must bring back the declared defaults, -1 and SPACE_BREAK, rather than zeros.
  token.Clear();
  EXPECT_EQ(token.head(), -1);
  EXPECT_EQ(token.break_level(), Token::SPACE_BREAK);

  // word "a", first_byte 0, last_byte 0, break_level 7.
  const std::string wire = Bytes({0x0A, 0x01, 'a', 0x10, 0x00, 0x18, 0x00, 0x40, 0x07});
  Token parsed;
  // 0x40 is the tag of field 8 as a varint. Its value 7 is no BreakLevel, so the parser keeps it
  // among the unknown fields: the field counts as unset, yet serializing writes the value back and
  // reproduces the input.
  ASSERT_TRUE(parsed.ParseFromString(wire));
  EXPECT_FALSE(parsed.has_break_level());
  EXPECT_EQ(parsed.break_level(), Token::SPACE_BREAK);
  EXPECT_EQ(parsed.SerializeAsString(), wire);

  // A negative int32 takes ten bytes.
  Token negative;
  negative.set_word("");
  negative.set_first_byte(-1);
  negative.set_last_byte(0);
  // The value is sign-extended to 64 bits and cut into groups of seven: nine bytes carry 63 bits
  // and the last one, 0x01, the remaining bit. The empty word is still written (0A 00) because it
  // was set explicitly.
  EXPECT_EQ(negative.SerializeAsString(),
            Bytes({0x0A, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,
                   0x18, 0x00}));

  // Required fields.
  Token missing;
  // Only the word is present; without first_byte and last_byte the parse must fail.
  EXPECT_FALSE(missing.ParseFromString(Bytes({0x0A, 0x01, 'a'})));
}

TEST(TokenMessageTest, BreakLevelNames) {
  Token_BreakLevel level = Token::LINE_BREAK;
  // Names are case-sensitive, and a failed lookup must leave `level` as it was.
  EXPECT_FALSE(Token_BreakLevel_Parse("space_break", &level));
  EXPECT_EQ(level, Token::LINE_BREAK);
  EXPECT_TRUE(Token_BreakLevel_Parse("SPACE_BREAK", &level));
  EXPECT_EQ(level, Token::SPACE_BREAK);
  EXPECT_EQ(Token_BreakLevel_Name(Token::SENTENCE_BREAK), "SENTENCE_BREAK");
  EXPECT_EQ(Token_BreakLevel_Name(static_cast<Token_BreakLevel>(4)), "");
  EXPECT_EQ(Token_BreakLevel_Name(static_cast<Token_BreakLevel>(-1)), "");
  for (int v = -1; v <= 4; ++v) EXPECT_EQ(Token_BreakLevel_IsValid(v), v >= 0 && v <= 3) << v;
}

TEST(TaskSpecMessageTest, ParametersAreGroupsAndInputsMessages) {
  TaskSpec spec;
  TaskSpec_Parameter* p = spec.add_parameter();
  p->set_name("n");
  p->set_value("v");
  TaskInput* input = spec.add_input();
  input->set_name("in");
  input->add_part()->set_file_path("f");
  // A tag is the field number times 8 plus the wire type, where 3 opens a group and 4 closes it:
  // 0x1B and 0x1C enclose field 3. The input is length-delimited instead, and its length 9 is four
  // bytes of name plus five bytes of part group.
  EXPECT_EQ(spec.SerializeAsString(),
            Bytes({0x1B, 0x22, 0x01, 'n', 0x2A, 0x01, 'v', 0x1C,  // group 3
                   0x32, 0x09, 0x0A, 0x02, 'i', 'n',             // input 6
                   0x33, 0x3A, 0x01, 'f', 0x34}));                // its group 6

  // A parameter sent as a length-delimited field 3 is no parameter.
  TaskSpec wrong;
  // 0x1A is field 3 with wire type 2. Either a failed parse or an ignored field is accepted, as
  // long as no parameter appears.
  const bool parsed = wrong.ParseFromString(Bytes({0x1A, 0x03, 0x22, 0x01, 'n'}));
  EXPECT_TRUE(!parsed || wrong.parameter_size() == 0);
  EXPECT_EQ(wrong.parameter_size(), 0);

  // A nameless parameter fails the whole message.
  TaskSpec nameless;
  EXPECT_FALSE(nameless.ParseFromString(Bytes({0x1B, 0x2A, 0x01, 'v', 0x1C})));
}

TEST(SentenceMessageTest, KeepsTheReorderingExtension) {
  Sentence sentence;
  sentence.set_sentence_text("b a");
  // The byte offsets are required fields, so they are set even though their values do not matter
  // here; without them the parse below would fail.
  for (const char* w : {"b", "a"}) {
    Token* t = sentence.add_token();
    t->set_word(w);
    t->set_first_byte(0);
    t->set_last_byte(0);
  }
  ReorderingForSentence* r = sentence.MutableExtension(reordering_for_sentence);
  r->add_positions(1);
  r->add_positions(0);
  r->add_predicted_order(1);
  r->add_predicted_order(0);
  r->add_predicted_reordered_text("a b");
  AlternativeOrdering* alt = r->add_alternative_orderings();
  alt->add_ordering(0);
  alt->add_ordering(1);
  alt->set_score(0.5);

  const std::string wire = sentence.SerializeAsString();
  Sentence parsed;
  ASSERT_TRUE(parsed.ParseFromString(wire));
  ASSERT_TRUE(parsed.HasExtension(reordering_for_sentence));
  const ReorderingForSentence& back = parsed.GetExtension(reordering_for_sentence);
  EXPECT_THAT(back.positions(), ::testing::ElementsAre(1, 0));
  EXPECT_THAT(back.predicted_order(), ::testing::ElementsAre(1, 0));
  EXPECT_EQ(back.predicted_reordered_text(0), "a b");
  // 0.5 is exact in binary, so comparing for equality is sound.
  EXPECT_EQ(back.alternative_orderings(0).score(), 0.5);
  EXPECT_EQ(parsed.SerializeAsString(), wire);

  // Repeated int32 fields are written one record per element.
  ReorderingForSentence plain;
  plain.add_positions(1);
  plain.add_positions(0);
  plain.add_predicted_order(2);
  // The tag 0x08 is repeated before both positions; a packed field would have a single 0x0A record
  // with a length.
  EXPECT_EQ(plain.SerializeAsString(), Bytes({0x08, 0x01, 0x08, 0x00, 0x20, 0x02}));
  AlternativeOrdering ordering;
  ordering.add_ordering(3);
  ordering.set_score(1.0);
  // 0x11 is field 2 as a 64-bit value. The double 1.0 is 0x3FF0000000000000, stored with the low
  // byte first, hence the trailing F0 3F.
  EXPECT_EQ(ordering.SerializeAsString(),
            Bytes({0x08, 0x03, 0x11, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  // The packed form is read too.
  AlternativeOrdering packed;
  ASSERT_TRUE(packed.ParseFromString(Bytes({0x0A, 0x02, 0x05, 0x06})));
  EXPECT_THAT(packed.ordering(), ::testing::ElementsAre(5, 6));

  // Absent: the default instance.
  Sentence bare;
  EXPECT_EQ(bare.GetExtension(reordering_for_sentence).positions_size(), 0);
}

TEST(SentenceMessageTest, MergeAppendsTokens) {
  Sentence a;
  Sentence b;
  for (int i = 0; i < 3; ++i) a.add_token()->set_word("a");
  for (int i = 0; i < 2; ++i) b.add_token()->set_word("b");
  // Repeated fields are concatenated, so the tokens of `b` land at indexes 3 and 4. The tokens
  // lack required fields, which merging does not check.
  a.MergeFrom(b);
  EXPECT_EQ(a.token_size(), 5);
  EXPECT_EQ(a.token(4).word(), "b");
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
