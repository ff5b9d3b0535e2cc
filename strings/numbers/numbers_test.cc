/*
 * Checks the parsers, the range parser, the formatters and the digit-aware comparison of numbers.h
 * against fixed expected results. Many tests loop over a table and stream the input into the
 * failure message, so the failing row can be found. Where it matters whether a call writes errno
 * or an output, the test first sets it to a value the call should not produce, so a missing or
 * unwanted write shows up. Round-trip tests format a value, read the text back and compare values.
 * Calls that end the process are kept in separate death tests.
 */
#include "strings/numbers/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ParseLeadingTest, Int32Values) {
  struct Case {
    const char* text;
    int32_t deflt;
    int32_t want;
  };
  // The lower limit is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int, so
  // negating that literal would give a wider type.
  const Case cases[] = {
      {"0x10", 7, 16},          {"  42abc", 7, 42},         {"abc", 7, 7},
      {"", 7, 7},               {"99999999999", 0, 2147483647},
      {"-99999999999", 0, -2147483647 - 1},                  {"010", 0, 8},
      {"-12 ", 0, -12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLeadingInt32Value(c.text, c.deflt), c.want) << c.text;
  }
  EXPECT_EQ(ParseLeadingDec32Value("010", 0), 10);
  // Base 10 stops at the "x", but the "0" before it already counts as a converted digit, so the
  // result is 0 and not the default 5.
  EXPECT_EQ(ParseLeadingDec32Value("0x10", 5), 0);  // reads the "0"
  // The view is copied: bytes after it are not read.
  EXPECT_EQ(ParseLeadingInt32Value(absl::string_view("123", 2), 0), 12);
}

// Pins both edges of the window that wraps. -4294967295 is the last value inside it and becomes
// -4294967295 + 4294967296 = 1. One step further, -4294967296 saturates instead of wrapping to 0,
// and so does 4294967296 on the positive side.
TEST(ParseLeadingTest, UInt32WrapsOrSaturates) {
  EXPECT_EQ(ParseLeadingUInt32Value("4294967296", 5), 0xFFFFFFFFu);
  EXPECT_EQ(ParseLeadingUInt32Value("-1", 5), 0xFFFFFFFFu);
  EXPECT_EQ(ParseLeadingUInt32Value("-4294967295", 5), 1u);
  EXPECT_EQ(ParseLeadingUInt32Value("-4294967296", 5), 0xFFFFFFFFu);
  EXPECT_EQ(ParseLeadingUInt32Value("0xff", 5), 255u);
  EXPECT_EQ(ParseLeadingUInt32Value("x", 5), 5u);
  EXPECT_EQ(ParseLeadingUDec32Value("0xff", 5), 0u);
  EXPECT_EQ(ParseLeadingUDec32Value("4294967295", 5), 0xFFFFFFFFu);
}

TEST(ParseLeadingTest, SixtyFourBitAndDouble) {
  EXPECT_EQ(ParseLeadingInt64Value("0x7fffffffffffffff", 0), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ParseLeadingInt64Value("99999999999999999999", 0), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ParseLeadingDec64Value("077", 0), 77);
  // Base 0 takes the leading "0" as octal: 7 * 8 + 7 = 63. The base 10 parser above reads the same
  // text as 77.
  EXPECT_EQ(ParseLeadingUInt64Value("077", 0), 63u);
  EXPECT_EQ(ParseLeadingUDec64Value("18446744073709551615", 0), 18446744073709551615u);
  EXPECT_EQ(ParseLeadingHex64Value("ffz", 0), 255u);
  EXPECT_EQ(ParseLeadingHex64Value("z", 9), 9u);
  EXPECT_EQ(ParseLeadingDoubleValue("2.5e1x", 0), 25.0);
  EXPECT_EQ(ParseLeadingDoubleValue("x", 1.5), 1.5);
  EXPECT_EQ(ParseLeadingDoubleValue("1e999", 1.5), 1.5);
  // EINTR is a marker: strtod reports overflow through errno, and the caller must not see that
  // ERANGE after getting the default.
  errno = EINTR;
  EXPECT_EQ(ParseLeadingDoubleValue("1e999", 1.5), 1.5);
  EXPECT_EQ(errno, EINTR);
}

TEST(ParseLeadingTest, BoolValues) {
  struct Case {
    const char* text;
    bool deflt;
    bool want;
  };
  // Rows with a recognized word use the opposite default, so falling back by mistake would fail
  // them. "FALSE!" passes because the word ends at the first byte that is not a letter or digit,
  // while "t" shows that a mere abbreviation of "true" is not accepted.
  const Case cases[] = {
      {" YES please", false, true}, {"yess", true, true},  {"0", true, false},
      {"1", false, true},           {"y", false, true},    {"N", true, false},
      {"No", true, false},          {"TrUe", false, true}, {"FALSE!", true, false},
      {"", true, true},             {"2", false, false},   {"maybe", false, false},
      {"t", false, false},          {"\tfalse", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLeadingBoolValue(c.text, c.deflt), c.want) << c.text;
  }
}

TEST(AdapterTest, Strto32ClampsAndKeepsErrno) {
  char* end = nullptr;
  // Success leaves errno alone, so it is cleared before each out-of-range call; otherwise an
  // ERANGE left by an earlier call would satisfy the check.
  errno = 0;
  EXPECT_EQ(strto32_adapter("3000000000", &end, 10), 2147483647);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  EXPECT_EQ(strto32_adapter("-3000000000", &end, 10), -2147483647 - 1);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  // Too large even for a 64-bit long, so strtol itself overflows here. 3000000000 above fits such
  // a long and has to be caught when narrowing to 32 bits.
  EXPECT_EQ(strto32_adapter("99999999999999999999999", &end, 10), 2147483647);
  EXPECT_EQ(errno, ERANGE);

  errno = EINTR;
  const char* text = "-17z";
  EXPECT_EQ(strto32_adapter(text, &end, 10), -17);
  EXPECT_EQ(errno, EINTR);
  // The sign and two digits take three bytes, so end points at the "z".
  EXPECT_EQ(end, text + 3);
}

// Covers the unsigned limit and negative input. 4294967295 is a valid result equal to the
// saturation value, so only errno tells it from an overflow.
TEST(AdapterTest, Strtou32) {
  char* end = nullptr;
  errno = 0;
  EXPECT_EQ(strtou32_adapter("-1", &end, 10), 0xFFFFFFFFu);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  EXPECT_EQ(strtou32_adapter("4294967296", &end, 10), 0xFFFFFFFFu);
  EXPECT_EQ(errno, ERANGE);
  errno = EINTR;
  EXPECT_EQ(strtou32_adapter("4294967295", &end, 10), 0xFFFFFFFFu);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(strtou32_adapter("ff", &end, 16), 255u);

  // Every negative value but zero is out of range, however strtoul wraps it.
  for (const char* text : {"-1", " -4294967295", "-4294967296",
                           "-18446744069414584321", "-18446744073709551615",
                           "-18446744073709551616", "-0x1"}) {
    errno = 0;
    // Cleared so that a pointer left from the previous pass cannot satisfy the end check.
    end = nullptr;
    // With a 64-bit unsigned long, strtoul turns -18446744069414584321 into 4294967295 and
    // -18446744073709551615 into 1. Both look like valid 32-bit results, so checking the range of
    // the wrapped value alone would miss them. Base 0 is needed for "-0x1" to be read to its end.
    EXPECT_EQ(strtou32_adapter(text, &end, 0), 0xFFFFFFFFu) << text;
    EXPECT_EQ(errno, ERANGE) << text;
    EXPECT_EQ(end, text + strlen(text)) << text;
  }
  errno = EINTR;
  // Minus zero is in range, so the minus sign by itself must not trigger ERANGE. The lone "-"
  // below converts nothing and also leaves errno alone.
  EXPECT_EQ(strtou32_adapter("-0", &end, 10), 0u);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(strtou32_adapter("-", &end, 10), 0u);
  EXPECT_EQ(errno, EINTR);
}

TEST(PrefixTest, ConsumedBytes) {
  // Starts at a value none of the calls should report, so the first check proves that consumed was
  // written.
  size_t consumed = 99;
  EXPECT_EQ(ParseInt32Prefix("  12ab", &consumed, 10), 12);
  // Skipped whitespace counts as used: two spaces and two digits make 4.
  EXPECT_EQ(consumed, 4u);
  EXPECT_EQ(ParseInt32Prefix("ab", &consumed, 10), 0);
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(ParseInt32Prefix("ab", &consumed, 16), 0xab);
  EXPECT_EQ(consumed, 2u);
  EXPECT_EQ(ParseInt32Prefix("12", &consumed, 1), 0);  // invalid base
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(ParseInt32Prefix("5", nullptr, 10), 5);
  EXPECT_EQ(ParseInt64Prefix("-9000000000 x", &consumed, 0), -9000000000);
  // One sign and ten digits; the space and the "x" are not counted.
  EXPECT_EQ(consumed, 11u);
}

TEST(SafeStrtosizeTest, Table) {
  struct Case {
    const char* text;
    int base;
    bool ok;
    size_t value;
  };
  // The value column also fixes what *out holds after a failure. "019" in base 0 is octal, so it
  // stops at the 9 and keeps 1; "1 2" stops at the inner space and keeps 1. "zz" in base 36 is 35
  // * 36 + 35 = 1295.
  const Case cases[] = {
      {" 42 ", 10, true, 42},
      {"+7", 10, true, 7},
      {"-1", 10, false, 0},
      {"0x", 16, false, 0},
      {"0x", 0, false, 0},
      {"017", 0, true, 15},
      {"0x1F", 0, true, 31},
      {"0X1f", 16, true, 31},
      {"1f", 16, true, 31},
      {"0", 0, true, 0},
      {"12a", 10, false, 12},
      {"019", 0, false, 1},
      {"18446744073709551615", 10, true, 18446744073709551615u},
      {"18446744073709551616", 10, false, 18446744073709551615u},
      {"zz", 36, true, 36 * 36 - 1},
      {"101", 2, true, 5},
      {"7", 1, false, 0},
      {"7", 37, false, 0},
      {"", 10, false, 0},
      {"   ", 10, false, 0},
      {"+", 10, false, 0},
      {"1 2", 10, false, 1},
  };
  for (const Case& c : cases) {
    // Preset to a value no row expects, so a failing call that leaves the output untouched is
    // caught.
    size_t out = 12345;
    EXPECT_EQ(safe_strtosize_t_base(c.text, &out, c.base), c.ok) << c.text << " base " << c.base;
    EXPECT_EQ(out, c.value) << c.text << " base " << c.base;
  }
}

TEST(AtoiKmgtTest, Suffixes) {
  EXPECT_EQ(atoi_kmgt("2m"), 2097152u);
  EXPECT_EQ(atoi_kmgt("3"), 3u);
  // Only the first byte after the number selects the unit: 5 * 1024, with the "B" ignored.
  EXPECT_EQ(atoi_kmgt("5KB"), 5120u);
  EXPECT_EQ(atoi_kmgt("1g"), uint64_t{1} << 30);
  EXPECT_EQ(atoi_kmgt("2T"), uint64_t{2} << 40);
  // The error text is checked through the StatusOr form, since atoi_kmgt would end the process on
  // the same input.
  const absl::StatusOr<uint64_t> bad = SafeAtoiKmgt("4q");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(bad.status().message(),
            "Invalid mnemonic: 'q'; should be one of 'K', 'M', 'G', and 'T'.");
}

// EXPECT_DEATH runs the call in a child process and searches its stderr for the pattern, so the
// test program itself goes on.
TEST(AtoiKmgtDeathTest, BadSuffixEndsProcess) {
  EXPECT_DEATH(atoi_kmgt("4x"), "Invalid mnemonic: 'x'");
}

TEST(HexTest, PrefixAndFingerprintText) {
  EXPECT_TRUE(HexDigitsPrefix("zz", 0));
  EXPECT_TRUE(HexDigitsPrefix("aF09x", 4));
  // The fifth byte is the "x", which the four-byte check above does not reach.
  EXPECT_FALSE(HexDigitsPrefix("aF09x", 5));

  uint64_t fp = 0;
  EXPECT_TRUE(StringToFp("00000000000000FF", &fp));
  EXPECT_EQ(fp, 255u);
  EXPECT_FALSE(StringToFp("ff", &fp));
  EXPECT_FALSE(StringToFp("00000000000000fg", &fp));
  for (uint64_t v : {uint64_t{0}, uint64_t{255}, uint64_t{0xDEADBEEFCAFEF00D}, ~uint64_t{0}}) {
    // ASSERT ends the test if parsing fails, so fp is not compared while it holds an older value.
    ASSERT_TRUE(StringToFp(FpToString(v), &fp));
    EXPECT_EQ(fp, v);
  }
  EXPECT_EQ(FpToString(255), "00000000000000ff");
  EXPECT_EQ(Uint128ToHexString(1), std::string(31, '0') + "1");
  EXPECT_EQ(Uint128ToHexString(absl::MakeUint128(0xAB, 0xCD)),
            "00000000000000ab00000000000000cd");
}

TEST(ConsumeStrayLeadingZeroesTest, Table) {
  // Stripping does not require a digit to follow: "00a0" loses both zeros before the "a". Zeros
  // after another character stay, as in "70".
  const std::pair<std::string, std::string> cases[] = {
      {"007", "7"}, {"000", "0"}, {"0", "0"}, {"", ""}, {"70", "70"}, {"00a0", "a0"},
  };
  for (const auto& [in, want] : cases) {
    std::string s = in;
    ConsumeStrayLeadingZeroes(&s);
    EXPECT_EQ(s, want) << in;
  }
}

// Gathers what one ParseDoubleRange call returns and writes, so a test can check it field by
// field.
struct RangeResult {
  bool ok;
  double from;
  double to;
  int end;  // offset of *end
};

// Parses a NUL-terminated text and turns the end pointer into an offset. The bounds start at 0, so
// an infinity in the result was written by the parser, and end stays -1 if the parser sets no
// position. With no currency argument the parser gets a null pointer.
RangeResult Range(const char* text, const DoubleRangeOptions& opts, bool* currency = nullptr) {
  const char* end = nullptr;
  RangeResult r{false, 0, 0, -1};
  r.ok = ParseDoubleRange(text, -1, &end, &r.from, &r.to, currency, opts);
  if (end != nullptr) r.end = end - text;
  return r;
}

TEST(ParseDoubleRangeTest, DashSeparated) {
  DoubleRangeOptions opts;
  opts.separators = "-";
  opts.acceptable_terminators = " ";
  struct Case {
    const char* text;
    bool ok;
    double from;
    double to;
    int end;
  };
  // The same "-" can be an open lower bound, a sign or the separator. "-7" is everything up to 7,
  // but in "-3-7" a second dash follows the number, so the first one is a sign. In "-3--7" the
  // middle dash separates and the last is a sign; the bounds come back as written, even with from
  // above to.
  const Case cases[] = {
      {"3-7 rest", true, 3, 7, 3},  {"-7", true, -kInf, 7, 2},  {"-3-7", true, -3, 7, 4},
      {"3-", true, 3, kInf, 2},     {"3", true, 3, kInf, 1},    {"2.5-1e1", true, 2.5, 10, 7},
      {"-3--7", true, -3, -7, 5},   {"-3-", true, -3, kInf, 3}, {"x", false, -kInf, kInf, 0},
  };
  for (const Case& c : cases) {
    const RangeResult r = Range(c.text, opts);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    EXPECT_EQ(r.from, c.from) << c.text;
    EXPECT_EQ(r.to, c.to) << c.text;
    EXPECT_EQ(r.end, c.end) << c.text;
  }
  EXPECT_FALSE(Range("3-7x", opts).ok);

  // A length-limited text ends where the length says.
  double from = 0, to = 0;
  const char* end = nullptr;
  // The length of 3 covers "3-7" only, so the upper bound is 7 and not 75.
  EXPECT_TRUE(ParseDoubleRange("3-75", 3, &end, &from, &to, nullptr, opts));
  EXPECT_EQ(to, 7);
}

TEST(ParseDoubleRangeTest, RequiredBoundsAndSeparator) {
  DoubleRangeOptions opts;
  opts.separators = "-";
  opts.num_required_bounds = 2;
  EXPECT_FALSE(Range("3", opts).ok);
  EXPECT_FALSE(Range("3-", opts).ok);
  const RangeResult r = Range("-3-7", opts);  // no marker with two bounds required
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.from, -3);
  EXPECT_EQ(r.to, 7);

  opts.num_required_bounds = 1;
  opts.require_separator = true;
  // One bound is enough now, but the separator is still missing; "3-" below supplies it.
  EXPECT_FALSE(Range("3", opts).ok);
  EXPECT_TRUE(Range("3-", opts).ok);

  opts.require_separator = false;
  opts.null_terminator_ok = false;
  // No terminator bytes are set and the end of the text is refused, so even a complete range has
  // nothing valid to end on.
  EXPECT_FALSE(Range("3-7", opts).ok);
}

TEST(ParseDoubleRangeTest, MarkersComparatorsCurrency) {
  DoubleRangeOptions opts;
  opts.separators = "-";
  opts.allow_unbounded_markers = true;
  RangeResult r = Range("?-7", opts);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.from, -kInf);
  EXPECT_EQ(r.to, 7);

  opts.allow_comparators = true;
  r = Range("<5", opts);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.from, -kInf);
  EXPECT_EQ(r.to, 5);
  // The outputs do not tell whether a bound is inclusive; a caller that needs to know must look at
  // the text itself.
  r = Range(">=5", opts);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.from, 5);
  EXPECT_EQ(r.to, kInf);
  EXPECT_FALSE(Range("<x", opts).ok);

  opts.allow_currency = true;
  bool currency = false;
  r = Range("$3-$7", opts, &currency);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(currency);
  EXPECT_EQ(r.from, 3);
  EXPECT_EQ(r.to, 7);
  // The flag is still true from the call before, so this shows that the parser also clears it.
  r = Range("3-7", opts, &currency);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(currency);
  r = Range("<$9", opts, &currency);
  EXPECT_TRUE(currency);
  EXPECT_EQ(r.to, 9);
}

TEST(ParseDoubleRangeTest, DotsAndUnmodifiedBounds) {
  DoubleRangeOptions opts;
  // A dot is both a decimal point and a separator here. In "3.5..7" the first dot belongs to the
  // number and the following ".." separates the bounds.
  opts.separators = ".";
  RangeResult r = Range("3..7", opts);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.from, 3);
  EXPECT_EQ(r.to, 7);
  r = Range("3.5..7", opts);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.from, 3.5);
  EXPECT_EQ(r.to, 7);

  // A "." that closes the range and is a terminator is left for the caller.
  opts.separators = "-";
  opts.acceptable_terminators = ".";
  r = Range("3-7.", opts);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.to, 7);
  EXPECT_EQ(r.end, 3);

  opts.dont_modify_unbounded = true;
  double from = 1, to = 2;
  // The lower bound of "-5" is open, so from keeps its 1 instead of becoming -inf, while to is
  // replaced. A null end pointer is accepted.
  EXPECT_TRUE(ParseDoubleRange("-5", -1, nullptr, &from, &to, nullptr, opts));
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 5);
}

TEST(FormatTest, ItoaKMGT) {
  // A unit is used only from two of it upward: 2047 stays plain, 2048 is "2K", and 1048576 is
  // "1024K" rather than "1M". The smallest int64 has no positive counterpart in its type; it gives
  // -2^63 / 2^40 = -8388608.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},          {2047, "2047"},       {2048, "2K"},
      {3000, "2K"},      {1048576, "1024K"},   {2097152, "2M"},
      {-3145728, "-3M"}, {2199023255552, "2T"}, {int64_t{1} << 31, "2G"},
      {-5, "-5"},        {std::numeric_limits<int64_t>::min(), "-8388608T"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(ItoaKMGT(n), want) << n;
}

TEST(FormatTest, Base36) {
  char buf[16];
  // The buffer size includes the NUL: one digit fits in 2 bytes, while 36 is "10" and needs 3.
  EXPECT_EQ(u64tostr_base36(35, 2, buf), 1u);
  EXPECT_STREQ(buf, "z");
  EXPECT_EQ(u64tostr_base36(36, 2, buf), 0u);
  EXPECT_EQ(u64tostr_base36(36, 3, buf), 2u);
  EXPECT_STREQ(buf, "10");
  EXPECT_EQ(u64tostr_base36(0, 2, buf), 1u);
  EXPECT_STREQ(buf, "0");
  // The largest 64-bit value takes 13 digits, so 14 bytes hold any result.
  EXPECT_EQ(u64tostr_base36(~uint64_t{0}, sizeof(buf), buf), 13u);
  EXPECT_STREQ(buf, "3w5e11264sgsf");
}

TEST(FormatDeathTest, Base36Preconditions) {
  char buf[4];
  EXPECT_DEATH(u64tostr_base36(1, 0, buf),
               "Check buf_size > 0 failed: Buffer size must be positive.");
  // Value and size are valid here, so only the null buffer can stop the call.
  EXPECT_DEATH(u64tostr_base36(1, 4, nullptr),
               "Check buffer != nullptr failed: Output buffer must not be nullptr.");
}

TEST(FormatTest, RoundTripDtoa) {
  // 0.1 + 0.2 prints as 0.3 with 15 digits, which reads back as a different double, so all 17
  // digits are needed. A NaN prints without its sign.
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {std::nan(""), "nan"},
      {-std::nan(""), "nan"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(RoundTripDtoa(v), want);
  // Compares values rather than text; 5e-324 is the smallest positive double.
  for (double v : {1.0 / 3, 2.0 / 3, 1e-300, 123456789.123456789, 5e-324}) {
    EXPECT_EQ(std::strtod(RoundTripDtoa(v).c_str(), nullptr), v) << v;
  }
}

TEST(FormatTest, RoundTripFtoa) {
  // Rows sit on both edges of fixed notation: 1e-4 and 12345678 are inside, 1.5e-5 and 1e8 are
  // outside. Negative zero keeps its sign.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0"},        {-0.0f, "-0"},          {1.0f, "1"},
      {0.1f, "0.1"},      {1.5f, "1.5"},          {-2.25f, "-2.25"},
      {1e-4f, "0.0001"},  {1.5e-5f, "1.5e-05"},   {1e8f, "1e+08"},
      {1e7f, "10000000"}, {12345678.0f, "12345678"}, {1e10f, "1e+10"},
      {3.4028235e38f, "3.4028235e+38"},           {-1.25e-10f, "-1.25e-10"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::nanf(""), "nan"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(RoundTripFtoa(v), want) << want;
  for (float v : {1.0f / 3, 16777215.0f, 1e-45f, 0.00012345f}) {
    // Must read back with strtof: the short text is exact only to float precision, and strtod
    // would find a double that generally differs from the widened float.
    EXPECT_EQ(std::strtof(RoundTripFtoa(v).c_str(), nullptr), v) << v;
  }
}

TEST(FormatTest, BoolAndTime) {
  EXPECT_EQ(SimpleBtoa(true), "true");
  EXPECT_EQ(SimpleBtoa(false), "false");

  char buf[kFastTimeToBufferSize];
  EXPECT_STREQ(FastTimeToBuffer(784111777, buf), "Sun, 06 Nov 1994 08:49:37 GMT");
  // Uses 1 because 0 would ask for the current time.
  EXPECT_STREQ(FastTimeToBuffer(1, buf), "Thu, 01 Jan 1970 00:00:01 GMT");
  EXPECT_STREQ(FastTimeToBuffer(-1, buf), "Wed, 31 Dec 1969 23:59:59 GMT");
  EXPECT_STREQ(FastTimeToBuffer(253402300800, buf), "Invalid:253402300800");  // year 10000
  // "Invalid:" and 19 digits take 28 bytes with the NUL, so this text fits the same buffer.
  EXPECT_STREQ(FastTimeToBuffer(std::numeric_limits<time_t>::max(), buf),
               "Invalid:9223372036854775807");
  // Zero means now.
  EXPECT_THAT(FastTimeToBuffer(0, buf), testing::EndsWith(" GMT"));
  // The current time changes between runs, so only the ending and the fixed length of 29, one less
  // than the buffer size, can be checked.
  EXPECT_EQ(std::strlen(buf), 29u);
}

TEST(AutoDigitStrCmpTest, Table) {
  struct Case {
    const char* a;
    const char* b;
    bool strict;
    int want;
  };
  // In "x007y" against "x7z" the numbers tie without strict, and the letters after them decide.
  // "\xff" sorts after "a" because bytes compare as unsigned; as a signed char it would be
  // negative and sort first. A text that is a prefix of the other is smaller, as in "12" and
  // "12a".
  const Case cases[] = {
      {"a10", "a9", false, 1},   {"a9", "a10", false, -1},  {"a09", "a9", false, 0},
      {"a09", "a9", true, -1},   {"a9", "a09", true, 1},    {"x007y", "x7z", false, -1},
      {"x007y", "x7z", true, -1}, {"ab", "abc", false, -1}, {"a", "A", false, 1},
      {"", "", false, 0},        {"", "a", false, -1},      {"a2b", "a2b", true, 0},
      {"a2b10", "a2b9", false, 1}, {"\xff", "a", false, 1},  {"a", "1", false, 1},
      {"12", "12a", false, -1},  {"00", "0", false, 0},     {"00", "0", true, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AutoDigitStrCmp(c.a, c.b, c.strict), c.want) << c.a << " vs " << c.b;
    // Runs the same rows through the NUL-terminated form, so both entry points must agree.
    EXPECT_EQ(AutoDigitStrCmpZ(c.a, c.b, c.strict), c.want) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace TOLVAx_strings
