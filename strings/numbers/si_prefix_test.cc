/*
 * Checks the conversions between numbers and text with SI or IEC prefixes, in both directions. The
 * first test covers formatting and the prefix table, the next the split into number, exponent and
 * unread rest, and the last two the scaled values and their ordering. An exponent counts steps of
 * 1000, or of 1024 when binary, so 2 means M or Mi.
 */
#include "strings/numbers/si_prefix.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace si_prefix {
namespace {

TEST(SiPrefixTest, Formatting) {
  struct Case {
    std::string got, want;
  };
  // The second argument moves the point where scaling starts: with 10, 5000 stays "5000.0" but
  // 50000 becomes "50.0k". Rounding can also raise the prefix: 999.99999 at two digits would read
  // 1000.00, so "1.00k" is expected.
  const std::vector<Case> cases = {
      {ToDecimalStringFullySpecified(1500, 1, 2), "1.50k"},
      {ToIECBinaryStringFullySpecified(1536, 1, 1), "1.5Ki"},
      {ToBinaryStringFullySpecified(1536, 1, 1), "1.5k"},
      {ToIECBinaryStringFullySpecified(3 << 20, 1, 0), "3Mi"},
      {ToDecimalStringFullySpecified(5000, 10, 1), "5000.0"},
      {ToDecimalStringFullySpecified(50000, 10, 1), "50.0k"},
      {ToDecimalStringFullySpecified(999.99999, 1, 2), "1.00k"},
      {ToDecimalStringFullySpecified(-2e6, 1, 1), "-2.0M"},
      {ToDecimalStringFullySpecified(3e-6, 1, 0), "3\xCE\xBC"},
      {ToDecimalStringFullySpecified(0, 1, 2), "0.00"},
      {ToDecimalStringFullySpecified(-0.0, 1, 1), "-0.0"},
      {ToDecimalStringFullySpecified(1.5e27, 1, 2), "1.50e+27"},
      {ToBinaryStringFullySpecified(3 * std::pow(2.0, 90), 1, 1), "3.0*2^90"},
      {ToDecimalStringFullySpecified(NAN, 1, 2), "nan"},
      {ToDecimalStringFullySpecified(-INFINITY, 1, 2), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);

  std::string mantissa;
  int exponent = 99;
  // 0.002 is 2.0 * 1000^-1, hence exponent -1. The starting value 99 shows that the exponent is
  // really written.
  ToExponentAndMantissa(0.002, 1, 1, kDecimal, &mantissa, &exponent);
  EXPECT_EQ(mantissa, "2.0");
  EXPECT_EQ(exponent, -1);

  EXPECT_EQ(ExponentToPrefix(0, true), "");
  EXPECT_EQ(ExponentToPrefix(1, false), "k");
  EXPECT_EQ(ExponentToPrefix(2, true), "Mi");
  EXPECT_EQ(ExponentToPrefix(-8, false), "y");
  EXPECT_EQ(ExponentToPrefix(9, false), "");
}

TEST(SiPrefixTest, ConsumeAndParse) {
  std::optional<ParseResult> r = Parse("2.5Mi");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->number, 2.5);
  EXPECT_EQ(r->exponent, 2);
  EXPECT_TRUE(r->binary);

  // Parse refuses text left after the prefix, whereas Consume hands it back in rest.
  EXPECT_FALSE(Parse("2.5Mx").has_value());
  EXPECT_FALSE(Parse("k").has_value());

  // An "i" with no prefix letter before it is not a binary mark, so it stays unread.
  r = Consume("5i");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->number, 5);
  EXPECT_EQ(r->exponent, 0);
  EXPECT_FALSE(r->binary);
  EXPECT_EQ(r->rest, "i");

  r = Consume("1.5e3\xC2\xB5 rest");  // micro sign U+00B5
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->number, 1500);
  EXPECT_EQ(r->exponent, -2);
  EXPECT_EQ(r->rest, " rest");

  // The outputs start nonzero so that their reset on failure is visible.
  double value = 1;
  int exponent = 1;
  bool binary = true;
  const char* text = "xyz";
  const char* end = nullptr;
  EXPECT_FALSE(Consume(text, &value, &exponent, &binary, &end));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(exponent, 0);
  EXPECT_FALSE(binary);
  EXPECT_EQ(end, text);
}

TEST(SiPrefixTest, ScaledParsing) {
  const char* end;
  EXPECT_EQ(ParseDouble("1Ki", &end), 1024);
  EXPECT_EQ(*end, '\0');
  const char* text = "1Ki";
  // The decimal form stops before "i" and scales by 1000, leaving end two bytes in.
  EXPECT_EQ(ParseDecimalDouble(text, &end), 1000);
  EXPECT_EQ(end, text + 2);
  EXPECT_EQ(ParseBinaryDouble("2M", &end), 2 * 1024 * 1024);
  EXPECT_DOUBLE_EQ(ParseDouble("3u", &end), 3e-6);
  // "E" with no digits after it is the prefix for 10^18, not the start of a decimal exponent.
  EXPECT_EQ(ParseDouble("2E", &end), 2e18);

  std::string rest = "old";
  EXPECT_EQ(ParseOptionalDecimalDouble("4Ki!", &rest), 4000);
  EXPECT_EQ(rest, "i!");
  EXPECT_EQ(ParseOptionalDouble("4Ki!", &rest), 4096);
  EXPECT_EQ(rest, "!");
  EXPECT_EQ(ParseOptionalBinaryDouble("4k", nullptr), 4096);
  // With a null rest, leftover text makes the parse fail.
  EXPECT_FALSE(ParseOptionalBinaryDouble("4k!", nullptr).has_value());
  EXPECT_FALSE(ParseOptionalDouble("!", &rest).has_value());

  EXPECT_EQ(ExponentToMultiplier(-1, false), 1e-3);
  EXPECT_EQ(ExponentToMultiplier(2, true), 1048576);
}

TEST(SiPrefixTest, LessThan) {
  EXPECT_FALSE(LessThan("1k", "999"));
  EXPECT_TRUE(LessThan("999", "1k"));
  // Both scale to 1000 and both rests are "B", so neither is less; below, "A" against "B" breaks
  // the tie.
  EXPECT_FALSE(LessThan("1kB", "1000B"));
  EXPECT_FALSE(LessThan("1000B", "1kB"));
  EXPECT_TRUE(LessThan("1kA", "1000B"));
  EXPECT_TRUE(LessThan("1Mi", "1.1M"));
}

}  // namespace
}  // namespace si_prefix
}  // namespace TOLVAx_strings
