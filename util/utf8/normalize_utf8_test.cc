/*
 * Pins down the four output forms of NormalizeUTF8 and the offset maps they record. Fixed pairs of
 * input and output fix what each form folds, keeps or removes, and a sweep over the code points
 * checks that the match form is stable. Maps are compared through MapBack, MapForward and
 * DebugString, with offsets counted in UTF-8 bytes rather than characters. The last test hands the
 * same calls to ExpectSameInPieces as lists of strings, so that text and serialized map are judged
 * together.
 */
#include "util/utf8/normalize_utf8.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "testing/inputs/utf8_piece_texts.h"
#include "unicode/utf8.h"
#include "util/utf8/unicode/offsetmap.h"
#include "util/utf8/n4m/n4m_data.h"

namespace {

std::string Match(absl::string_view s) {
  return NormalizeUTF8::NormalizeForMatch(s);
}

TEST(NormalizeUTF8Test, DataIsTheN4mItem) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU functions return at once when handed a failed status, so it has to start as U_ZERO_ERROR.
  EXPECT_NE(util_utf8_n4m::GetN4mInstance(&status), nullptr);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  // ICU data item names carry the data version and a byte order letter, so this string has to
  // follow a change of the ICU data.
  EXPECT_NE(util_utf8_n4m::N4mPackage().find("icudt75l/n4m.nrm"),
            absl::string_view::npos);
}

TEST(NormalizeUTF8Test, MatchForm) {
  // The pairs mark the limits of folding as much as folding itself: the ligature ﬁ is taken apart
  // while ①, ½ and the ellipsis stay, capital ẞ becomes ß and not ss, and a zero width joiner goes
  // while a soft hyphen stays. Half-width ﾊ and its separate mark end as the single letter パ, so
  // composition has to see the text after width folding.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ＡＢＣ１２３", "abc123"}, {"Straße", "straße"}, {"STRAẞE", "straße"},
      {"İstanbul", "istanbul"}, {"ﬁ", "fi"}, {"ﾊﾟ", "パ"}, {"ｶﾞ", "ガ"},
      {"①", "①"}, {"a\u200Db", "ab"}, {"\u00A0", "\u00A0"},
      {"\u3000", " "}, {"Ⅻ", "ⅻ"}, {"A\u0300", "à"}, {"ΌΣΟΣ", "όσοσ"},
      {"ﾍﾟｰｼﾞ", "ページ"}, {"\uFFE3", "\u00AF"}, {"\uFFA1", "\u3131"},
      {"\u309B", "\u3099"}, {"\U0001F1A0", " 5.1 "}, {"\u05F0", "\u05D5\u05D5"},
      {"\u0D7A", "\u0D23\u0D4D"}, {"\uFE71", "\u064B"}, {"\u2026", "\u2026"},
      {"\u00BD", "\u00BD"}, {"\U0001D400", "a"}, {"\u2140", "\u2140"},
      {"\u0640x\uFE0F\U000E0080", "x"}, {"\U000E0041", "\U000E0041"},
      {"\u00AD", "\u00AD"},
      {"\u01C4", "d\u017E"}, {"\u3038", "\u5341"}, {"\u32FF", "\u4EE4\u548C"},
      {"\uAB70", "\u13A0"}, {"\uFDFA", "\uFDFA"}, {"\u2002", "\u2002"},
      {"\uFF61", "\uFF61"}, {"\u00B5", "\u03BC"}, {"\u0149", "\u02BCn"},
      {"\uFC5E", "\u064C\u0651"}, {"\uFB29", "\uFB29"}, {"\u3131", "\u3131"},
      {"\U0001F19D", " 2k"}, {"\U0001F23B", "\u914D"}, {"\U0001F213", "\U0001F213"},
  };
  // All pairs share this one line, so the input is printed to tell which of them failed.
  for (const auto& c : cases) EXPECT_EQ(Match(c.in), c.out) << c.in;
}

TEST(NormalizeUTF8Test, MatchFormIsStable) {
  EXPECT_FALSE(NormalizeUTF8::IsNormalizedForMatch("abC"));
  EXPECT_TRUE(NormalizeUTF8::IsNormalizedForMatch("abc"));
  // Normalizing twice changes nothing, for every code point.
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates have no well-formed UTF-8 encoding, and U8_APPEND_UNSAFE would write their three
    // bytes without complaint.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    const std::string once = Match(absl::string_view(buf, n));
    // Asking whether the first result is already normalized stands in for normalizing it a second
    // time.
    if (!NormalizeUTF8::IsNormalizedForMatch(once)) {
      ADD_FAILURE() << std::hex << c;
      // Leaves the sweep at the first failure, since one wrong rule could otherwise report
      // thousands of code points.
      break;
    }
  }
}

TEST(NormalizeUTF8Test, MatchOffsets) {
  OffsetMap map;
  map.AddUnchanged(99);  // reset first
  std::string out = "stale";
  NormalizeUTF8::NormalizeForMatch("ＡbC", &out, &map);
  EXPECT_EQ(out, "abc");
  // The full-width letter takes 3 bytes and becomes 1, so the 5 input bytes give 3: output offset
  // 1 lies after the first letter, which is input offset 3, and input offset 4 lies before the C,
  // which is output offset 2.
  EXPECT_EQ(map.MapBack(1), 3);
  EXPECT_EQ(map.MapForward(4), 2);
  EXPECT_EQ(map.MapForward(5), 3);
  // The output may be the input's own buffer.
  out = "ＡＢ";
  NormalizeUTF8::NormalizeForMatch(out, &out, nullptr);
  EXPECT_EQ(out, "ab");
}

TEST(NormalizeUTF8Test, GNFCAndDisplay) {
  std::string out;
  // Reference 769 is U+0301, the combining acute accent. Markup mode decodes it and composes it
  // with the e before it; plain text mode, below, leaves the seven bytes as they are.
  NormalizeUTF8::NormalizeToGNFC("e&#769;", false, &out, nullptr);
  EXPECT_EQ(out, "é");
  NormalizeUTF8::NormalizeToGNFC("e&#769;", true, &out, nullptr);
  EXPECT_EQ(out, "e&#769;");
  // Plain NFC would join these two into U+226E and so swallow the angle bracket.
  NormalizeUTF8::NormalizeToGNFC("<\u0338", true, &out, nullptr);
  EXPECT_EQ(out, "<\u0338");
  // A numeric reference to an angle bracket comes out as the entity and not as a bare character,
  // which would open a tag. The unterminated reference at the end gains its semicolon.
  NormalizeUTF8::NormalizeToGNFC("a<b>e\u0301 &lt;&#60;&amp", false, &out,
                                 nullptr);
  EXPECT_EQ(out, "a<b>é &lt;&lt;&amp;");
  NormalizeUTF8::NormalizeForDisplay("a\u202Bb&#x202b;c", false, &out, nullptr);
  EXPECT_EQ(out, "abc");
  // In plain text only the literal control is removed; the reference is ordinary characters there.
  NormalizeUTF8::NormalizeForDisplay("a\u202Bb&#x202b;c", true, &out, nullptr);
  EXPECT_EQ(out, "ab&#x202b;c");
  // A removed control does not keep an accent from its letter.
  NormalizeUTF8::NormalizeForDisplay("e\u2066\u0301", true, &out, nullptr);
  EXPECT_EQ(out, "é");
}

TEST(NormalizeUTF8Test, MatchHtml) {
  std::string out;
  NormalizeUTF8::NormalizeForMatchHtml("＜b＞", &out, nullptr);
  EXPECT_EQ(out, "&lt;b&gt;");
  NormalizeUTF8::NormalizeForMatchHtml("&#60;", &out, nullptr);
  EXPECT_EQ(out, "&lt;");
  NormalizeUTF8::NormalizeForMatchHtml("&eacute;X", &out, nullptr);
  EXPECT_EQ(out, "éx");
  // U+FF06 is the full-width ampersand, so the reference is decoded, folded and written as an
  // entity again.
  NormalizeUTF8::NormalizeForMatchHtml("&#xFF06;Ａ", &out, nullptr);
  EXPECT_EQ(out, "&amp;a");
}

TEST(NormalizeUTF8Test, MarkupOffsets) {
  OffsetMap map;
  std::string out;
  NormalizeUTF8::NormalizeToGNFC("x<e&#769;", false, &out, &map);
  EXPECT_EQ(out, "x<é");
  // The first two bytes are unchanged, then the 7 bytes of the letter and its reference become the
  // 2 bytes of é. The ends therefore meet at input offset 9 and output offset 4.
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =2 7->2}");
  EXPECT_EQ(map.MapForward(2), 2);
  EXPECT_EQ(map.MapBack(4), 9);
  NormalizeUTF8::NormalizeForMatchHtml("a＆b", &out, &map);
  EXPECT_EQ(out, "a&amp;b");
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =1 3->5 =1}");
}

TEST(NormalizeUTF8Test, DecimalDigits) {
  OffsetMap map;
  std::string out;
  NormalizeUTF8::NormalizeDecimalDigits("\u0663\u0664", &out, &map);
  EXPECT_EQ(out, "34");
  // Neighbouring digits stay two separate changes, which keeps the offset between them exact.
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: 2->1 2->1}");
  std::string text = "ab\u0969x\u0661";
  NormalizeUTF8::NormalizeDecimalDigits(&text, &map);
  EXPECT_EQ(text, "ab3x1");
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =2 3->1 =1 2->1}");
  text = "plain 12";
  NormalizeUTF8::NormalizeDecimalDigits(&text, &map);
  EXPECT_EQ(text, "plain 12");
  // Text without foreign digits still yields a span over its 8 bytes, and the spans of the call
  // before are gone.
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =8}");
  EXPECT_EQ(NormalizeUTF8::GetOffsetMapEdits(nullptr), nullptr);
}

// Texts of any length are normalized in pieces that end at normalization
// boundaries, with the answers of one piece.
TEST(NormalizeUTF8Test, LongTextFormsAnswerAsInOnePiece) {
  using Forms = std::vector<std::string>;
  ExpectSameInPieces("match", [](absl::string_view t) {
    OffsetMap map;
    std::string out;
    NormalizeUTF8::NormalizeForMatch(t, &out, &map);
    // The serialized map is part of the answer, so a difference in offsets shows even where the
    // texts agree.
    return Forms{NormalizeUTF8::NormalizeForMatch(t), out, map.Serialize(),
                 NormalizeUTF8::IsNormalizedForMatch(t) ? "yes" : "no"};
  });
  ExpectSameInPieces("markup", [](absl::string_view t) {
    Forms forms;
    // Form 4 is the one that reaches the default branch; a new form needs both a case and a higher
    // bound.
    for (int form = 0; form < 5; ++form) {
      OffsetMap map;
      std::string out;
      switch (form) {
        case 0: NormalizeUTF8::NormalizeToGNFC(t, true, &out, &map); break;
        case 1: NormalizeUTF8::NormalizeToGNFC(t, false, &out, &map); break;
        case 2: NormalizeUTF8::NormalizeForDisplay(t, false, &out, &map); break;
        case 3: NormalizeUTF8::NormalizeForMatchHtml(t, &out, &map); break;
        default: NormalizeUTF8::NormalizeDecimalDigits(t, &out, &map); break;
      }
      forms.push_back(out);
      forms.push_back(map.Serialize());
    }
    // The in-place overload rewrites its argument, so it works on a copy of the view's text.
    std::string in_place(t);
    OffsetMap map;
    NormalizeUTF8::NormalizeDecimalDigits(&in_place, &map);
    forms.push_back(in_place);
    forms.push_back(map.Serialize());
    return forms;
  });
}

}  // namespace
