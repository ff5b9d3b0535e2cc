/*
 * Checks the string operations on small literal texts, most with multi-byte characters, where
 * counting bytes would give another answer. Ill-formed and cut-off input gets its own cases, and
 * death tests cover the fatal preconditions. Tests that read log lines first reset the rate
 * limiters, which outlive a single test, and hold a LogCapture while the code runs. The last two
 * tests go over many operations at once, comparing results for long texts and bounding what a
 * repair may log.
 */
#include "i18n/utf8/strutil.h"

#include <functional>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/utf8/letter.h"
#include "testing/inputs/guarded_buffer.h"
#include "strings/encoding/log_excerpt.h"
#include "testing/fixtures/log_capture.h"
#include "testing/inputs/utf8_piece_texts.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unilib.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using U = UTF8StringUtils;

// The return type makes StrSplit copy the pieces into strings.
std::vector<std::string> Split(absl::string_view text, int length) {
  return absl::StrSplit(text, U::FixedUTF8Length(length));
}

TEST(UTF8StringUtilsTest, FixedLengthPieces) {
  EXPECT_THAT(Split("abcdef", 4), ElementsAre("abcd", "ef"));
  EXPECT_THAT(Split("ab", 4), ElementsAre("ab"));
  // Each character takes three bytes, so the cut falls at byte 6; counting bytes would have cut
  // after byte 2, inside the first character.
  EXPECT_THAT(Split("中文字符", 2), ElementsAre("中文", "字符"));
  EXPECT_THAT(Split("a中b文c", 2), ElementsAre("a中", "b文", "c"));
  // A cut-off character at the end stays in the last piece.
  EXPECT_THAT(Split("ab\xE4\xB8", 2), ElementsAre("ab", "\xE4\xB8"));
}

TEST(UTF8StringUtilsDeathTest, FixedLengthMustBePositive) {
  // The pattern follows the operand order of CHECK_LT(0, length).
  EXPECT_DEATH(U::FixedUTF8Length(0), "0 < length");
}

TEST(UTF8StringUtilsTest, WhitespaceAndPropertyDelimiters) {
  std::vector<std::string> pieces =
      absl::StrSplit("a  b", U::UTF8WhitespaceDelimiter());
  // Two spaces form one delimiter, so no empty piece appears between them.
  EXPECT_THAT(pieces, ElementsAre("a", "b"));
  pieces = absl::StrSplit(" a\u3000b", U::UTF8WhitespaceDelimiter());
  // A run at offset 0 still delimits, which gives the empty first piece.
  EXPECT_THAT(pieces, ElementsAre("", "a", "b"));
  pieces = absl::StrSplit("12ab3", U::UnicodePropertyDelimiter(
                                       UnicodeProps::Letter()));
  // The whole text is one run, with an empty piece on either side of it.
  EXPECT_THAT(pieces, ElementsAre("", ""));  // digits count as letters
  pieces = absl::StrSplit("a,\u3001b", U::UnicodePropertyDelimiter(
                                         UnicodeProps::Letter()));
  EXPECT_THAT(pieces, ElementsAre("", ",\u3001", ""));
}

TEST(UTF8StringUtilsTest, PropertyDelimiterStopsAtIllFormedBytes) {
  LogCapture log;
  const U::UTF8WhitespaceDelimiter ws;
  // The literal is split because a hex escape runs on over hex digits, and "b" is one.
  GuardedBuffer text("a \xFF" "b");
  std::vector<absl::string_view> pieces;
  // The pieces are kept as views so that their addresses can be compared with the text's.
  for (absl::string_view piece : absl::StrSplit(text.view(), ws)) {
    pieces.push_back(piece);
  }
  ASSERT_FALSE(pieces.empty());
  EXPECT_EQ(pieces.front(), "a");
  // From the bad byte on neither scan moves and Find returns the end, so the rest must arrive as
  // one piece that reaches the last byte of the text.
  EXPECT_EQ(pieces.back().data() + pieces.back().size(),
            text.data() + text.size());
}

TEST(UTF8StringUtilsTest, AnyOfDelimiter) {
  std::vector<std::string> pieces =
      absl::StrSplit("a\u3001b,c", U::AnyOfUTF8Delimiter(",\u3001"));
  EXPECT_THAT(pieces, ElementsAre("a", "b", "c"));
  // U+3002 and U+3001 share their first two bytes, E3 80, so this fails if less than the whole
  // character is compared.
  pieces = absl::StrSplit("a\u3002b", U::AnyOfUTF8Delimiter(",\u3001"));
  EXPECT_THAT(pieces, ElementsAre("a\u3002b"));
}

TEST(UTF8StringUtilsTest, StripWhitespace) {
  EXPECT_EQ(U::StripUTF8Whitespace("a b\u3000c"), "abc");
  EXPECT_EQ(U::StripUTF8Whitespace(" \t\n"), "");
  // The source has 5 bytes, so at least 6 are needed, counting the NUL.
  char dest[8];
  U::StripUTF8Whitespace(" x y ", dest);
  EXPECT_STREQ(dest, "xy");
  LogCapture log;
  // Without the reset, a repair logged by an earlier test in the same process could hold back the
  // line expected here.
  TOLVAx_strings::LogRateLimit::ResetAllForTesting();
  EXPECT_EQ(U::StripUTF8Whitespace("a\xFF" "b"), "ab");  // the bad byte is a space
  // The "b" is expected as \x62: written plainly after \xff, it would read as another digit of
  // that escape.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre(" Not Structurally Valid: \"a\\xff\\x62\" (3 bytes)"));
}

TEST(UTF8StringUtilsDeathTest, StripIntoItself) {
  char buf[] = "a b";
  EXPECT_DEATH(U::StripUTF8Whitespace(absl::string_view(buf, 3), buf),
               "src != dest");
}

TEST(UTF8StringUtilsTest, Trim) {
  EXPECT_EQ(U::TrimUTF8Whitespace("  x\t"), "x");
  EXPECT_EQ(U::TrimUTF8Whitespace("   "), "");
  // The length counts bytes: 3 for U+3000, 3 for "a b" and 3 for U+2029.
  EXPECT_EQ(U::TrimUTF8Whitespace("\u3000a b\u2029", 9), "a b");
  const absl::string_view all = U::TrimPropertySequencesFast(
      "  ", UnicodeProps::Whitespace());
  EXPECT_TRUE(all.empty());
  // Null data tells an all-whitespace text from an empty view inside the text.
  EXPECT_EQ(all.data(), nullptr);
  EXPECT_EQ(U::TrimPropertySequences("ab12cd", UnicodeProps::ChineseLetter()),
            "ab12cd");
  LogCapture log;
  // The lone lead byte turns into a space and so joins the leading run that is trimmed.
  EXPECT_EQ(U::TrimUTF8Whitespace(" \xC3 x "), "x");
}

TEST(UTF8StringUtilsTest, RemoveExtraWhitespace) {
  std::string s = " a   b\t\n";
  U::RemoveExtraUTF8Whitespace(&s);
  EXPECT_EQ(s, "a b");
  // U+00A0 takes two bytes, so here four bytes of whitespace shrink to a single space.
  s = "\u3000x\u00A0\u00A0y z";
  U::RemoveExtraUTF8Whitespace(&s);
  EXPECT_EQ(s, "x y z");
  s = "";
  U::RemoveExtraUTF8Whitespace(&s);
  EXPECT_EQ(s, "");
}

TEST(UTF8StringUtilsDeathTest, RemoveExtraWhitespaceOfNull) {
  EXPECT_DEATH(U::RemoveExtraUTF8Whitespace(nullptr), "Check failed: s");
}

TEST(UTF8StringUtilsTest, ReplacePropertySequences) {
  const UnicodeProperty& ws = UnicodeProps::Whitespace();
  EXPECT_EQ(U::ReplacePropertySequences("a  b", ws, "_"), "a_b");
  EXPECT_EQ(U::ReplacePropertySequences(" a", ws, "_"), "_a");
  // The space and U+3000 form one run although their byte lengths differ.
  EXPECT_EQ(U::ReplacePropertySequences("a \u3000", ws, ""), "a");
  // One bad byte keeps the whole text as it is, including the whitespace in front of that byte.
  EXPECT_EQ(U::ReplacePropertySequences("a \xFF b", ws, "_"), "a \xFF b");
}

TEST(UTF8StringUtilsTest, CommonPrefix) {
  // The texts share three bytes but two characters, and characters are counted.
  EXPECT_EQ(U::CommonUTF8PrefixLength("hél", "héx"), 2);
  EXPECT_EQ(U::CommonUTF8PrefixLength("abc", ""), 0);
  // The two letters share the lead byte C3 and differ in the second byte; half a character does
  // not count.
  EXPECT_EQ(U::CommonUTF8PrefixLength("é", "è"), 0);
  // A character cut off by the end of one text is not compared.
  EXPECT_EQ(U::CommonUTF8PrefixLength("a\xC3", "a\xC3\xA9"), 1);
}

TEST(UTF8StringUtilsTest, FirstCharLanguage) {
  // The length takes in the "a" as well; the answer depends on the first character.
  EXPECT_TRUE(U::IsFirstCharChinese("中a", 4));
  EXPECT_TRUE(U::IsFirstCharJapanese("\u30A2", 3));
  EXPECT_TRUE(U::IsFirstCharKorean("\uAC00", 3));
  EXPECT_FALSE(U::IsFirstCharKorean("中", 3));
  EXPECT_FALSE(U::IsFirstCharChinese("", 0));
}

TEST(UTF8StringUtilsTest, AdvanceOneChar) {
  struct Case {
    const char* bytes;
    size_t len;
    size_t step;
  } cases[] = {
      {"\xE3\x81", 2, 2}, {"\xE3\x41", 2, 1}, {"\xC0\x80", 2, 1},
      {"\xE4\xB8\xAD", 3, 3}, {"a", 1, 1}, {"\xED\xA0\x80", 3, 1},
      {"\xF0\x9F\x98\x80", 4, 4},
  };
  // A step covers the bytes that can still begin a character. E3 81 is a cut-off start and moves
  // 2; in E3 41 the second byte is no continuation, so 1. C0 cannot lead, and A0 may not follow ED
  // because that would encode a surrogate, so both move 1.
  for (const Case& c : cases) {
    GuardedBuffer buf(absl::string_view(c.bytes, c.len));
    const char* cursor = buf.data();
    size_t len = c.len;
    U::AdvanceOneChar(&cursor, &len);
    EXPECT_EQ(static_cast<size_t>(cursor - buf.data()), c.step) << c.bytes;
    EXPECT_EQ(len, c.len - c.step);
  }
  const char* cursor = "";
  size_t len = 0;
  U::AdvanceOneChar(&cursor, &len);
  EXPECT_EQ(len, 0u);
}

// The string-view forms take texts of any length in pieces, with the
// answers of one piece.
TEST(UTF8StringUtilsTest, LongTextFormsAnswerAsInOnePiece) {
  ExpectSameInPieces("whitespace", [](absl::string_view t) {
    // RemoveExtraUTF8Whitespace works in place, so it gets its own copy.
    std::string removed(t);
    U::RemoveExtraUTF8Whitespace(&removed);
    return std::vector<std::string>{
        U::StripUTF8Whitespace(t), U::TrimUTF8Whitespace(t), removed,
        U::TrimPropertySequences(t, UnicodeProps::Letter()),
        U::ReplacePropertySequences(t, UnicodeProps::Whitespace(), "_")};
  });
  ExpectSameInPieces("split", [](absl::string_view t) {
    std::vector<std::string> parts =
        absl::StrSplit(t, U::UTF8WhitespaceDelimiter());
    return parts;
  });
}

// Every repair of ill-formed input logs at most 64 bytes of it, escaped,
// with its length.
TEST(UTF8StringUtilsTest, RepairLogsHoldAtMost64BytesOfTheInput) {
  // Both texts are 2001 bytes long, 1000 + 1 + 1000 and 1 + 2000, so one length check below fits
  // every repair. `bad_first` starts with the bad byte because UTF8CharToUpper converts the first
  // character. The delimiter's Find starts at 1000, right on the bad byte, where neither of its
  // scans can move.
  const std::string bad =
      std::string(1000, 'z') + "\xFF" + std::string(1000, 'z');
  const std::string bad_first = "\xFF" + std::string(2000, 'z');
  const std::vector<std::function<void()>> repairs = {
      [&] { U::StripUTF8Whitespace(bad); },
      [&] { U::TrimUTF8Whitespace(bad); },
      [&] {
        std::string s = bad;
        U::RemoveExtraUTF8Whitespace(&s);
      },
      [&] { U::UTF8WhitespaceDelimiter().Find(bad, 1000); },
      [&] {
        char out[4];
        int consumed, written;
        UTF8CharToUpper(bad_first.data(), out,
                        static_cast<int>(bad_first.size()), sizeof(out),
                        &consumed, &written);
      },
      [&] { UTF8LowerString(bad); },
      [&] { UniLib::ToLower(bad); },
      [&] { UniLib::ToUpper(bad); },
      [&] { UniLib::ToFolded(bad); },
      [&] { UniLib::UTF8EscapeString(bad); },
      [&] {
        UniLib::FullwidthToHalfwidth(bad.data(), static_cast<int>(bad.size()),
                                     true);
      },
  };
  for (size_t i = 0; i < repairs.size(); ++i) {
    LogCapture log;
    // Reset for each repair, since those that share a limiter would otherwise log nothing after
    // the first.
    TOLVAx_strings::LogRateLimit::ResetAllForTesting();
    repairs[i]();
    const std::vector<std::string> lines = log.Messages();
    EXPECT_FALSE(lines.empty()) << "repair " << i;
    for (const std::string& line : lines) {
      // A run of 65 "z" would mean that more than 64 input bytes reached the line.
      EXPECT_EQ(line.find(std::string(65, 'z')), std::string::npos) << line;
      EXPECT_EQ(line.find('\xFF'), std::string::npos) << line;
      EXPECT_NE(line.find("(2001 bytes)"), std::string::npos) << line;
    }
  }
}

}  // namespace
