/*
 * Checks the table walks (scan, replace, property look-up) against fixed expectations, against
 * each other and, for the interchange table, against UniLib's definition for each code point that
 * UTF-8 can encode. The helpers Scan and Replace turn the walks' output parameters into values, so
 * that a test compares exit code, offsets and text together. Built-in tables serve the scans and
 * one-byte conversions, generated test tables the two-byte forms, and one table is filled in by
 * hand. The last test reruns the walks on guarded buffers, where the memory access itself is under
 * test.
 */
#include "util/utf8/unicode/utf8statetable.h"

#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/inputs/utf8_encode.h"
#include "util/utf8/unicode/offsetmap.h"
#include "util/utf8/unicode/unilib.h"
#include "util/utf8/unicode/unilib_tables.h"
#include "util/utf8/unicode/utf8statetable_test_tables.h"

namespace {

// Exit and offset are compared together, because the same exit at another offset is a different
// result. The stream operator lets a failed expectation print both.
struct ScanResult {
  int exit;
  int consumed;
  bool operator==(const ScanResult& o) const {
    return exit == o.exit && consumed == o.consumed;
  }
  friend std::ostream& operator<<(std::ostream& os, const ScanResult& r) {
    return os << "{exit " << r.exit << ", consumed " << r.consumed << "}";
  }
};

// The result starts uninitialised, so the walk has to set the offset on every path, empty text
// included.
ScanResult Scan(const UTF8StateMachineObj* st, absl::string_view text) {
  ScanResult r;
  r.exit = UTF8GenericScan(st, text, &r.consumed);
  return r;
}

struct Replaced {
  int exit;
  int consumed;
  int filled;
  int changed;
  std::string out;
};

// With dst_len left at -1 the output gets three bytes per input byte plus 16, so that conversions
// which grow still fit. Tests of a full output pass an exact size instead. Only the filled bytes
// go into `out`, never the zero padding behind them.
Replaced Replace(const UTF8StateMachineObj* st, absl::string_view text,
                 bool plain = true, OffsetMap* map = nullptr,
                 int dst_len = -1) {
  Replaced r;
  std::string buf(dst_len >= 0 ? dst_len : text.size() * 3 + 16, '\0');
  r.exit = UTF8GenericReplace(st, text, buf.data(), static_cast<int>(buf.size()),
                              plain, &r.consumed, &r.filled, &r.changed, map);
  r.out = buf.substr(0, r.filled);
  return r;
}

// The offset names the start of the offending character, not the byte that broke it: in
// "ab\xE3\x81x" the x at offset 4 ends the sequence, yet 2 is reported.
TEST(UTF8GenericScanTest, StopsAtTheCharacterThatCausedTheExit) {
  const UTF8StateMachineObj* st = &utf8acceptinterchange_obj;
  EXPECT_EQ(Scan(st, ""), (ScanResult{kExitOK, 0}));
  EXPECT_EQ(Scan(st, "ab\xE3\x81"), (ScanResult{kExitIllegalStructure, 2}));
  EXPECT_EQ(Scan(st, "ab\x01"), (ScanResult{kExitReject, 2}));
  EXPECT_EQ(Scan(st, "ab\xE3\x81x"), (ScanResult{kExitIllegalStructure, 2}));
  EXPECT_EQ(Scan(st, "a\xC2\x85z"), (ScanResult{kExitReject, 1}));
  EXPECT_EQ(Scan(st, "xy\xF0\x9F\x98\x80\xEF\xBF\xBE"),
            (ScanResult{kExitReject, 6}));
  EXPECT_EQ(Scan(st, "\xED\xA0\x80"), (ScanResult{kExitIllegalStructure, 0}));
  EXPECT_EQ(Scan(st, "caf\xC3\xA9 \xE3\x81\x82"), (ScanResult{kExitOK, 9}));
}

TEST(UTF8GenericScanTest, FastSkipDoesNotChangeTheResult) {
  // A copy of the table whose fast skip never skips anything.
  static const std::vector<uint8_t> all_flagged(256, 1);
  UTF8StateMachineObj slow = utf8acceptinterchange_obj;
  // The low bound rises to 0x7F, above the letters, and the flags below are non-zero for all 256
  // byte values, which stops the skip everywhere.
  slow.losub = 0x7F7F7F7F;
  slow.fast_state = all_flagged.data();
  // Twenty letters make two eight-byte steps and leave four over, so the byte after them is not on
  // an eight-byte boundary.
  const std::string letters(20, 'q');
  // The third text puts the lead byte C3 at offset 7, the last of the first eight bytes, and its
  // continuation byte in the next eight.
  for (const std::string& text :
       {letters + "\x01" + "z", letters + "\t\n" + letters + "\x7F",
        std::string("0123456\xC3\xA9") + letters + "\xC2\x9F",
        letters + "\xE2\x82\xAC" + letters + "\xE2\x82", letters + letters}) {
    const ScanResult fast = Scan(&utf8acceptinterchange_obj, text);
    EXPECT_EQ(fast, Scan(&slow, text)) << text;
  }
  // Comparing the two scans would miss an error they share, so one result is also pinned to a
  // literal.
  EXPECT_EQ(Scan(&utf8acceptinterchange_obj, letters + "\x01" + "z"),
            (ScanResult{kExitReject, 20}));
}

TEST(UTF8GenericScanTest, InterchangeTableMatchesTheDefinitionForEveryCharacter) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates have no well-formed encoding; they would exit with kExitIllegalStructure instead
    // of kExitReject.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string text = "ab" + EncodeUtf8(c) + "cd";
    const ScanResult r = Scan(&utf8acceptinterchange_obj, text);
    if (UniLib::IsInterchangeValid(static_cast<int>(c))) {
      ASSERT_EQ(r, (ScanResult{kExitOK, static_cast<int>(text.size())}))
          << static_cast<uint32_t>(c);
    } else {
      ASSERT_EQ(r, (ScanResult{kExitReject, 2})) << static_cast<uint32_t>(c);
    }
  }
}

// The list holds overlong forms (C0 80, E0 9F BF, F0 8F BF BF), surrogates (ED A0 80), a value
// past U+10FFFF (F4 90 80 80), bytes that cannot lead, and cut-off sequences. In C3 C3 A9 the
// second C3 starts a valid character, but the scan must already stop at the first.
TEST(UTF8GenericScanTest, InterchangeTableRejectsMalformedSequences) {
  for (absl::string_view bad :
       {"\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80",
        "\xED\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80",
        "\xFF", "\x80", "\xC3", "\xE3\x81", "\xF0\x9F\x98", "\xC3\xC3\xA9"}) {
    EXPECT_EQ(Scan(&utf8acceptinterchange_obj, absl::StrCat("ok", bad)),
              (ScanResult{kExitIllegalStructure, 2}))
        << absl::CHexEscape(bad);
  }
}

TEST(UTF8GenericReplaceTest, FullwidthMarkupFlagPicksTheReplacement) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the \x9C
  // escape.
  const std::string text = "\xEF\xBC\x9C" "b\xEF\xBC\x86";  // U+FF1C b U+FF06
  EXPECT_EQ(Replace(&utf8cvtfw_obj, text, /*plain=*/false).out, "&lt;b&amp;");
  EXPECT_EQ(Replace(&utf8cvtfw_obj, text, /*plain=*/true).out, "<b&");
}

TEST(UTF8GenericReplaceTest, ComposesHalfwidthVoicedSoundMarks) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\xEF\xBD\xB6\xEF\xBE\x9E", "\xE3\x82\xAC"},  // KA + voiced: U+30AC
      {"\xEF\xBD\xB3\xEF\xBE\x9E", "\xE3\x83\xB4"},  // U + voiced: U+30F4
      {"\xEF\xBE\x80\xEF\xBE\x9E", "\xE3\x83\x80"},  // TA + voiced: U+30C0
      {"\xEF\xBE\x8A\xEF\xBE\x9F", "\xE3\x83\x91"},  // HA + semi-voiced: U+30D1
      // KA + semi-voiced: U+30AB U+309A.
      {"\xEF\xBD\xB6\xEF\xBE\x9F", "\xE3\x82\xAB\xE3\x82\x9A"},
      // A kana with nothing after it.
      {"\xEF\xBE\x8A", "\xE3\x83\x8F"},
  };
  for (const auto& c : cases) {
    OffsetMap map;
    const Replaced r = Replace(&utf8cvtlowerorigja_obj, c.in, true, &map);
    EXPECT_EQ(r.exit, kExitOK);
    EXPECT_EQ(r.out, c.out) << absl::CHexEscape(c.in);
    EXPECT_EQ(r.consumed, static_cast<int>(strlen(c.in)));
  }
  // The input is 1 + 3 + 3 + 1 bytes. The x and the kana's three bytes keep their length (=4), the
  // mark's three bytes disappear (-3), and y follows (=1).
  OffsetMap map;
  Replace(&utf8cvtlowerorigja_obj, "x\xEF\xBD\xB6\xEF\xBE\x9Ey", true, &map);
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =4 -3 =1}");
}

// Three letters would fit, but an output shorter than the input is refused before anything is
// converted.
TEST(UTF8GenericReplaceTest, ShortOutputReturnsAtOnce) {
  const Replaced r = Replace(&utf8cvtlower_obj, "ABCD", true, nullptr, 3);
  EXPECT_EQ(r.exit, kExitDstSpaceFull);
  EXPECT_EQ(r.consumed, 0);
  EXPECT_EQ(r.filled, 0);
}

// A keeps its one byte and U+0130 shrinks from two bytes to one: =2 -1 takes three input bytes to
// two output bytes.
TEST(UTF8GenericReplaceTest, RecordsLengthChangesInTheMap) {
  OffsetMap map;
  const Replaced r = Replace(&utf8cvtlower_obj, "A\xC4\xB0", true, &map);
  EXPECT_EQ(r.out, "ai");
  EXPECT_EQ(r.changed, 2);
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =2 -1}");

  // Growth (U+0130 folds to i U+0307) and an unchanged tail.
  OffsetMap fold_map;
  EXPECT_EQ(Replace(&utf8cvtfolded_obj, "\xC4\xB0xyz", true, &fold_map).out,
            "i\xCC\x87xyz");
  EXPECT_EQ(fold_map.DebugString(), "{Offsetmap icu::Edits: =2 +1 =3}");
}

TEST(UTF8GenericReplaceTest, RemapThatDoesNotFitStopsBeforeTheCharacter) {
  // U+0149 folds to U+02BC n (2 bytes to 3); room for the input only.
  const Replaced r =
      Replace(&utf8cvtfolded_obj, "ab\xC5\x89", true, nullptr, 4);
  // The output would need 2 + 3 = 5 bytes. The counts leave out the character that did not fit, so
  // a caller can resume at offset 2.
  EXPECT_EQ(r.exit, kExitDstSpaceFull);
  EXPECT_EQ(r.consumed, 2);
  EXPECT_EQ(r.out, "ab");
}

TEST(UTF8GenericReplaceTest, CountingStartRowsHandBackToTheCaller) {
  // Unchanged ASCII after a converted character returns kExitDoAgain, which
  // the looping form resumes; the result is the whole conversion.
  int consumed;
  int filled;
  int changed;
  char buf[64];
  const std::string text = "\xC3\x89tudes ABC";
  const int e = utf8statetable_internal::UTF8GenericReplaceOnce(
      &utf8cvtlower_obj, text, buf, sizeof(buf), true, &consumed, &filled,
      &changed, nullptr);
  EXPECT_EQ(e, kExitDoAgain);
  // The converted first character takes two bytes, so more than 2 means that unchanged text was
  // passed as well.
  EXPECT_GT(consumed, 2);
  const Replaced r = Replace(&utf8cvtlower_obj, text);
  EXPECT_EQ(r.exit, kExitOK);
  EXPECT_EQ(r.out, "\xC3\xA9tudes abc");
}

// The mapping is one to one, so U+00DF does not become SS and U+0149 stays as it is. The other
// characters cover sequences of one to four bytes.
TEST(UTF8GenericReplaceTest, TwoByteTableConvertsLikeTheOneByteTable) {
  const std::string text =
      "stra\xC3\x9F" "e \xC7\x86 \xC5\x89 \xE1\xBE\x80 \xF0\x90\x90\xA8 end";
  std::string buf(text.size() * 3, '\0');
  int consumed;
  int filled;
  int changed;
  const int e = UTF8GenericReplaceTwoByte(
      &utf8_test_upper_2_obj, text, buf.data(), static_cast<int>(buf.size()),
      true, &consumed, &filled, &changed, nullptr);
  EXPECT_EQ(e, kExitOK);
  EXPECT_EQ(buf.substr(0, filled), Replace(&utf8cvtupper_obj, text).out);
  EXPECT_EQ(buf.substr(0, filled),
            "STRA\xC3\x9F" "E \xC7\x84 \xC5\x89 \xE1\xBE\x88 \xF0\x90\x90\x80 END");
}

// The characters are A, U+00E9, 1, U+1E9E and U+10428, taking 1, 2, 1, 3 and 4 bytes. Both entry
// widths must give the same values.
TEST(UTF8GenericPropertyTest, LooksUpWholeCharacters) {
  const std::string text = "A\xC3\xA9" "1\xE1\xBA\x9E\xF0\x90\x90\xA8";
  for (int width : {1, 2}) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    int len = static_cast<int>(text.size());
    std::vector<int> values;
    while (len > 0) {
      values.push_back(width == 1 ? UTF8GenericProperty(
                                        &utf8_test_case_property_obj, &p, &len)
                                  : UTF8GenericPropertyTwoByte(
                                        &utf8_test_case_property_2_obj, &p, &len));
    }
    EXPECT_THAT(values, testing::ElementsAre(1, 2, 0, 1, 2)) << width;
  }
  EXPECT_TRUE(UTF8HasGenericProperty(utf8_test_case_property_obj, "\xC3\x89"));
  EXPECT_FALSE(UTF8HasGenericProperty(utf8_test_case_property_obj, "1"));
  EXPECT_TRUE(
      UTF8HasGenericPropertyTwoByte(utf8_test_case_property_2_obj, "\xE1\xBA\x9E"));
}

// From four bytes, 80 and F8 each cost one. E3 needs three bytes but has two left, so it also
// advances one, and 81 is then a lone continuation byte. The final call, at length 0, must move
// nothing.
TEST(UTF8GenericPropertyTest, IllFormedLeadsAdvanceOneByte) {
  const std::string text = "\x80\xF8\xE3\x81";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  int len = static_cast<int>(text.size());
  for (int expected_len : {3, 2, 1, 0}) {
    EXPECT_EQ(UTF8GenericProperty(&utf8_test_case_property_obj, &p, &len), 0);
    EXPECT_EQ(len, expected_len);
  }
  EXPECT_EQ(UTF8GenericProperty(&utf8_test_case_property_obj, &p, &len), 0);
  EXPECT_EQ(len, 0);
}

// kExitOK covers both a stop and a clean end, so only the offset tells them apart: 3 in "12
// \xC3\x89x", but the full length 5 in "12 ,.".
TEST(UTF8GenericScanTwoByteTest, StopsAtTheFirstCharacterWithAValue) {
  const UTF8StateMachineObj_2* st = &utf8_test_case_property_2_obj;
  int consumed;
  EXPECT_EQ(UTF8GenericScanTwoByte(st, "", &consumed), kExitOK);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(UTF8GenericScanTwoByte(st, "12 \xC3\x89x", &consumed), kExitOK);
  EXPECT_EQ(consumed, 3);
  EXPECT_EQ(UTF8GenericScanTwoByte(st, "12 ,.", &consumed), kExitOK);
  EXPECT_EQ(consumed, 5);
  EXPECT_EQ(UTF8GenericScanTwoByte(st, "12 \xE3\x81", &consumed),
            kExitIllegalStructure);
  EXPECT_EQ(consumed, 3);
  EXPECT_EQ(UTF8GenericScanTwoByte(st, "1\x80", &consumed),
            kExitIllegalStructure);
  EXPECT_EQ(consumed, 1);
}

TEST(UTF8GenericPropertyBigOneByteTest, ThreeAndFourByteCharactersUseABase) {
  // Values 5 for U+00E9, 7 for U+3042 and 9 for U+1F600; the three- and
  // four-byte rows lie under a base at (row << 10).
  std::vector<uint8_t> t(2048, 0);
  // Rows are 64 entries wide and indexed by the whole byte, so row 3 with A9 is entry 192 + 169 =
  // 361, clear of the start region's 256 entries.
  t[0xC3] = 3;
  t[(3 << 6) + 0xA9] = 5;
  t[0xE3] = 1;
  // The value 1 stored for E3 is a base at 1 << 10 = 1024. Row 2 under it holds 82 at 1024 + 128 +
  // 130 = 1282.
  t[(1 << 10) + 0x81] = 2;
  t[(1 << 10) + (2 << 6) + 0x82] = 7;
  // A four-byte lead names an ordinary row; its second byte, 9F, then gives the same base 1024
  // that E3 uses.
  t[0xF0] = 4;
  t[(4 << 6) + 0x9F] = 1;
  t[(1 << 10) + 0x98] = 3;
  t[(1 << 10) + (3 << 6) + 0x80] = 9;
  const UTF8StateMachineObj st = {0,       256,     2048,    0,
                                  6,       1,       0,       0,
                                  t.data(), nullptr, nullptr, nullptr};
  const std::string text = "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  int len = static_cast<int>(text.size());
  std::vector<int> values;
  while (len > 0) values.push_back(UTF8GenericPropertyBigOneByte(&st, &p, &len));
  EXPECT_THAT(values, testing::ElementsAre(5, 7, 9, 0));
}

// Inputs that end in a cut-off character, placed so that their last byte is
// the last readable byte: a walk that reads past its input faults.
TEST(UTF8WalksTest, StayInsideInputsEndingInACutOffCharacter) {
  for (absl::string_view tail :
       {"\xC3", "\xE3", "\xE3\x81", "\xF0", "\xF0\x9F", "\xF0\x9F\x98",
        "\xEF\xBD\xB6\xEF", "\xEF\xBD\xB6\xEF\xBE", "\xFF"}) {
    // The sixteen letters in front let the scan take eight-byte steps before it meets the cut-off
    // character.
    for (const std::string& text :
         {std::string(tail), "abcdefghijklmnop" + std::string(tail)}) {
      GuardedBuffer buf(text);
      int consumed;
      UTF8GenericScan(&utf8acceptinterchange_obj, buf.view(), &consumed);
      EXPECT_LE(consumed, buf.size());
      UTF8GenericScanTwoByte(&utf8_test_case_property_2_obj, buf.view(),
                             &consumed);
      const unsigned char* p = reinterpret_cast<const unsigned char*>(buf.data());
      int len = buf.size();
      while (len > 0) UTF8GenericProperty(&utf8_test_case_property_obj, &p, &len);
      p = reinterpret_cast<const unsigned char*>(buf.data());
      len = buf.size();
      while (len > 0) {
        UTF8GenericPropertyTwoByte(&utf8_test_case_property_2_obj, &p, &len);
      }
      // The conversion walks need valid text; repaired text that ends with
      // a kana, where the voiced-mark look-ahead would read on.
      std::string repaired = UniLib::CoerceToStructurallyValid(
          buf.data(), buf.size(), ' ');
      GuardedBuffer valid(repaired);
      Replaced r = Replace(&utf8cvtlowerorigja_obj, valid.view());
      EXPECT_EQ(r.exit, kExitOK);
      EXPECT_EQ(r.consumed, valid.size());
    }
  }
  // With nothing after the kana, the look-ahead for a mark starts right at the end of readable
  // memory, and the kana must convert uncomposed.
  GuardedBuffer kana("\xEF\xBD\xB6");
  EXPECT_EQ(Replace(&utf8cvtlowerorigja_obj, kana.view()).out, "\xE3\x82\xAB");
}

}  // namespace
