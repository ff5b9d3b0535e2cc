/*
 * These tests pin down which fields get quoted when a CSV line is joined, and check that splitting
 * the line gives the same fields back.
 */
#include "strings/split/join.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "strings/split/split.h"

namespace TOLVAx_strings {
namespace {

TEST(JoinCSVLineTest, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(JoinCSVLine({"a b", " a", "x,y", "q\""}), "a b,\" a\",\"x,y\",\"q\"\"\"");
  // The last field is two quotes: doubled they make four, and the enclosing pair makes six.
  EXPECT_EQ(JoinCSVLine({"", "tail\t", "\"\""}), ",\"tail\t\",\"\"\"\"\"\"");
  EXPECT_EQ(JoinCSVLine({}), "");

  std::string out;
  JoinCSVLineWithDelimiter(std::vector<std::string>{"a|b", "x,y", "c"}, '|', &out);
  EXPECT_EQ(out, "\"a|b\"|x,y|c");
}

TEST(JoinCSVLineTest, SplitGivesTheFieldsBack) {
  // An empty row has no place here: it joins to "", which splits into one empty field.
  const std::vector<std::vector<std::string>> rows = {
      {"a b", " a", "x,y", "q\""},
      {"", ""},
      {"plain"},
      {"\"quoted\"", "  both  ", "\"", "a\"\"b", ",", "line\nbreak"},
      {"trailing,", ",leading", "tab\tinside"},
  };
  for (const std::vector<std::string>& row : rows) {
    const std::string line = JoinCSVLine(row);
    std::vector<std::string> back;
    SplitCSVLineWithDelimiterForStrings(line, ',', &back);
    EXPECT_EQ(back, row) << line;
  }
}

TEST(JoinCSVLineTest, KeepsNulBytes) {
  const std::string field("a\"\0b", 4);
  // Seven bytes: the opening quote, a, two quotes, NUL, b and the closing quote.
  EXPECT_EQ(JoinCSVLine({field}), std::string("\"a\"\"\0b\"", 7));
}

TEST(JoinCSVLineDeathTest, OutputMustBeEmpty) {
  std::string out = "x";
  EXPECT_DEATH(JoinCSVLine({"a"}, &out), "output->empty\\(\\)");
  EXPECT_DEATH(JoinCSVLine({"a"}, nullptr), "Check failed: output");
}

}  // namespace
}  // namespace TOLVAx_strings
