// UnicodeProps: the engine's fixed character classes (whitespace, letters,
// case, Chinese, Japanese, Korean, Thai) and scripts, tested and spanned
// over UTF-8 without decoding.
//
//   if (UnicodeProps::IsCJKLetter(c)) ...
//   int n = UnicodeProps::SpanUTF8NotWhitespace(text, len);
//   const UnicodeProperty& letters = UnicodeProps::Letter();
//   UnicodeScript s = UnicodeProps::GetScriptNum(c);
//
// Membership follows Unicode 15.1. The IsUTF8* tests look at the first
// character only; an empty text or one whose first character is cut off by
// its end answers false. Spans stop at the first character outside the class
// and at the first ill-formed character; the string-view forms take texts
// of any length. The class properties are built on
// first use and live for the whole process; everything is thread-safe.
#ifndef UTIL_UTF8_UNICODE_UNICODEPROPS_H_
#define UTIL_UTF8_UNICODE_UNICODEPROPS_H_

#include <cstddef>

#include "absl/strings/string_view.h"
#include "util/utf8/unicode/unicodeproperty.h"
#include "util/utf8/unicode/unicodescript.h"

class UnicodeProps {
 public:
  // White_Space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
  static const UTF8StateTableProperty& Whitespace();
  static bool IsWhitespace(int c);
  static bool IsUTF8Whitespace(absl::string_view text);
  // A NUL-terminated text.
  static bool IsUTF8Whitespace(const char* text);
  static int SpanUTF8Whitespace(const char* text, int len);
  static size_t SpanUTF8Whitespace(absl::string_view text);
  static int SpanUTF8NotWhitespace(const char* text, int len);
  static size_t SpanUTF8NotWhitespace(absl::string_view text);

  // White_Space without the line breaks.
  static const UTF8StateTableProperty& HorizWhitespace();
  static bool IsHorizWhitespace(int c);
  static bool IsUTF8HorizWhitespace(absl::string_view text);
  static int SpanUTF8HorizWhitespace(const char* text, int len);
  static size_t SpanUTF8HorizWhitespace(absl::string_view text);
  static int SpanUTF8NotHorizWhitespace(const char* text, int len);

  // Whitespace and everything that shows as nothing: Cc, Cf, Cs, Co and the
  // noncharacters.
  static int SpanUTF8WhitespaceLook(const char* text, int len);
  static size_t SpanUTF8WhitespaceLook(absl::string_view text);

  // Double-quote-like characters (the ASCII double quote included).
  static bool IsUTF8PhraseDelimiter(absl::string_view text);

  // Han ideographs and the marks and Bopomofo that write Chinese.
  static const UTF8StateTableProperty& ChineseLetter();
  static bool IsChineseLetter(int c);
  static bool IsUTF8ChineseLetter(absl::string_view text);
  static int SpanUTF8ChineseLetter(const char* text, int len);
  static size_t SpanUTF8ChineseLetter(absl::string_view text);
  static int SpanUTF8NotChineseLetter(const char* text, int len);

  // Kana and the marks that write Japanese.
  static const UTF8StateTableProperty& JapaneseLetter();
  static bool IsJapaneseLetter(int c);
  static bool IsUTF8JapaneseLetter(absl::string_view text);
  static int SpanUTF8JapaneseLetter(const char* text, int len);
  static size_t SpanUTF8JapaneseLetter(absl::string_view text);
  static int SpanUTF8NotJapaneseLetter(const char* text, int len);

  // Hangul jamo and syllables.
  static const UTF8StateTableProperty& KoreanLetter();
  static bool IsKoreanLetter(int c);
  static bool IsUTF8KoreanLetter(absl::string_view text);
  static int SpanUTF8KoreanLetter(const char* text, int len);
  static size_t SpanUTF8KoreanLetter(absl::string_view text);
  static int SpanUTF8NotKoreanLetter(const char* text, int len);

  // The union of the three above. ASCII is answered without a table.
  static const UTF8StateTableProperty& CJKLetter();
  static bool IsCJKLetter(int c);
  static bool IsUTF8CJKLetter(absl::string_view text);
  static int SpanUTF8CJKLetter(const char* text, int len);
  static size_t SpanUTF8CJKLetter(absl::string_view text);
  static int SpanUTF8NotCJKLetter(const char* text, int len);

  // Precomposed Hangul syllables U+AC00..U+D7A3.
  static const UTF8StateTableProperty& KoreanSyllable();
  static bool IsKoreanSyllable(int c);
  static bool IsUTF8KoreanSyllable(absl::string_view text);
  static int SpanUTF8KoreanSyllable(const char* text, int len);
  static size_t SpanUTF8KoreanSyllable(absl::string_view text);
  static int SpanUTF8NotKoreanSyllable(const char* text, int len);

  // Thai letters, vowels, tone marks and digits.
  static const UTF8StateTableProperty& ThaiLetter();

  // L, M and N, plus what words keep: + _ ZWNJ ZWJ, the kana voicing marks,
  // U+30A0, U+32FF, U+FF06, U+FF0B, U+FF3F and a few squared symbols.
  static const UTF8StateTableProperty& Letter();
  static bool IsLetter(int c);
  static bool IsUTF8Letter(absl::string_view text);
  static int SpanUTF8Letter(const char* text, int len);
  static size_t SpanUTF8Letter(absl::string_view text);
  static int SpanUTF8NotLetter(const char* text, int len);

  // General categories Lu, Ll and Lt.
  static const UTF8StateTableProperty& Upper();
  static bool IsUpper(int c);
  static bool IsUTF8Upper(absl::string_view text);
  static int SpanUTF8Upper(const char* text, int len);
  static size_t SpanUTF8Upper(absl::string_view text);
  static const UTF8StateTableProperty& Lower();
  static bool IsLower(int c);
  static bool IsUTF8Lower(absl::string_view text);
  // A NUL-terminated text.
  static bool IsUTF8Lower(const char* text);
  static int SpanUTF8Lower(const char* text, int len);
  static size_t SpanUTF8Lower(absl::string_view text);
  static const UTF8StateTableProperty& Title();
  static bool IsTitle(int c);
  static bool IsUTF8Title(absl::string_view text);
  static int SpanUTF8Title(const char* text, int len);
  static size_t SpanUTF8Title(absl::string_view text);

  // The script of a code point (ICU's); UScript_Common for a surrogate and
  // for values outside U+0000..U+10FFFF.
  static UnicodeScript GetScriptNum(int c);
  // The script of the first code point (UScript_Common for an empty or
  // ill-formed start, which reads as U+FFFD).
  static UnicodeScript GetUTF8ScriptNum(absl::string_view text);
};

#endif  // UTIL_UTF8_UNICODE_UNICODEPROPS_H_
