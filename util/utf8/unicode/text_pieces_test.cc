#include "util/utf8/unicode/text_pieces.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/escaping.h"
#include "gtest/gtest.h"
#include "testing/inputs/utf8_piece_texts.h"
#include "util/utf8/unicode/deprecated_utf8.h"
#include "util/utf8/unicode/offsetmap.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unilib.h"

namespace {

bool PieceTestIsTrail(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where a piece may end: before a byte that starts a character, or inside
// a run of continuation bytes with four on each side.
bool PieceTestCutIsSafe(absl::string_view text, size_t p) {
  if (p == 0 || p == text.size() || !PieceTestIsTrail(text[p])) return true;
  if (p < 4 || p + 4 > text.size()) return false;
  for (size_t i = p - 4; i < p + 4; ++i) {
    if (!PieceTestIsTrail(text[i])) return false;
  }
  return true;
}

TEST(TextPiecesTest, PiecesCoverTheTextAndEndWhereACharacterStarts) {
  EXPECT_EQ(utf8_pieces::MaxLength(), size_t{1} << 30);
  for (const std::string& text : Utf8PieceTestTexts(300, 1)) {
    for (size_t n : {1, 2, 3, 5, 8, 13}) {
      ScopedUtf8PieceLength pieces(n);
      const std::string shown = absl::CHexEscape(text);
      // From the front.
      std::string joined;
      absl::string_view rest = text;
      while (!rest.empty()) {
        const absl::string_view piece = utf8_pieces::First(rest);
        ASSERT_FALSE(piece.empty()) << shown;
        ASSERT_EQ(piece.data(), rest.data());
        // A piece runs over the limit only to reach a safe end.
        ASSERT_LE(piece.size(), n + 64) << shown;
        ASSERT_TRUE(PieceTestCutIsSafe(rest, piece.size()))
            << shown << " n " << n << " cut " << piece.size();
        joined.append(piece.data(), piece.size());
        rest.remove_prefix(piece.size());
      }
      EXPECT_EQ(joined, text);
      // From the back.
      rest = text;
      while (!rest.empty()) {
        const absl::string_view piece = utf8_pieces::Last(rest);
        ASSERT_FALSE(piece.empty()) << shown;
        ASSERT_EQ(piece.data() + piece.size(), rest.data() + rest.size());
        const size_t start = rest.size() - piece.size();
        ASSERT_TRUE(PieceTestCutIsSafe(rest, start)) << shown << " n " << n;
        rest.remove_suffix(piece.size());
      }
    }
  }
  // A short text is one piece; a long one is cut before a sound mark only
  // when nothing else is near.
  EXPECT_EQ(utf8_pieces::First("abc"), "abc");
  ScopedUtf8PieceLength pieces(6);
  EXPECT_EQ(utf8_pieces::First("a\xEF\xBD\xB6\xEF\xBE\x9E" "b"), "a");
  EXPECT_EQ(utf8_pieces::Last("a\xEF\xBD\xB6\xEF\xBE\x9E" "b"), "b");
  EXPECT_EQ(utf8_pieces::Last("\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBE\x9E"),
            "\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBE\x9E");
}

// Every string and string-view form of the checks, coercions, conversions
// and class spans answers the same in pieces as over the whole text.
TEST(TextPiecesTest, UniLibAnswersEqualThoseOverTheWholeText) {
  ExpectSameInPieces("IsStructurallyValid", [](absl::string_view t) {
    return UniLib::IsStructurallyValid(t);
  });
  ExpectSameInPieces("SpanStructurallyValid", [](absl::string_view t) {
    return UniLib::SpanStructurallyValid(t);
  });
  ExpectSameInPieces("IsInterchangeValid", [](absl::string_view t) {
    return UniLib::IsInterchangeValid(t);
  });
  ExpectSameInPieces("SpanInterchangeValid", [](absl::string_view t) {
    return UniLib::SpanInterchangeValid(t);
  });
  ExpectSameInPieces("7-bit", [](absl::string_view t) {
    return std::make_pair(UniLib::IsInterchangeValid7BitAscii(t),
                          UniLib::SpanInterchangeValid7BitAscii(t));
  });
  ExpectSameInPieces("MaybeCoerceToStructurallyValid", [](absl::string_view t) {
    std::string scratch;
    return std::string(
        UniLib::MaybeCoerceToStructurallyValid(t, &scratch, '?'));
  });
  ExpectSameInPieces("CoerceToStructurallyValid", [](absl::string_view t) {
    std::string s(t);
    UniLib::CoerceToStructurallyValid(&s, '?');
    return s;
  });
  ExpectSameInPieces("U+FFFD coercion", [](absl::string_view t) {
    std::string s(t);
    UniLib::CoerceToStructurallyValidWithFFFD(&s);
    return std::make_pair(UniLib::CoerceToStructurallyValidWithFFFD(t), s);
  });
  ExpectSameInPieces("CoerceToInterchangeValid", [](absl::string_view t) {
    std::string s(t);
    UniLib::CoerceToInterchangeValid(&s, '?');
    return std::make_pair(UniLib::CoerceToInterchangeValid(t, '?'), s);
  });
  ExpectSameInPieces("case", [](absl::string_view t) {
    return std::vector<std::string>{UniLib::ToLower(t), UniLib::ToUpper(t),
                                    UniLib::ToFolded(t),
                                    UniLib::UTF8EscapeString(t)};
  });
  ExpectSameInPieces("UTF8LowerString", [](absl::string_view t) {
    OffsetMap map;
    const std::string lower = util_utf8_deprecated::UTF8LowerString(t, &map);
    return std::make_pair(lower, map.Serialize());
  });
  ExpectSameInPieces("class spans", [](absl::string_view t) {
    return std::vector<size_t>{
        UnicodeProps::SpanUTF8Whitespace(t),
        UnicodeProps::SpanUTF8NotWhitespace(t),
        UnicodeProps::SpanUTF8Letter(t),
        UnicodeProps::SpanUTF8CJKLetter(t),
        UnicodeProps::SpanUTF8Upper(t),
        UnicodeProps::SpanUTF8WhitespaceLook(t),
        UnicodeProps::Letter().Count(t),
        UnicodeProps::Whitespace().Count(t)};
  });
}

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
size_t TextPiecesTestAvailableMemory() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long kib = 0;
    if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1) {
      return static_cast<size_t>(kib) * 1024;
    }
  }
  return 0;
}

// A text of 2^31 + 8 bytes, beyond what an int counts, answers as a short
// one (every form is checked in pieces above, on short texts). The text is
// written once and read six times, about 1.5 s of processor time, but
// getting 2 GiB of fresh memory from the system can cost from half a second
// to ten on a busy machine. So it runs only when asked for
// (TOLVA_LARGE_TESTS=1) and where 3 GiB are free:
//   TOLVA_LARGE_TESTS=1 ctest --test-dir build -R TwoGiB
TEST(TextPiecesTest, TwoGiBTextAnswersAsAShortOne) {
  if (sizeof(size_t) < 8) GTEST_SKIP() << "needs a 64-bit address space";
  const char* large = std::getenv("TOLVA_LARGE_TESTS");
  if (large == nullptr || std::string(large) != "1") {
    GTEST_SKIP() << "runs with TOLVA_LARGE_TESTS=1";
  }
  constexpr size_t kSize = (size_t{1} << 31) + 8;
  if (TextPiecesTestAvailableMemory() < (size_t{3} << 30)) {
    GTEST_SKIP() << "needs 3 GiB of free memory";
  }
  std::string text;
  text.reserve(kSize);
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t begin =
      (reinterpret_cast<uintptr_t>(text.data()) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end =
      (reinterpret_cast<uintptr_t>(text.data()) + kSize) & ~(kHuge - 1);
  // Huge pages, where the system allows, save most of the cost of touching
  // the pages.
  if (end > begin) {
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
  text.append(kSize, 'a');
  const absl::string_view view = text;

  EXPECT_TRUE(UniLib::IsStructurallyValid(view));
  EXPECT_TRUE(UniLib::IsInterchangeValid(view));
  EXPECT_EQ(UniLib::SpanStructurallyValid(view), kSize);
  EXPECT_EQ(UniLib::SpanInterchangeValid(view), kSize);
  // Valid text is left where it is: same bytes, same buffer.
  const char* const data = text.data();
  EXPECT_EQ(UniLib::CoerceToStructurallyValidWithFFFD(&text), &text);
  EXPECT_EQ(text.data(), data);
  ASSERT_EQ(text.size(), kSize);
  // Every byte equals the next and the first is 'a'.
  EXPECT_EQ(text[0], 'a');
  EXPECT_EQ(std::memcmp(text.data(), text.data() + 1, kSize - 1), 0);
}

}  // namespace
