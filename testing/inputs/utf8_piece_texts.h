// For tests of functions that take long UTF-8 texts in pieces
// (util/utf8/unicode/text_pieces.h): texts built from fragments that meet
// every kind of piece end, a scope with a small piece length, and a check
// that a function answers the same whatever the piece length.
//
//   ExpectSameInPieces("ToLower", [](absl::string_view text) {
//     return UniLib::ToLower(text);
//   });
//
// Header only; the test links the library that holds text_pieces.
#ifndef TESTING_UTF8_PIECE_TEXTS_H_
#define TESTING_UTF8_PIECE_TEXTS_H_

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/string_view.h"
#include "gtest/gtest.h"
#include "util/utf8/unicode/text_pieces.h"

// Pieces of about `n` bytes while it lives.
class ScopedUtf8PieceLength {
 public:
  explicit ScopedUtf8PieceLength(size_t n) {
    utf8_pieces::SetMaxLengthForTesting(n);
  }
  ~ScopedUtf8PieceLength() { utf8_pieces::SetMaxLengthForTesting(0); }
  ScopedUtf8PieceLength(const ScopedUtf8PieceLength&) = delete;
  ScopedUtf8PieceLength& operator=(const ScopedUtf8PieceLength&) = delete;
};

// Random texts of well-formed characters of every length, cut-off and stray
// bytes, runs of continuation bytes, half-width kana and sound marks,
// combining marks, whitespace, full-width forms, digits and markup.
inline std::vector<std::string> Utf8PieceTestTexts(int count, uint32_t seed) {
  static const char* const kFragments[] = {
      "a", "Z", " ", "\t", "\n", "1", "&amp;", "<b>", "&#x301;",
      "\xC3\xA9",                      // é
      "\xC3\x89",                      // É
      "e\xCC\x81",                     // e and a combining acute
      "\xCC\x81",                      // a combining acute alone
      "\xE3\x81\x82",                  // あ
      "\xE4\xB8\xAD",                  // 中
      "\xEA\xB0\x80",                  // 가
      "\xE1\xBA\x9E",                  // ẞ
      "\xE3\x80\x80",                  // ideographic space
      "\xC2\x85",                      // next line (a C1 control)
      "\xC2\xA0",                      // no-break space
      "\xEF\xBC\xA1",                  // Ａ
      "\xEF\xBC\x91",                  // １
      "\xEF\xBD\xB6",                  // ｶ
      "\xEF\xBE\x8A",                  // ﾊ
      "\xEF\xBE\x9E",                  // ﾞ
      "\xEF\xBE\x9F",                  // ﾟ
      "\xE3\x82\xAB",                  // カ
      "\xD9\xA3",                      // Arabic-indic three
      "\xF0\x9F\x98\x80",              // an emoji
      "\xEF\xBF\xBE",                  // a non-character
      "\x01", "\x7F",
      "\xC3", "\xE3\x81", "\xF0\x9F\x98",  // cut off
      "\x80", "\xBF\xBF",                  // stray
      "\x80\x80\x80\x80\x80\x80\x80\x80\x80",
      "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\xF8\x88\x80\x80\x80",
  };
  constexpr size_t kCount = sizeof(kFragments) / sizeof(kFragments[0]);
  std::mt19937 gen(seed);
  std::vector<std::string> texts;
  for (int t = 0; t < count; ++t) {
    std::string text;
    const int fragments = static_cast<int>(gen() % 40);
    for (int i = 0; i < fragments; ++i) text += kFragments[gen() % kCount];
    texts.push_back(std::move(text));
  }
  return texts;
}

// f(text) must give the same with pieces of 1 to 13 bytes as with the text
// in one piece, for every test text.
template <typename F>
void ExpectSameInPieces(const char* what, F f, int count = 300) {
  for (const std::string& text : Utf8PieceTestTexts(count, 7)) {
    const auto whole = f(text);
    for (size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13}) {
      ScopedUtf8PieceLength pieces(n);
      ASSERT_EQ(f(text), whole)
          << what << " with pieces of " << n << " on \""
          << absl::CHexEscape(text) << "\"";
    }
  }
}

#endif  // TESTING_UTF8_PIECE_TEXTS_H_
