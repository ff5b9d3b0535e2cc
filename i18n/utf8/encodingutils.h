// EncodingUtils: small stateless helpers for walking UTF-8 text: decoding
// and encoding code points, counting, stepping and cutting, ASCII and CJK
// tests, Latin-1 and UCS-2 single characters, numeric HTML entities, and
// the quote, hyphen, apostrophe and ignorable-character tables.
//
//   int cp;
//   int n = EncodingUtils::DecodeUTF8Char(p, end - p, &cp);  // 0 if cut off
//   std::vector<int> cps = EncodingUtils::DecodeUTF8(text);
//   std::string s = EncodingUtils::EncodeAsUTF8(cps.data(), cps.size());
//   EncodingUtils::ClipUTF8String(&title, 40);                // "Some long..."
//
// Two decoders are at work. The rune decoder (chartorune, charntorune)
// checks the whole character and gives U+FFFD with length 1 for an
// ill-formed one (length 0 from the bounded form when the text ends inside
// it); U+FFFD with length 3 is a genuine U+FFFD. The lead-byte length (1 for
// 00..BF, 2 for C0..DF, 3 for E0..EF, 4 for F0..FF) looks at the first byte
// only. Bad input is answered with U+FFFD, false, 0 or an early stop.
#ifndef I18N_UTF8_ENCODINGUTILS_H_
#define I18N_UTF8_ENCODINGUTILS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"

class EncodingUtils {
 public:
  // Windows-1252 meanings of the bytes 0x80..0x9F; the five bytes it leaves
  // undefined map to themselves.
  static const uint16_t kMicrosoft1252ToUcs2[32];

  // --- Decoding and encoding.

  // Decodes the character at `p` into `*cp` (U+FFFD when ill-formed) and
  // returns the bytes consumed, 1..4. Reads no byte after one that cannot
  // continue the character, so a NUL-terminated text is never overrun; use
  // the bounded form for anything else.
  static int DecodeUTF8Char(const char* p, int* cp);
  // Bounded by `len`: returns 0 (and U+FFFD) for `len` <= 0, for a single
  // non-ASCII byte, or for a character cut off by the end.
  static int DecodeUTF8Char(const char* p, int len, int* cp);
  // One code point per character appended to the cleared `out`; each byte
  // of an ill-formed or cut-off sequence gives its own U+FFFD.
  static void DecodeUTF8(const char* text, int len, std::vector<int>* out);
  static void DecodeUTF8(absl::string_view text, std::vector<int>* out);
  static std::vector<int> DecodeUTF8(absl::string_view text);

  // Negative values, surrogates and values above U+10FFFF become U+FFFD.
  static std::string EncodeAsUTF8(const int* cps, int n);
  static std::string EncodeAsUTF8(std::u32string_view cps);
  // Writes at most 4 bytes and returns their count.
  static int EncodeAsUTF8Char(int cp, char* out);

  // Each byte as the Latin-1 character of the same value; bytes that are not
  // valid Latin-1 for interchange become U+FFFD.
  static std::string EncodeLatin1AsUTF8(const char* text, int len);
  static std::string EncodeLatin1AsUTF8(absl::string_view text);
  static int Latin1CharToUTF8Char(char c, char* out);
  // 0x80..0x9F are read as Windows-1252; a surrogate becomes U+FFFD.
  static int UCS2CharToUTF8Char(uint16_t c, char* out);
  // 0 (nothing written) for an ill-formed character or one above U+FFFF;
  // otherwise its length.
  static int UTF8CharToUCS2Char(const char* p, int len, uint16_t* out);
  // True when the `len` bytes are exactly one interchange-valid Latin-1
  // character.
  static bool UTF8ToLatin1(const char* p, int len, char* out);

  // False with `*len` 0 for an empty range, with `*len` 1 for an ill-formed
  // first character; otherwise true with its length.
  static bool IsBeginWithUTF8Char(const char* begin, const char* end, int* len);
  // As above, also giving the code point (0 unless true).
  static bool GetUnicodeForUTF8Char(const char* begin, const char* end,
                                    int* len, int* cp);

  // --- Counting, stepping and cutting.

  // Bytes that are not continuation bytes; no validation.
  static size_t UTF8StrLen(absl::string_view text);
  static size_t UTF8StrLen(const absl::Cord& text);
  // Whole characters before a NUL byte, the first ill-formed character or
  // the end.
  static int UTF8StrLen(const char* text, int len);

  // `p` plus its lead-byte length.
  static const char* AdvanceOneUTF8Character(const char* p);
  // Steps over up to `n` characters by lead-byte length, stopping at a NUL
  // byte (also one inside a character's announced length).
  static const char* AdvanceUTF8Characters(const char* p, int n);
  // The start of the character before `p`, never before `begin`.
  static const char* BackUpOneUTF8Character(const char* begin, const char* p);

  // Keeps the first `n` characters (by lead-byte length); false and no
  // change when the string is not longer than that.
  static bool TruncateUTF8String(std::string* s, int n);
  // Cuts a NUL-terminated text to at most `max_len` bytes ending in "...",
  // preferring a cut at whitespace within the last twelve bytes; characters
  // that are not interchange-valid become '?'. Returns the new length.
  static int ClipUTF8String(char* s, int max_len);
  static int ClipUTF8String(std::string* s, int max_len);
  // `*n` is the number of trailing bytes that form an incomplete character.
  static bool IsTruncatedUTF8(const char* begin, const char* end, int* n);

  // --- Tests.

  static bool IsUTF8String(const char* text, int len);
  // Every byte below 0x80 (true for an empty text).
  static bool IsASCII7BIT(const char* text, int len);
  static bool HasBothASCIIAndNonASCIIChars(const char* text, int len);
  static bool HasCJKChars(const char* text, int len);
  static bool HasThaiChars(const char* text, int len);
  static bool IsFirstLetterCJK(const char* text, int len);
  static bool IsLastLetterCJK(const char* text, int len);

  // True only when the `len` bytes are exactly one structurally valid
  // character in the table.
  static bool IsUTF8Quote(const char* p, int len);
  static bool IsUTF8Hyphen(const char* p, int len);
  static bool IsUTF8SoftHyphen(const char* p, int len);
  static bool IsUTF8Apostrophe(const char* p, int len);
  static bool IsUTF8Ignore(const char* p, int len);
  static bool IsUTF8Whitespace(const char* p, int len);

  static bool IsQuote(int cp);
  static bool IsHyphen(int cp);
  static bool IsSoftHyphen(int cp);
  static bool IsApostrophe(int cp);
  static bool IsIgnore(int cp);

  // ASCII as is, every other character as "&#<decimal>;". A text that is not
  // structurally valid has its bad bytes turned into spaces first.
  static void ConvertToHtmlEntityDetectCopyASCII(const char* text, int len,
                                                 std::string* out);
};

#endif  // I18N_UTF8_ENCODINGUTILS_H_
