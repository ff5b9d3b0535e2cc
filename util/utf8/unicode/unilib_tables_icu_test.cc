// Checks the generated tables (Unicode 15.1) against ICU 72 (Unicode 15.0)
// over every code point: the case and width data of the two versions agree.
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "testing/inputs/utf8_encode.h"
#include "unicode/normalizer2.h"
#include "unicode/uchar.h"
#include "unicode/ustring.h"
#include "unicode/utf8.h"
#include "util/utf8/unicode/rune.h"
#include "util/utf8/unicode/unilib.h"
#include "util/utf8/unicode/unilib_tables.h"
#include "util/utf8/unicode/utf8statetable.h"

namespace {

// U16_NEXT advances i by one or two units and joins surrogate pairs, which is why the loop header
// has no increment.
std::string Utf16ToUtf8(const std::u16string& s) {
  std::string out;
  for (int32_t i = 0; i < static_cast<int32_t>(s.size());) {
    UChar32 c;
    U16_NEXT(s.data(), i, static_cast<int32_t>(s.size()), c);
    out += EncodeUtf8(c);
  }
  return out;
}

std::vector<UChar32> AllCodePoints() {
  std::vector<UChar32> out;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are left out because they have no valid UTF-8 encoding; 1,112,064 code points
    // remain.
    if (c < 0xD800 || c > 0xDFFF) out.push_back(c);
  }
  return out;
}

// Converts the text of all code points at once and compares it with the
// concatenation of the expected per-character results; on a mismatch,
// reports the first code point that differs.
template <typename Convert, typename Expect>
void CheckAll(const char* what, Convert convert, Expect expect) {
  // The list is built once for each instantiation of the template and then reused.
  static const std::vector<UChar32> all = AllCodePoints();
  std::string text;
  std::string expected;
  for (UChar32 c : all) {
    text += EncodeUtf8(c);
    expected += expect(c);
  }
  // One conversion of the whole text is the quick check. The slower loop below runs just on a
  // mismatch, to name the code point at fault.
  if (convert(text) == expected) return;
  for (UChar32 c : all) {
    ASSERT_EQ(convert(EncodeUtf8(c)), expect(c)) << what << " of U+" << std::hex << c;
  }
  // Reached when each character converts correctly alone but the joined text does not, which means
  // that a neighbour changed the result.
  FAIL() << what << " differs only in context";
}

std::string Fold(UChar32 c) {
  // ICU takes UTF-16, so a code point above U+FFFF is passed as a surrogate pair.
  std::u16string in;
  if (c > 0xFFFF) {
    in = {static_cast<char16_t>(U16_LEAD(c)), static_cast<char16_t>(U16_TRAIL(c))};
  } else {
    in = {static_cast<char16_t>(c)};
  }
  char16_t out[8];
  UErrorCode status = U_ZERO_ERROR;
  // Explicit lengths let U+0000 count as a character instead of ending the string. The default
  // option selects the non-Turkic folding, in which U+0130 becomes "i" plus U+0307. A full folding
  // has at most three code points, so eight units are enough.
  const int32_t n = u_strFoldCase(out, 8, in.data(), static_cast<int32_t>(in.size()),
                                  U_FOLD_CASE_DEFAULT, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  return Utf16ToUtf8(std::u16string(out, n));
}

// The compatibility mapping of c when its decomposition type is `type`.
std::string Compat(UChar32 c, int32_t type) {
  // An empty result tells callers that c has no mapping of this type. Wide and narrow forms are
  // kept apart here because NFKC data alone would also return mappings of other kinds, such as
  // ligatures.
  if (u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE) != type) return "";
  UErrorCode status = U_ZERO_ERROR;
  // The instance is a shared singleton owned by ICU and must not be deleted.
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  icu::UnicodeString d;
  if (!nfkc->getRawDecomposition(c, d)) return "";
  std::string out;
  d.toUTF8String(out);
  return out;
}

bool IsFullwidthAlnum(UChar32 c) {
  return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
         (c >= 0xFF41 && c <= 0xFF5A);
}

std::string LowerOrig(UChar32 c) {
  // Full-width letters and digits sit 0xFEE0 above ASCII: U+FF21 minus 0xFEE0 is U+0041, which
  // then lowers to "a". Narrowing has to come first, or the result would be the full-width small
  // letter.
  if (IsFullwidthAlnum(c)) return EncodeUtf8(u_tolower(c - 0xFEE0));
  return EncodeUtf8(u_tolower(c));
}

// Lower, upper and title are compared with ICU's single code point mappings. Folding needs the
// string function in Fold, because one character may expand to several.
TEST(UniLibTablesIcuTest, CaseTables) {
  CheckAll("lower", [](const std::string& s) { return UniLib::ToLower(s); },
           [](UChar32 c) { return EncodeUtf8(u_tolower(c)); });
  CheckAll("upper", [](const std::string& s) { return UniLib::ToUpper(s); },
           [](UChar32 c) { return EncodeUtf8(u_toupper(c)); });
  CheckAll("title",
           [](const std::string& s) {
             return UniLib::ToTitle(s.data(), static_cast<int>(s.size()));
           },
           [](UChar32 c) { return EncodeUtf8(u_totitle(c)); });
  CheckAll("fold", [](const std::string& s) { return UniLib::ToFolded(s); },
           Fold);
}

TEST(UniLibTablesIcuTest, LowerHackTables) {
  CheckAll("lowerorig",
           [](const std::string& s) {
             return UniLib::ToLowerHack(s.data(), static_cast<int>(s.size()),
                                        false, nullptr);
           },
           LowerOrig);
  CheckAll("lowerorigja",
           [](const std::string& s) {
             return UniLib::ToLowerHack(s.data(), static_cast<int>(s.size()),
                                        true, nullptr);
           },
           [](UChar32 c) {
             // In this range the kana, middle dot and sound marks take their ordinary forms, while
             // the punctuation from U+FF61 to U+FF64 stays half-width. Expecting one result per
             // character also works for the joined text: in code point order U+FF9E follows ﾝ,
             // which has no voiced form to merge into.
             if (c >= 0xFF65 && c <= 0xFF9F) return Compat(c, U_DT_NARROW);
             return LowerOrig(c);
           });
}

TEST(UniLibTablesIcuTest, WidthTables) {
  CheckAll("fullwidth",
           [](const std::string& s) {
             return UniLib::FullwidthToHalfwidth(s.data(),
                                                 static_cast<int>(s.size()), true);
           },
           [](UChar32 c) {
             const std::string wide = Compat(c, U_DT_WIDE);
             // A character without a wide mapping is expected to stay unchanged. The ideographic
             // space U+3000 has one and becomes an ASCII space.
             return wide.empty() ? EncodeUtf8(c) : wide;
           });
  CheckAll("fullwidth alphanumerics",
           [](const std::string& s) {
             return UniLib::FullwidthAlphanumToHalfwidth(
                 s.data(), static_cast<int>(s.size()));
           },
           [](UChar32 c) { return EncodeUtf8(IsFullwidthAlnum(c) ? c - 0xFEE0 : c); });

  // Half-width forms of katakana and CJK punctuation, from ICU's narrow
  // decompositions; voiced kana become base and mark.
  std::vector<std::string> half(0x3100);
  // Inverts ICU's narrow mappings: U+FF76 decomposes to U+30AB, so half[0x30AB] holds the UTF-8 of
  // U+FF76. Slots left empty mean that no half-width form exists.
  for (UChar32 c = 0xFF61; c <= 0xFF9F; ++c) {
    const std::string full = Compat(c, U_DT_NARROW);
    UChar32 f;
    int32_t i = 0;
    U8_NEXT(full.data(), i, static_cast<int32_t>(full.size()), f);
    // The bounds keep f within the 0x3100 entries of the vector.
    if (f >= 0x3000 && f < 0x3100) half[f] = EncodeUtf8(c);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  CheckAll("katakana",
           [](const std::string& s) {
             return UniLib::FullwidthKatakanaToHalfwidth(
                 s.data(), static_cast<int>(s.size()));
           },
           [&](UChar32 c) {
             // White corner brackets borrow the entries of the plain ones, so U+300E uses the slot
             // of U+300C.
             if (c == 0x300E || c == 0x300F) return half[c - 0x300E + 0x300C];
             // ICU maps the half-width sound marks to the combining U+3099 and U+309A, so the
             // spacing marks U+309B and U+309C look up those slots.
             if (c == 0x309B || c == 0x309C) return half[c - 0x309B + 0x3099];
             const bool kana = c >= 0x30A1 && c <= 0x30FC;
             const bool punct = c == 0x3001 || c == 0x3002 || c == 0x300C ||
                                c == 0x300D || c == 0x3099 || c == 0x309A;
             // This return must precede the lookup below, since half has no entries from U+3100
             // upwards.
             if (!kana && !punct) return EncodeUtf8(c);
             if (!half[c].empty()) return half[c];
             icu::UnicodeString d;
             // Handles kana that exist half-width just as base and mark: U+30AC decomposes to
             // U+30AB and U+3099, giving U+FF76 then U+FF9E. ヸ also decomposes, but its base ヰ has
             // no half-width form, so it stays whole.
             if (kana && nfd->getDecomposition(c, d) && d.length() == 2 &&
                 !half[d.char32At(0)].empty()) {
               return half[d.char32At(0)] + half[d.char32At(1)];
             }
             return EncodeUtf8(c);
           });
}

TEST(UniLibTablesIcuTest, ScanTablesStopWhereTheConversionChanges) {
  const struct {
    const char* name;
    const UTF8StateMachineObj* scan;
    // A plain function pointer is enough because the lambdas below capture nothing.
    std::string (*convert)(const std::string&);
  } tables[] = {
      {"fw", &utf8scannotfw_obj,
       [](const std::string& s) {
         return UniLib::FullwidthToHalfwidth(s.data(), static_cast<int>(s.size()),
                                             true);
       }},
      {"fw_an", &utf8scannotfw_an_obj,
       [](const std::string& s) {
         return UniLib::FullwidthAlphanumToHalfwidth(s.data(),
                                                     static_cast<int>(s.size()));
       }},
      {"hwk", &utf8scannothwk_obj,
       [](const std::string& s) {
         return UniLib::FullwidthKatakanaToHalfwidth(s.data(),
                                                     static_cast<int>(s.size()));
       }},
  };
  for (const auto& t : tables) {
    for (UChar32 c : AllCodePoints()) {
      const std::string s = EncodeUtf8(c);
      int consumed;
      const int e = UTF8GenericScan(t.scan, s, &consumed);
      // The scan must reject exactly those characters that the conversion alters. A missed one
      // would let a caller that relies on the scan skip needed work, and a needless rejection
      // would report a change that never happens.
      ASSERT_EQ(e == kExitReject, t.convert(s) != s)
          << t.name << " U+" << std::hex << c;
      // With a single character as input, a rejection consumes nothing and any other outcome must
      // consume all its bytes.
      ASSERT_EQ(consumed, e == kExitReject ? 0 : static_cast<int>(s.size()));
    }
  }
}

TEST(UniLibTablesIcuTest, RuneClassesAndCases) {
  // Surrogates are included here, unlike in AllCodePoints, because these functions take code
  // points and nothing is encoded.
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(toupperrune(c), u_toupper(c)) << std::hex << c;
    ASSERT_EQ(tolowerrune(c), u_tolower(c)) << std::hex << c;
    ASSERT_EQ(totitlerune(c), u_totitle(c)) << std::hex << c;
    const int8_t type = u_charType(c);
    if (type == U_UNASSIGNED) continue;  // may be assigned in 15.1
    // Both sides are reduced to true or false, since a class test may return any non-zero value
    // for yes.
    ASSERT_EQ(isalpharune(c) != 0, u_isalpha(c) != 0) << std::hex << c;
    ASSERT_EQ(isdigitrune(c) != 0, u_isdigit(c) != 0) << std::hex << c;
    ASSERT_EQ(isspacerune(c) != 0, u_isUWhiteSpace(c) != 0) << std::hex << c;
    ASSERT_EQ(isideographicrune(c) != 0,
              u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) != 0)
        << std::hex << c;
    // These three follow the general category rather than the existence of a mapping. The Roman
    // numeral U+2160 has a lowercase, yet it is a letter number, so isupperrune must be false;
    // U+01C5 counts as title case alone.
    ASSERT_EQ(isupperrune(c) != 0, type == U_UPPERCASE_LETTER) << std::hex << c;
    ASSERT_EQ(islowerrune(c) != 0, type == U_LOWERCASE_LETTER) << std::hex << c;
    ASSERT_EQ(istitlerune(c) != 0, type == U_TITLECASE_LETTER) << std::hex << c;
  }
}

}  // namespace
