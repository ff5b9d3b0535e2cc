// Display width of UTF-8 text for fixed-width output: 1 column for Latin,
// Greek, Cyrillic, Hebrew, Arabic, Thai, half-width forms and similar, 2 for
// everything else (CJK above all).
//
//   int columns = UTF8StrWidth(text.data(), text.size());
//   const char* cut = AdvanceUTF8Width(name, 20);   // at most 20 columns
//
// Widths stop before the first ill-formed or cut-off character.
#ifndef I18N_UTF8_DEPRECATED_WCHAR_UTILS_H_
#define I18N_UTF8_DEPRECATED_WCHAR_UTILS_H_

// 1 or 2 columns; negative values count as 1.
int UnicodeCharWidth(wchar_t c);

// The width of the characters of the text (fatal for a negative `len`).
int UTF8StrWidth(const char* text, int len);
// The same for a NUL-terminated text.
int UTF8StrWidth(const char* text);

// The position after the longest run of whole characters whose widths add up
// to at most `width`, stopping before a NUL byte or an ill-formed character;
// null for a null text.
const char* AdvanceUTF8Width(const char* text, int width);

#endif  // I18N_UTF8_DEPRECATED_WCHAR_UTILS_H_
