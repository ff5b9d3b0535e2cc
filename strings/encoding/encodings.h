// Byte-string encodings: C escapes, CSV fields, quoted-printable and Q
// decoding, Base64 lengths, Base32 (standard and hex alphabets), hexadecimal
// and binary-digit text, file-name escaping and shell quoting.
//
//   std::string b32;
//   TOLVAx_strings::Base32Escape("foobar", &b32);       // "MZXW6YTBOI======"
//   std::string raw;
//   TOLVAx_strings::Base32Unescape(b32, &raw);          // "foobar"
//   TOLVAx_strings::ShellEscape("a b");                 // "'a b'"
//
// Nothing here interprets UTF-8. The C escaping and Base64 coding are
// Abseil's; lenient decoders (hex, file names, quoted-printable, Q) never
// fail, the Base32 decoders report bad input by their result.
#ifndef TOLVA_STRINGS_ENCODING_ENCODINGS_H_
#define TOLVA_STRINGS_ENCODING_ENCODINGS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

// ---- C escapes --------------------------------------------------------

// Appends Abseil's C escaping of `src` to `dest`.
void CEscapeAndAppend(absl::string_view src, std::string* dest);

// Abseil's C unescaping, except that escapes which would produce a NUL byte
// stay in their escaped form, so the result is safe as a C string. Returns
// false, with a message in `error` when it is given, on a malformed escape.
bool CUnescapeForNullTerminatedString(absl::string_view src, std::string* dest,
                                      std::string* error = nullptr);

// ---- CSV field ----------------------------------------------------------

// Copies the NUL-terminated `src` into `dest` with every double quote doubled
// and a terminating NUL. Returns the length written without the NUL, or -1
// when the escaped text and its NUL do not fit in `dest_len` bytes. No
// enclosing quotes are added.
int EscapeStrForCSV(const char* src, char* dest, int dest_len);

// ---- Quoted-printable and Q encoding (decoding only) ---------------------

// RFC 2045 decoding; stops at a NUL byte. Never fails: a stray "=" is
// dropped and the bytes after it are kept.
std::string QuotedPrintableUnescape(absl::string_view src);

// RFC 2047 "Q" decoding ("_" is a space); stops at a NUL byte.
std::string QEncodingUnescape(absl::string_view src);

// ---- Base64 ---------------------------------------------------------------

// Length of the Base64 text of `input_len` bytes, capped at 2147483647.
int CalculateBase64EscapedLen(size_t input_len, bool do_padding);
inline int CalculateBase64EscapedLen(size_t input_len) {
  return CalculateBase64EscapedLen(input_len, true);
}
inline int CalculateWebSafeBase64EscapedLen(size_t input_len) {
  return CalculateBase64EscapedLen(input_len, false);
}
inline int CalculateWebSafeBase64EscapeWithPaddingLen(size_t input_len) {
  return CalculateBase64EscapedLen(input_len, true);
}

// Base64 with the web-safe alphabet ("-" and "_") and "=" padding.
void WebSafeBase64EscapeWithPadding(absl::string_view src, std::string* dest);

// ---- Base32 (RFC 4648) ----------------------------------------------------

// Bytes yielded by an 8-character group with k significant characters.
extern const int32_t kBase32NumUnescapedBytes[9];

// Decoding tables of the two alphabets: digit value 0..31, -1 for anything
// else (the "=" pad included). Indexed by the upper-cased byte.
struct Base32InverseAlphabet {
  static const std::array<int8_t, 256> kBase32;
  static const std::array<int8_t, 256> kBase32Hex;
};

// Number of Base32 characters (padding included) for `input_len` bytes.
size_t CalculateBase32EscapedLen(size_t input_len);

// Encodes `szsrc` bytes into `dest`; returns the number of characters
// written, or 0 when `szdest` is too small for the next 8 characters.
int Base32Escape(const unsigned char* src, size_t szsrc, char* dest,
                 size_t szdest);
int Base32HexEscape(const unsigned char* src, size_t szsrc, char* dest,
                    size_t szdest);
// Replaces `dest` with the Base32 text of `src`; always true.
bool Base32Escape(absl::string_view src, std::string* dest);
bool Base32HexEscape(absl::string_view src, std::string* dest);

// Decodes Base32 text (either case, padding optional). Returns the number of
// bytes written, or -1 on a character outside the alphabet or when the
// output does not fit.
int Base32Unescape(const char* src, size_t szsrc, char* dest, size_t szdest);
int Base32HexUnescape(const char* src, size_t szsrc, char* dest,
                      size_t szdest);
// String forms: true and the decoded bytes, or false and an empty `dest`.
bool Base32Unescape(const char* src, size_t slen, std::string* dest);
bool Base32Unescape(absl::string_view src, std::string* dest);
bool Base32HexUnescape(absl::string_view src, std::string* dest);

// One group: 5 bytes <-> 8 Base32 digits <-> 10 hexadecimal digits.
// EightBase32DigitsToFiveBytes does not validate its input.
void FiveBytesToEightBase32Digits(const unsigned char* in_bytes, char* out);
void EightBase32DigitsToFiveBytes(const char* in, unsigned char* bytes_out);
void TenHexDigitsToEightBase32Digits(const char* in, char* out);
void EightBase32DigitsToTenHexDigits(const char* in, char* out);

// ---- Hexadecimal and binary digits ----------------------------------------

// Writes 2 * `num` lowercase hexadecimal digits (no NUL).
void b2a_hex(const unsigned char* from, char* to, size_t num);
std::string b2a_hex(const char* from, size_t num);
// Replaces `to` with the digits.
void b2a_hex(const unsigned char* from, std::string* to, size_t num);

// Reads 2 * `num` digits into `num` bytes; a non-digit counts as 0.
void a2b_hex(const char* from, unsigned char* to, size_t num);
// Resizes `to` to `num` bytes and fills it the same way.
void a2b_hex(const char* from, std::string* to, size_t num);

// `dest` becomes the lowercase hex of the first min(size, bytes_to_read)
// bytes. A negative count is a fatal check.
void ByteStringToAscii(absl::string_view bytes, int bytes_to_read,
                       std::string* dest);

// Eight "0"/"1" characters per byte, most significant bit first when
// `msb_first`.
std::string b2a_bin(absl::string_view bytes, bool msb_first);
// One byte per 8 characters; anything but "0" sets a bit; a NUL ends the
// reading (the remaining bytes are 0).
std::string a2b_bin(absl::string_view text, bool msb_first);

// ---- File names and shell words -------------------------------------------

// Bytes that file-name escaping keeps: "-", ".", digits, letters and "_",
// as a 256-bit set (bit b of word b / 64).
extern const std::array<uint64_t, 4> kEscapeFileNameExceptions;

// Appends `src` to `dest` with "/" as "~" and every byte outside
// kEscapeFileNameExceptions as "%" and two lowercase hex digits.
void EscapeFileName(absl::string_view src, std::string* dest);
// Appends the inverse of EscapeFileName (lenient).
void UnescapeFileName(absl::string_view src, std::string* dest);

// `src` itself when it is a plain shell word, else single-quoted, or
// double-quoted with backslashes when it holds a single quote.
std::string ShellEscape(absl::string_view src);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_ENCODING_ENCODINGS_H_
