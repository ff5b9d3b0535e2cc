/*
 * Checks UniLib's UTF-8 validity, coercion and trimming functions, largely through small tables of
 * byte strings with worked-out results. The validity tests separate two levels, structural
 * (well-formed UTF-8) and interchange (also free of noncharacters and of control codes other than
 * tab, line feed, form feed and carriage return), and compare yes/no answers with span lengths.
 * The coercion tests pin the replacement rules, an ASCII character per bad byte or U+FFFD per bad
 * subpart, along with buffer overlap and argument checks. The last test runs many of the same
 * functions on truncated input that ends at the edge of readable memory.
 */
#include "util/utf8/unicode/unilib.h"

#include <string>
#include <vector>

#include "absl/strings/cord.h"
#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"

namespace {

TEST(UniLibValidityTest, EmptyTextIsValidAtEveryLevel) {
  EXPECT_TRUE(UniLib::IsStructurallyValid(""));
  EXPECT_TRUE(UniLib::IsInterchangeValid(""));
  EXPECT_TRUE(UniLib::IsInterchangeValid7BitAscii(""));
  EXPECT_TRUE(UniLib::IsValidLatin1("", 0));
  EXPECT_TRUE(UniLib::IsStructurallyValid(absl::Cord()));
  EXPECT_TRUE(UniLib::IsInterchangeValid(absl::Cord()));
  EXPECT_EQ(UniLib::SpanStructurallyValid(""), 0);
  EXPECT_EQ(UniLib::SpanInterchangeValid(""), 0);
  EXPECT_EQ(UniLib::SpanInterchangeValid7BitAscii(""), 0);
}

TEST(UniLibValidityTest, StructuralAndInterchangeLevels) {
  // The rows probe both sides of a limit. ED A0 80 would be the surrogate U+D800 and F4 90 80 80
  // would be 0x110000, so neither is well formed. EF BF BE is U+FFFE and EF B7 90 is U+FDD0,
  // well-formed noncharacters that fail only the interchange level. The NUL row gives its length
  // explicitly because a view built from a plain literal would stop at the NUL and be empty.
  const struct {
    absl::string_view bytes;
    bool structural;
    bool interchange;
  } cases[] = {
      {"\xC0\x80", false, false},          {"\xE0\x80\x80", false, false},
      {"\xED\xA0\x80", false, false},      {"\xF4\x90\x80\x80", false, false},
      {"\xFF", false, false},              {"ab\xE3\x81", false, false},
      {"\xEF\xBF\xBD", true, true},        {"\xEF\xBF\xBE", true, false},
      {"\xF4\x8F\xBF\xBF", true, false},   {"\xF4\x8F\xBF\xBD", true, true},
      {"\xEF\xB7\x90", true, false},       {"\xEF\xB7\xB0", true, true},
      {"a\tb\n\x0C\r", true, true},        {"a\x0B", true, false},
      {"\x7F", true, false},               {"\xC2\x85", true, false},
      {"\xC2\xA0\xED\x9F\xBF\xEE\x80\x80", true, true},
      {absl::string_view("\0", 1), true, false},
  };
  for (const auto& c : cases) {
    // Raw bytes would be unreadable in a failure message, so the row is identified by its hex
    // form.
    const std::string hex = absl::CHexEscape(c.bytes);
    EXPECT_EQ(UniLib::IsStructurallyValid(c.bytes), c.structural) << hex;
    EXPECT_EQ(UniLib::IsStructurallyValid(c.bytes.data(),
                                          static_cast<int>(c.bytes.size())),
              c.structural)
        << hex;
    EXPECT_EQ(UniLib::IsInterchangeValid(c.bytes), c.interchange) << hex;
    // The Cord overloads must agree with the flat ones on the same bytes.
    EXPECT_EQ(UniLib::IsStructurallyValid(absl::Cord(c.bytes)), c.structural)
        << hex;
    EXPECT_EQ(UniLib::IsInterchangeValid(absl::Cord(c.bytes)), c.interchange)
        << hex;
  }
}

TEST(UniLibValidityTest, Spans) {
  // A span ends before the first bad character, not at the byte that exposes it: the cut-off E3 81
  // starts at offset 2, so 2 is returned rather than 4.
  EXPECT_EQ(UniLib::SpanStructurallyValid("ab\xE3\x81"), 2);
  EXPECT_EQ(UniLib::SpanStructurallyValid("\xC3\xA9\xFFz"), 2);
  // C2 85 is U+0085, a control code. Its lead byte is at offset 4, so the span is 4 even though
  // only the second byte tells it apart from an accepted character such as C2 A0.
  EXPECT_EQ(UniLib::SpanInterchangeValid("ab\xC3\xA9\xC2\x85z"), 4);
  EXPECT_EQ(UniLib::SpanInterchangeValid("abc\xEF\xBF\xBF"), 3);
  // 37 is not a multiple of eight, so the control byte sits in the middle of an eight-byte block.
  // It is structurally fine, which is why the structural span covers all 37 + 1 + 2 = 40 bytes.
  const std::string long_text = std::string(37, 'x') + "\x01" + "yz";
  EXPECT_EQ(UniLib::SpanInterchangeValid(long_text), 37);
  EXPECT_EQ(UniLib::SpanStructurallyValid(long_text), 40);
}

TEST(UniLibValidityTest, InterchangeCodePoints) {
  // This overload takes a code point instead of text. The values sit at the edges of the accepted
  // ranges: 0xFDCF and 0xFDF0 enclose the noncharacters 0xFDD0..0xFDEF, and 0xD7FF and 0xE000
  // enclose the surrogates.
  for (int c : {9, 10, 12, 13, 0x20, 0x7E, 0xA0, 0xD7FF, 0xE000, 0xFDCF,
                0xFDF0, 0xFFFD, 0x10FFFD}) {
    EXPECT_TRUE(UniLib::IsInterchangeValid(c)) << c;
  }
  // The argument is a plain int, so values that are no code point at all, such as -1 and 0x110000,
  // must be turned down too.
  for (int c : {0, 11, 0x7F, 0x85, 0x9F, 0xD800, 0xFDD0, 0xFDEF, 0xFFFE,
                0x1FFFF, 0x110000, -1}) {
    EXPECT_FALSE(UniLib::IsInterchangeValid(c)) << c;
  }
}

TEST(UniLibValidityTest, SevenBitSpanFindsTheExactByte) {
  // The failing byte at every position of two words and a tail.
  const std::string base = "The quick brown fox jumps";
  for (size_t i = 0; i < base.size(); ++i) {
    // One byte for each way to fail: a low control, DEL, a byte with the top bit set, and 0x0B,
    // which lies between the accepted 0x0A and 0x0C.
    for (char bad : {'\x01', '\x7F', '\x80', '\x0B'}) {
      std::string text = base;
      text[i] = bad;
      EXPECT_EQ(UniLib::SpanInterchangeValid7BitAscii(text),
                static_cast<int>(i));
      EXPECT_FALSE(UniLib::IsInterchangeValid7BitAscii(text));
    }
  }
  // Tab, line feed, form feed and carriage return pass although the word
  // test flags them.
  const std::string ok = "ab\tcd\nef\x0Cgh\rij klmnop";
  EXPECT_EQ(UniLib::SpanInterchangeValid7BitAscii(ok),
            static_cast<int>(ok.size()));
  EXPECT_TRUE(UniLib::IsInterchangeValid7BitAscii(ok.data(),
                                                  static_cast<int>(ok.size())));
}

TEST(UniLibValidityTest, Latin1) {
  // In Latin-1 a byte is a whole character, so E9, A0 and FF pass without any lead or trail
  // structure. The bytes 80..9F are controls there, hence the failure on 85 below.
  EXPECT_TRUE(UniLib::IsValidLatin1("caf\xE9\xA0\xFF\t", 7));
  EXPECT_FALSE(UniLib::IsValidLatin1("ab\x85", 3));
  EXPECT_FALSE(UniLib::IsValidLatin1("ab\x7F", 3));
}

TEST(UniLibValidityTest, ValidCodepointLooksAtTheFirstCharacter) {
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint(""));
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint("\xED\xA0\x80"));
  // The FF bytes after the A are not looked at; one good character at the front is enough.
  EXPECT_TRUE(UniLib::IsUTF8ValidCodepoint("A\xFF\xFF"));
  EXPECT_TRUE(UniLib::IsUTF8ValidCodepoint("\xEF\xBF\xBD"));
  // U+10FFFF is a noncharacter, yet it passes: this check is structural, not the interchange one.
  EXPECT_TRUE(UniLib::IsUTF8ValidCodepoint("\xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint("\xC0\x80"));
  EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint("\xE3\x81"));
}

TEST(UniLibValidityTest, ChunkedStringsCarryCutCharacters) {
  auto cord = [](std::vector<absl::string_view> chunks) {
    absl::Cord c;
    for (absl::string_view chunk : chunks) c.Append(absl::Cord(chunk));
    return c;
  };
  // Chunks from separate Cords stay separate only when large enough, so
  // build fragmented cords from external memory.
  auto fragmented = [](std::vector<std::string> chunks) {
    absl::Cord c;
    for (const std::string& chunk : chunks) {
      // The Cord refers to the bytes of this heap string without copying them, so the string has
      // to live until the Cord calls the releaser, which deletes it.
      auto* copy = new std::string(chunk);
      c.Append(absl::MakeCordFromExternal(*copy, [copy] { delete copy; }));
    }
    return c;
  };
  const std::string pad(40, 'x');
  const absl::Cord split = fragmented(
      {pad + "\xF0", "\x9F\x98", "\x80" + pad});  // U+1F600 in 1, 2, 1 bytes
  // Guards the premise of the test. If the chunks had been merged, the expectations below would
  // pass without a character ever crossing a boundary.
  ASSERT_GE(std::distance(split.Chunks().begin(), split.Chunks().end()), 3);
  EXPECT_TRUE(UniLib::IsStructurallyValid(split));
  EXPECT_TRUE(UniLib::IsInterchangeValid(split));
  // The E3 is in the last chunk, so no later bytes can complete it and the text as a whole is cut
  // off.
  EXPECT_FALSE(UniLib::IsStructurallyValid(fragmented({pad, pad + "\xE3"})));
  EXPECT_FALSE(UniLib::IsStructurallyValid(
      fragmented({pad + "\xE3\x81", "A" + pad})));
  // C2 and 85 are harmless halves on their own; only when joined across the boundary do they form
  // U+0085. The check therefore has to judge the whole character, not the pieces.
  EXPECT_FALSE(UniLib::IsInterchangeValid(
      fragmented({pad + "\xC2", "\x85" + pad})));
  // Here é is split 1 + 1 and the E3 81 82 character is spread over three chunks, so the carried
  // bytes must survive a chunk that completes nothing.
  EXPECT_TRUE(UniLib::IsInterchangeValid(
      fragmented({pad + "\xC3", "\xA9\xE3", "\x81", "\x82" + pad})));
  EXPECT_TRUE(UniLib::IsStructurallyValid(cord({"abc", "d\xC3\xA9"})));
}

TEST(UniLibCoerceTest, ReplacementByteKeepsTheLength) {
  // The literal is written in two parts because a hex escape swallows every hex digit that
  // follows; "\xFFb" would be read as a single escape.
  EXPECT_EQ(UniLib::CoerceToStructurallyValid("a\xFF" "b", 3, '?'), "a?b");
  EXPECT_EQ(UniLib::CoerceToStructurallyValid("\xE3\x81", 2, '?'), "??");
  EXPECT_EQ(UniLib::CoerceToStructurallyValid("\xE3\x81" "A", 3, '?'), "??A");
  // Each of the three surrogate bytes is replaced separately, so the result stays five bytes long
  // and the valid é keeps its offset.
  EXPECT_EQ(UniLib::CoerceToStructurallyValid("\xED\xA0\x80\xC3\xA9", 5, ' '),
            "   \xC3\xA9");
  EXPECT_EQ(UniLib::CoerceToInterchangeValid("\xC2\x85", '?'), "??");
  // One dot for 01, three for the noncharacter EF BF BE and one for the dangling E3 give four
  // dots, z and a final dot.
  EXPECT_EQ(UniLib::CoerceToInterchangeValid("a\x01\xEF\xBF\xBEz\xE3", '.'),
            "a....z.");

  std::string in_place = "ok\xC0\x80!";
  UniLib::CoerceToStructurallyValid(&in_place, '_');
  EXPECT_EQ(in_place, "ok__!");
  std::string interchange = "\x7F" "ab";
  UniLib::CoerceToInterchangeValid(&interchange, '_');
  EXPECT_EQ(interchange, "_ab");
  // The cast selects the overload that takes a string pointer. There is nothing to compare
  // afterwards; the call merely has to return.
  UniLib::CoerceToStructurallyValid(static_cast<std::string*>(nullptr), '_');

  // Overlapping buffers: the output starts one byte into the input.
  char buf[8] = "x\xFFyz";
  // A plain forward copy would write x over the FF at buf[1] before reading it. The expected x#yz
  // is reached only if the input is still intact when it is read.
  UniLib::CoerceToStructurallyValid(buf, 4, '#', buf + 1, 7);
  EXPECT_EQ(std::string(buf + 1, 4), "x#yz");
}

TEST(UniLibCoerceTest, MaybeCoerceCopiesOnlyInvalidText) {
  std::string scratch = "untouched";
  const std::string valid = "caf\xC3\xA9";
  const absl::string_view same =
      UniLib::MaybeCoerceToStructurallyValid(valid, &scratch, '?');
  // Equal data pointers prove that valid text is returned as a view of the input, which must
  // therefore outlive the result.
  EXPECT_EQ(same.data(), valid.data());
  EXPECT_EQ(scratch, "untouched");
  const absl::string_view fixed =
      UniLib::MaybeCoerceToStructurallyValid("ab\xE3\x81z", &scratch, '?');
  EXPECT_EQ(fixed, "ab??z");
  // For repaired text the view points into the scratch string, so it is good only as long as
  // scratch is alive and unchanged.
  EXPECT_EQ(fixed.data(), scratch.data());
}

TEST(UniLibCoerceTest, FFFDReplacesMaximalSubparts) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A truncated but so far valid sequence collapses into one U+FFFD: F0 9F 98 gives one. Bytes
  // that can never start or continue a character get one each: A0 cannot follow ED, so ED A0 80
  // gives three. F1 80 80 E1 80 C2 splits into the three subparts F1 80 80, E1 80 and C2.
  const struct {
    absl::string_view in;
    std::string out;
  } cases[] = {
      {"\xE3\x81" "A", fffd + "A"},
      {"\xF0\x9F\x98", fffd},
      {"\xC0\xAF", fffd + fffd},
      {"\xED\xA0\x80", fffd + fffd + fffd},
      {"a\xF4\x90\x80\x80z", "a" + fffd + fffd + fffd + fffd + "z"},
      {"\xF1\x80\x80\xE1\x80\xC2", fffd + fffd + fffd},
      {"\xE0\x80", fffd + fffd},
      {"ok", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UniLib::CoerceToStructurallyValidWithFFFD(c.in), c.out)
        << absl::CHexEscape(c.in);
  }
  std::string s = "x\xFF";
  EXPECT_EQ(*UniLib::CoerceToStructurallyValidWithFFFD(&s), "x" + fffd);
}

TEST(UniLibCoerceDeathTest, ChecksArguments) {
  char out[4];
  // The death patterns repeat the text of the CHECK conditions, so rewording a condition in the
  // library breaks these expectations.
  EXPECT_DEATH(UniLib::IsStructurallyValid("a", -1),
               "Check failed: byte_length >= 0");
  EXPECT_DEATH(UniLib::CoerceToStructurallyValid("abc", 3, '?', out, 2),
               "Check failed: dst_bytes >= src_bytes");
  // The output has room for all three bytes, which leaves the control character as the sole reason
  // to die.
  EXPECT_DEATH(UniLib::CoerceToStructurallyValid("abc", 3, '\x01', out, 4),
               "Check failed: replace_char >= 0x20 && replace_char <= 0x7E");
  std::string scratch;
  // The text is valid and would need no replacement, yet the replacement character is still
  // checked.
  EXPECT_DEATH(UniLib::MaybeCoerceToStructurallyValid("a", &scratch, '\x7F'),
               "Check failed: 0x20 <= replace_char && replace_char <= 0x7E");
}

TEST(UniLibTest, CompleteCharLength) {
  // The result is the length up to the end of the last complete character: 1 byte for a plus 3 for
  // E3 81 82, while the trailing E3 81 is left for a later read.
  EXPECT_EQ(UniLib::CompleteCharLength("a\xE3\x81\x82\xE3\x81", 6), 4);
  EXPECT_EQ(UniLib::CompleteCharLength("\xE3\x81\x82", 3), 3);
  EXPECT_EQ(UniLib::CompleteCharLength("a\x81", 2), 1);
  EXPECT_EQ(UniLib::CompleteCharLength("abc", 0), 0);
  // With nothing but continuation bytes there is no complete character to end on, so the answer is
  // 0.
  EXPECT_EQ(UniLib::CompleteCharLength("\x81\x82", 2), 0);
  EXPECT_EQ(UniLib::CompleteCharLength("ab", 2), 2);
}

TEST(UniLibTest, TrimToChars) {
  // Trimming works at both ends: continuation bytes are dropped from the front, and a cut-off
  // character or stray continuation bytes from the back. Text made up of continuation bytes alone
  // shrinks to nothing.
  const struct {
    absl::string_view in;
    absl::string_view out;
  } cases[] = {
      {"abc", "abc"},
      {"\x81\x82" "ab\xE3\x81", "ab"},
      {"ab\xC3\xA9\x81\x82", "ab\xC3\xA9"},
      {"\xE3\x81\x82", "\xE3\x81\x82"},
      {"\x82\x83", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    absl::string_view v = c.in;
    UTF8TrimToChars(&v);
    EXPECT_EQ(v, c.out) << absl::CHexEscape(c.in);
  }
}

// Every reader gets inputs whose last byte is the last readable byte and
// which end in a cut-off or stray character.
TEST(UniLibTest, ReadersStayInsideTheirInput) {
  for (absl::string_view tail :
       {"\xC3", "\xE3", "\xE3\x81", "\xF0", "\xF0\x9F", "\xF0\x9F\x98",
        "\xF4\x8F\xBF", "\xED", "\xEF\xBF", "\x80", "\xFF"}) {
    // With the empty prefix the bad character is the very first one; with ten digits it comes
    // after a full eight-byte block.
    for (const std::string& prefix : {std::string(), std::string("0123456789")}) {
      const std::string text = prefix + std::string(tail);
      GuardedBuffer buf(text);
      const absl::string_view v = buf.view();
      EXPECT_FALSE(UniLib::IsStructurallyValid(v));
      EXPECT_FALSE(UniLib::IsInterchangeValid(v));
      EXPECT_EQ(UniLib::SpanStructurallyValid(v), static_cast<int>(prefix.size()));
      EXPECT_EQ(UniLib::SpanInterchangeValid(v), static_cast<int>(prefix.size()));
      EXPECT_EQ(UniLib::SpanInterchangeValid7BitAscii(v),
                static_cast<int>(prefix.size()));
      const std::string fffd = UniLib::CoerceToStructurallyValidWithFFFD(v);
      // Only the beginning is compared, so this line does not fix how many U+FFFD a tail produces.
      EXPECT_TRUE(absl::StartsWith(fffd, prefix + "\xEF\xBF\xBD"));
      EXPECT_EQ(UniLib::CoerceToInterchangeValid(v, '?'),
                prefix + std::string(tail.size(), '?'));
      std::string scratch;
      EXPECT_EQ(UniLib::MaybeCoerceToStructurallyValid(v, &scratch, '?'),
                prefix + std::string(tail.size(), '?'));
      EXPECT_EQ(UniLib::CompleteCharLength(buf.data(), buf.size()),
                static_cast<int>(prefix.size()));
      absl::string_view trimmed = v;
      UTF8TrimToChars(&trimmed);
      EXPECT_EQ(trimmed, prefix);
      // Dropping the prefix puts the cut-off character first, the only one this function judges.
      EXPECT_FALSE(UniLib::IsUTF8ValidCodepoint(v.substr(prefix.size())));
    }
  }
}

}  // namespace
