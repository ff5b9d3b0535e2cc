// Letters, case and width of UTF-8 text: what counts as a letter of a word,
// case conversion of text and single characters, capitalisation classes,
// case-insensitive comparison and fingerprints, and full-width/half-width
// conversion (composing half-width katakana with voicing marks).
//
//   if (IsOstrandLetter(c)) ...
//   std::string lower = UTF8ToLower(text.data(), text.size());
//   switch (GetCapitalizationFromUTF8String(word, len)) { case 2: ... }
//   UTF8HalfWidthKatakanaToFullWidth("ｶﾞ", &out);        // "ガ"
//
// Lower-casing uses UniLib::ToLowerHack with Japanese normalisation
// (util_utf8_deprecated::ja_normalize) unless UniLib::ToLower is named.
// Ill-formed input is repaired or answered with false; all functions are
// reentrant.
#ifndef I18N_UTF8_LETTER_H_
#define I18N_UTF8_LETTER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

// ASCII characters that count as letters: 0-9, A-Z, a-z, '+' and '_'.
extern const bool ASCII_Letters[128];

// --- Letter tests.

bool IsOstrandLetter(int c);
// Sets `*is_cjk` to whether `c` is a CJK letter; true for those.
bool IsOstrandLetter(int c, bool* is_cjk);
bool IsOstrandCJKCharacter(int c);
bool IsOstrandNonCJKCharacter(int c);

// The letter test of the character at `p` (before `end`), giving its code
// point (U+FFFD when ill-formed or at the end) and byte length (an
// ill-formed start spans its continuation bytes). `is_cjk` may be null.
bool IsOstrandUTF8Letter(const char* p, const char* end, int* cp, int* len,
                         bool* is_cjk);
bool IsOstrandUTF8Letter(const char* p, const char* end, int* cp, int* len);
bool IsOstrandUTF8Letter(const char* p, const char* end, int* len);
bool IsOstrandUTF8Letter(const char* p, const char* end, bool* is_cjk,
                         int* len);
// On a NUL-terminated string.
bool IsOstrandUTF8Letter(const char* s);
bool IsOstrandUTF8Letter(const char* s, bool* is_cjk);
// For a character known to be whole: decodes without looking at `end`.
bool IsOstrandUTF8LetterKnownLength(const char* p, const char* end);
bool IsOstrandUTF8LetterKnownLength(const char* p, const char* end,
                                    bool* is_cjk);

// The first run of letters and ASCII digits in `text`: stores it in `*term`
// and returns the offset of its end, or 0 (term untouched) when none.
size_t LeadingOstrandUTF8Term(absl::string_view text,
                              absl::string_view* term);

// --- Case conversion of text.

std::string UTF8ToUpper(const char* src, int len);
void UTF8ToUpper(const char* src, int len, std::string* out);
std::string UTF8UpperString(absl::string_view src);
void UTF8UpperString(std::string* s);

std::string UTF8ToLower(const char* src, int len);
void UTF8ToLower(const char* src, int len, std::string* out);
std::string UTF8LowerString(absl::string_view src);
void UTF8LowerString(std::string* s);
// Into a caller's buffer; `*out_len` is the length written.
void UTF8ToLower(const char* src, int len, char* out, int out_size,
                 int* out_len);

// --- Single characters.

// Converts the first character of `src` into `out` (at most `out_size`
// bytes). An ill-formed or cut-off character is logged and written as one
// space; both counts are then 1.
void UTF8CharToUpper(const char* src, char* out, int src_len, int out_size,
                     int* consumed, int* written);
void UTF8CharToLower(const char* src, char* out, int src_len, int out_size,
                     int* consumed, int* written);
void UTF8CharToLower(const char* src, char* out, int src_len, int* consumed,
                     int* written);
void UTF8CharToLower(const unsigned char* src, unsigned char* out,
                     int src_len, int out_size, int* consumed, int* written);
void UTF8CharToLower(const unsigned char* src, unsigned char* out,
                     int src_len, int* consumed, int* written);
void UTF8UpperFirstChar(std::string* s);

// False for an empty text and an ill-formed first character.
bool UTF8IsFirstCharUpper(const char* s);
bool UTF8IsFirstCharUpper(const char* s, int len);
bool UTF8IsFirstCharLower(const char* s);
bool UTF8IsFirstCharLower(const char* s, int len);
bool UTF8IsFirstCharTitlecase(const char* s);
bool UTF8IsFirstCharTitlecase(const char* s, int len);

// The lead-byte length of the first byte; 0 for an empty text (a NUL first
// byte in the second form).
int UTF8FirstLetterNumBytes(const char* s, int len);
int UTF8FirstLetterNumBytes(const char* s);
// The offset of the last character when the buffer ends with a whole one,
// else -1.
int PreviousUTF8CharInBuffer(const char* buf, int len);

// --- Words, comparison and width.

// 0 all lower, 1 all upper, 2 first upper, 3 mixed, 4 no cased character.
int GetCapitalizationFromUTF8String(const char* text, int len);
// Negative, 0 or positive, comparing lower-cased characters.
int UTF8CompareIgnoreCase(absl::string_view a, absl::string_view b);
// The fingerprint of UniLib::ToLower of the text.
uint64_t UTF8FingerprintIgnoreCase(const char* text, size_t len);
uint64_t UTF8FingerprintIgnoreCase(absl::string_view text);

// Full-width forms to half width; with `flag` false the full-width quotes,
// ampersand and angle brackets become entities.
void UTF8FullWidthASCIIToHalfWidth(absl::string_view text, bool flag,
                                   std::string* out);
void UTF8FullWidthAlphaNumToHalfWidth(std::string* s);
void UTF8FullWidthKatakanaToHalfWidth(absl::string_view text,
                                      std::string* out);
// Half-width katakana and punctuation (U+FF61..U+FF9F) to full width; a
// letter followed by a half-width voicing mark becomes the voiced letter.
void UTF8HalfWidthKatakanaToFullWidth(absl::string_view text,
                                      std::string* out);

#endif  // I18N_UTF8_LETTER_H_
