/*
 * Checks the mapper by sample characters, including unmapped ones that must come back unchanged,
 * and by the size of its map.
 */
#include "translate/lib/sentence_splitter/punctuation_mapper.h"

#include <string>

#include "gtest/gtest.h"

namespace translate::sentence_splitter {
namespace {

TEST(PunctuationMapperTest, MapsLookAlikesToAscii) {
  struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"\uFF0E", "."},   {"\u3002", "."},  {"\u201C", "\""}, {"\uFF08", "("},
      {"\u2026", ":"},   {"\u250C", "-"},  {"\u2550", "="},  {"\u301B", "]"},
      {"\u2584", "_"},   {"\u2035", "`"},  {"\uFEFF", ""},   {std::string("\xFF\xFE"), ""},
      {"\uFF3C", "\\"},  {"a", "a"},       {"\u4E2D", "\u4E2D"},
  };
  for (const auto& c : cases) EXPECT_EQ(PunctuationMapper::MapPunctuation(c.in), c.out) << c.in;
  // Any row added or removed changes this number, so update it together with the table.
  EXPECT_EQ(PunctuationMapper::KeyCountForTesting(), 221);
}

}  // namespace
}  // namespace translate::sentence_splitter
