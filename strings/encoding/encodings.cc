/*
 * Converts byte strings to and from several text forms. Base32 in both alphabets runs through one
 * pair of loops, which pack a group of 5 bytes or 8 digits into a 40-bit integer; the public
 * functions differ in the alphabet or inverse table they pass and in whether they size a string
 * first. Hexadecimal, quoted-printable, Q and file-name decoding share one digit reader that turns
 * unknown characters into 0. C escapes and Base64 are delegated to Abseil, with adjustments around
 * its results. The lookup tables are constants, so calls share no mutable state and need no
 * particular order.
 */
#include "strings/encoding/encodings.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "absl/log/check.h"
#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"

namespace TOLVAx_strings {
namespace {

// A character's position is its digit value, so reordering an alphabet changes both the encoder
// and the inverse table built from it.
constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr char kBase32HexAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr char kHexDigits[] = "0123456789abcdef";

// Entries start at -1 and the 32 alphabet members then get their index, e.g. 2 for 'C' in the
// standard alphabet. Lower-case letters stay -1, so a lookup that should accept them must
// upper-case first.
constexpr std::array<int8_t, 256> MakeInverse(const char* alphabet) {
  std::array<int8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = -1;
  for (int i = 0; i < 32; ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  }
  return table;
}


// Lenient hex digit: anything that is not a digit counts as 0.
inline int LenientHexValue(char c) {
  // A bad digit and a real 0 look the same to the caller. Where that matters, test the character
  // first, as the quoted-printable and Q decoders do.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

inline bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// One past the end of the escape that starts with the backslash at `bs`,
// following the extents Abseil's unescaping reads.
size_t EscapeEnd(absl::string_view src, size_t bs) {
  // `bs` must index a backslash. The result is greater than `bs` and at most n, so the caller's
  // scan moves forward and its substr stays in range.
  const size_t n = src.size();
  size_t p = bs + 1;
  // A lone trailing backslash is handed on by itself, and Abseil rejects it.
  if (p >= n) return n;
  const char c = src[p];
  size_t e = p + 1;
  // At most three octal digits belong to the escape: in \0012 it ends after 001 and the 2 is
  // ordinary text.
  if (IsOctal(c)) {
    while (e < n && e < p + 3 && IsOctal(src[e])) ++e;
    return e;
  }
  if (c == 'x' || c == 'X') {
    // Keep the offending byte so that the error names the right cause.
    if (e < n && !absl::ascii_isxdigit(src[e])) return e + 1;
    while (e < n && absl::ascii_isxdigit(src[e])) ++e;
    return e;
  }
  // Stops early when digits are missing; Abseil then gets the short escape and reports it, since
  // it requires all 4 or 8.
  if (c == 'u' || c == 'U') {
    const size_t max_digits = c == 'u' ? 4 : 8;
    while (e < n && e < p + 1 + max_digits && absl::ascii_isxdigit(src[e])) {
      ++e;
    }
    return e;
  }
  return e;
}

// Loads the bytes big-endian into the low 40 bits, then peels 5 bits at a time off the low end,
// which is why `out` is filled from index 7 down. The bytes 0x66 0 0 0 0 give the digits 12, 24
// and six zeros, MYAAAAAA in the standard alphabet.
void EncodeGroup(const unsigned char* in, char* out, const char* alphabet) {
  uint64_t v = 0;
  for (int i = 0; i < 5; ++i) v = (v << 8) | in[i];
  for (int i = 7; i >= 0; --i) {
    out[i] = alphabet[v & 31];
    v >>= 5;
  }
}

// Reverses EncodeGroup. Digits must be 0..31: a -1 would turn into 255 and its extra bits would
// spill into the neighbouring digit, so callers reject or replace negative values first.
void DecodeGroup(const int8_t* digits, unsigned char* out) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 5) | static_cast<uint8_t>(digits[i]);
  for (int i = 4; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(v & 0xFF);
    v >>= 8;
  }
}

// Works in whole 8-character groups, zero-filling a short last one. Empty input also returns 0,
// and when room runs out the groups already written stay in `dest`.
int GeneralBase32Escape(const unsigned char* src, size_t szsrc, char* dest,
                        size_t szdest, const char* alphabet) {
  // Characters of the last group that become padding, by group size.
  static constexpr int kPadding[5] = {0, 6, 4, 3, 1};
  size_t written = 0;
  while (szsrc > 0) {
    // `written` never exceeds `szdest`, so the unsigned subtraction cannot wrap.
    if (szdest - written < 8) return 0;
    unsigned char group[5] = {0, 0, 0, 0, 0};
    const size_t take = std::min<size_t>(5, szsrc);
    std::memcpy(group, src, take);
    char* out = dest + written;
    EncodeGroup(group, out, alphabet);
    // Digits that hold nothing but fill bits become padding: one byte 'f' gives MYAAAAAA, then
    // MY======. The guard also keeps a full group from indexing past the table, whose last index
    // is 4.
    if (take < 5) std::memset(out + 8 - kPadding[take], '=', kPadding[take]);
    written += 8;
    src += take;
    szsrc -= take;
  }
  return static_cast<int>(written);
}

// Takes each group's byte count from the position of its first pad. Characters after that pad are
// still looked up, so a bad one fails the call, and groups after a padded one are decoded too. On
// -1, `dest` may already hold earlier groups.
int GeneralBase32Unescape(const char* src, size_t szsrc, char* dest,
                          size_t szdest, const int8_t* inverse) {
  size_t written = 0;
  for (size_t pos = 0; pos < szsrc; pos += 8) {
    int8_t digits[8];
    int significant = 8;
    // Positions past the end of the text read as padding, so MZXW6 decodes like MZXW6===.
    for (int i = 0; i < 8; ++i) {
      const char c =
          pos + i < szsrc ? absl::ascii_toupper(static_cast<unsigned char>(src[pos + i]))
                          : '=';
      if (c == '=') {
        // The value 8 means that no pad has been seen yet, so later pads leave the count alone.
        if (significant == 8) significant = i;
        digits[i] = 0;
        continue;
      }
      const int8_t v = inverse[static_cast<unsigned char>(c)];
      if (v < 0) return -1;
      digits[i] = v;
    }
    unsigned char bytes[5];
    DecodeGroup(digits, bytes);
    // Room is checked against the bytes really produced: MZXW6=== needs 3 bytes, not 5.
    const size_t count = kBase32NumUnescapedBytes[significant];
    if (count > szdest - written) return -1;
    std::memcpy(dest + written, bytes, count);
    written += count;
  }
  return static_cast<int>(written);
}

bool StringBase32Unescape(const char* src, size_t slen, std::string* dest,
                          const int8_t* inverse) {
  // Full groups get 5 bytes of room each and an unpadded tail gets its table entry. Padding can
  // lower the real count, so the string is trimmed afterwards: MY====== starts with 5 bytes and
  // keeps 1.
  dest->resize((slen / 8) * 5 + kBase32NumUnescapedBytes[slen % 8]);
  const int len = GeneralBase32Unescape(src, slen, dest->data(), dest->size(),
                                        inverse);
  if (len < 0) {
    dest->clear();
    return false;
  }
  dest->resize(len);
  return true;
}

// Byte c is bit c % 64 of word c / 64: '-' is 45, bit 45 of word 0, and 'A' is 65, bit 1 of word
// 1. '~' and '%' must stay out, because UnescapeFileName gives both a special meaning.
constexpr std::array<uint64_t, 4> MakeFileNameExceptions() {
  std::array<uint64_t, 4> set{};
  auto add = [&set](unsigned char c) { set[c / 64] |= uint64_t{1} << (c % 64); };
  add('-');
  add('.');
  add('_');
  for (unsigned char c = '0'; c <= '9'; ++c) add(c);
  for (unsigned char c = 'A'; c <= 'Z'; ++c) add(c);
  for (unsigned char c = 'a'; c <= 'z'; ++c) add(c);
  return set;
}

// The unsigned parameter makes bytes from 0x80 up index words 2 and 3 rather than go negative.
inline bool KeepInFileName(unsigned char c) {
  return (kEscapeFileNameExceptions[c / 64] >> (c % 64)) & 1;
}

}  // namespace

// Counts 2, 4, 5 and 7 carry 1, 2, 3 and 4 whole bytes, e.g. 7 * 5 = 35 bits hold 4 bytes. The
// encoder never produces 1, 3 or 6 significant characters; those map to 5.
const int32_t kBase32NumUnescapedBytes[9] = {0, 5, 1, 5, 2, 3, 5, 4, 5};

// The initialisers of these tables are constant expressions, so the tables are ready before any
// dynamic initialiser runs.
const std::array<int8_t, 256> Base32InverseAlphabet::kBase32 =
    MakeInverse(kBase32Alphabet);
const std::array<int8_t, 256> Base32InverseAlphabet::kBase32Hex =
    MakeInverse(kBase32HexAlphabet);

const std::array<uint64_t, 4> kEscapeFileNameExceptions =
    MakeFileNameExceptions();

// ---- C escapes --------------------------------------------------------

void CEscapeAndAppend(absl::string_view src, std::string* dest) {
  dest->append(absl::CEscape(src));
}

// Plain runs are copied and escapes decoded into a local string. `dest` is assigned after the
// whole input has succeeded, so a failure leaves its old content in place; `error` is written on
// failure only.
bool CUnescapeForNullTerminatedString(absl::string_view src, std::string* dest,
                                      std::string* error) {
  // Each escape is decoded by Abseil on its own, so that one producing a NUL
  // can be kept verbatim.
  std::string out;
  out.reserve(src.size());
  size_t i = 0;
  while (i < src.size()) {
    const size_t bs = src.find('\\', i);
    if (bs == absl::string_view::npos) {
      out.append(src.data() + i, src.size() - i);
      break;
    }
    out.append(src.data() + i, bs - i);
    const size_t end = EscapeEnd(src, bs);
    const absl::string_view escape = src.substr(bs, end - bs);
    std::string decoded;
    std::string message;
    if (!absl::CUnescape(escape, &decoded, &message)) {
      if (error != nullptr) *error = std::move(message);
      return false;
    }
    if (decoded.size() == 1 && decoded[0] == '\0') {
      out.append(escape.data(), escape.size());
    } else {
      out.append(decoded);
    }
    i = end;
  }
  *dest = std::move(out);
  return true;
}

// ---- CSV field ----------------------------------------------------------

int EscapeStrForCSV(const char* src, char* dest, int dest_len) {
  // `used` excludes the NUL. On -1 the part already copied stays in `dest` without a terminator,
  // so it must not be read as a string.
  int used = 0;
  while (true) {
    if (*src == '\0') {
      if (used >= dest_len) return -1;
      dest[used] = '\0';
      return used;
    }
    // Room for this byte (twice for a quote) and the final NUL.
    const int need = *src == '"' ? 2 : 1;
    // Using >= keeps one byte free for the NUL: a"b escapes to 4 characters, so a `dest_len` of 5
    // fits, while 4 fails at the b.
    if (used + need >= dest_len) return -1;
    if (*src == '"') dest[used++] = '"';
    dest[used++] = *src++;
  }
}

// ---- Quoted-printable and Q encoding ------------------------------------

std::string QuotedPrintableUnescape(absl::string_view src) {
  std::string out;
  out.reserve(src.size());
  const size_t n = src.size();
  for (size_t i = 0; i < n && src[i] != '\0';) {
    const char c = src[i];
    if (c != '=') {
      out.push_back(c);
      ++i;
      continue;
    }
    // Soft line breaks, a bare LF here or CR LF below, leave nothing in the output.
    if (i + 1 < n && src[i + 1] == '\n') {
      i += 2;
    } else if (i + 2 < n && absl::ascii_isxdigit(src[i + 1]) &&
               absl::ascii_isxdigit(src[i + 2])) {
      // Both digits were checked, so the fallback to 0 cannot occur here; =3D gives 3 * 16 + 13 =
      // 61, the equals sign.
      out.push_back(static_cast<char>(LenientHexValue(src[i + 1]) * 16 +
                                      LenientHexValue(src[i + 2])));
      i += 3;
    } else if (i + 2 < n && src[i + 1] == '\r' && src[i + 2] == '\n') {
      i += 3;
    } else {
      // Skips just the equals sign; the next passes copy what followed, so =ZZ yields ZZ.
      ++i;
    }
  }
  return out;
}

// Scans like QuotedPrintableUnescape, but an equals sign before a bare LF is no line break here:
// the sign is dropped and the LF kept.
std::string QEncodingUnescape(absl::string_view src) {
  std::string out;
  out.reserve(src.size());
  const size_t n = src.size();
  for (size_t i = 0; i < n && src[i] != '\0';) {
    const char c = src[i];
    if (c == '_') {
      out.push_back(' ');
      ++i;
    } else if (c != '=') {
      out.push_back(c);
      ++i;
    } else if (i + 2 < n && absl::ascii_isxdigit(src[i + 1]) &&
               absl::ascii_isxdigit(src[i + 2])) {
      out.push_back(static_cast<char>(LenientHexValue(src[i + 1]) * 16 +
                                      LenientHexValue(src[i + 2])));
      i += 3;
    } else if (i + 2 < n && src[i + 1] == '\r' && src[i + 2] == '\n') {
      i += 3;
    } else {
      ++i;
    }
  }
  return out;
}

// ---- Base64 ---------------------------------------------------------------

int CalculateBase64EscapedLen(size_t input_len, bool do_padding) {
  const uint64_t groups = input_len / 3;
  // Checked before multiplying, so a huge length cannot overflow groups * 4.
  if (groups > static_cast<uint64_t>(INT_MAX) / 4) return INT_MAX;
  uint64_t len = groups * 4;
  // One or two leftover bytes need 2 or 3 characters, or 4 with padding: 5 bytes give 4 + 3 = 7 or
  // 4 + 4 = 8.
  switch (input_len % 3) {
    case 1:
      len += do_padding ? 4 : 2;
      break;
    case 2:
      len += do_padding ? 4 : 3;
      break;
    default:
      break;
  }
  // The tail can still pass the cap: 536870911 groups make 2147483644, and 4 more give 2147483648.
  return len > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(len);
}

void WebSafeBase64EscapeWithPadding(absl::string_view src, std::string* dest) {
  std::string out;
  absl::Base64Escape(src, &out);
  // Abseil's output is already padded, and the two alphabets differ in two characters, so a
  // one-for-one swap keeps the length.
  for (char& c : out) {
    if (c == '+') {
      c = '-';
    } else if (c == '/') {
      c = '_';
    }
  }
  *dest = std::move(out);
}

// ---- Base32 ---------------------------------------------------------------

size_t CalculateBase32EscapedLen(size_t input_len) {
  // Rounds 8n / 5 up to whole characters, then up to a multiple of 8: 6 bytes give 52 / 5 = 10,
  // then 17 & ~7 = 16.
  return ((8 * input_len + 4) / 5 + 7) & ~size_t{7};
}

int Base32Escape(const unsigned char* src, size_t szsrc, char* dest,
                 size_t szdest) {
  return GeneralBase32Escape(src, szsrc, dest, szdest, kBase32Alphabet);
}

int Base32HexEscape(const unsigned char* src, size_t szsrc, char* dest,
                    size_t szdest) {
  return GeneralBase32Escape(src, szsrc, dest, szdest, kBase32HexAlphabet);
}

bool Base32Escape(absl::string_view src, std::string* dest) {
  dest->resize(CalculateBase32EscapedLen(src.size()) + 1);
  const int len =
      Base32Escape(reinterpret_cast<const unsigned char*>(src.data()),
                   src.size(), dest->data(), dest->size());
  dest->resize(len);
  return true;
}

bool Base32HexEscape(absl::string_view src, std::string* dest) {
  dest->resize(CalculateBase32EscapedLen(src.size()) + 1);
  const int len =
      Base32HexEscape(reinterpret_cast<const unsigned char*>(src.data()),
                      src.size(), dest->data(), dest->size());
  dest->resize(len);
  return true;
}

int Base32Unescape(const char* src, size_t szsrc, char* dest, size_t szdest) {
  return GeneralBase32Unescape(src, szsrc, dest, szdest, Base32InverseAlphabet::kBase32.data());
}

int Base32HexUnescape(const char* src, size_t szsrc, char* dest,
                      size_t szdest) {
  return GeneralBase32Unescape(src, szsrc, dest, szdest,
                               Base32InverseAlphabet::kBase32Hex.data());
}

bool Base32Unescape(const char* src, size_t slen, std::string* dest) {
  return StringBase32Unescape(src, slen, dest, Base32InverseAlphabet::kBase32.data());
}

bool Base32Unescape(absl::string_view src, std::string* dest) {
  return StringBase32Unescape(src.data(), src.size(), dest,
                              Base32InverseAlphabet::kBase32.data());
}

bool Base32HexUnescape(absl::string_view src, std::string* dest) {
  return StringBase32Unescape(src.data(), src.size(), dest,
                              Base32InverseAlphabet::kBase32Hex.data());
}

void FiveBytesToEightBase32Digits(const unsigned char* in_bytes, char* out) {
  EncodeGroup(in_bytes, out, kBase32Alphabet);
}

// Digits must be upper case: the byte is looked up as it stands, so a lower-case letter counts as
// 0, just like a pad.
void EightBase32DigitsToFiveBytes(const char* in, unsigned char* bytes_out) {
  int8_t digits[8];
  for (int i = 0; i < 8; ++i) {
    const int8_t v = Base32InverseAlphabet::kBase32[static_cast<unsigned char>(in[i])];
    digits[i] = v < 0 ? 0 : v;
  }
  DecodeGroup(digits, bytes_out);
}

// Goes through a 5-byte buffer. Exactly ten characters are read and eight written, with no NUL
// expected or added.
void TenHexDigitsToEightBase32Digits(const char* in, char* out) {
  unsigned char bytes[5];
  a2b_hex(in, bytes, 5);
  FiveBytesToEightBase32Digits(bytes, out);
}

void EightBase32DigitsToTenHexDigits(const char* in, char* out) {
  unsigned char bytes[5];
  EightBase32DigitsToFiveBytes(in, bytes);
  b2a_hex(bytes, out, 5);
}

// ---- Hexadecimal and binary digits ----------------------------------------

void b2a_hex(const unsigned char* from, char* to, size_t num) {
  for (size_t i = 0; i < num; ++i) {
    to[2 * i] = kHexDigits[from[i] >> 4];
    to[2 * i + 1] = kHexDigits[from[i] & 0xF];
  }
}

std::string b2a_hex(const char* from, size_t num) {
  std::string out(2 * num, '\0');
  b2a_hex(reinterpret_cast<const unsigned char*>(from), out.data(), num);
  return out;
}

void b2a_hex(const unsigned char* from, std::string* to, size_t num) {
  to->resize(2 * num);
  b2a_hex(from, to->data(), num);
}

// `from` must have 2 * `num` readable characters: a NUL counts as digit 0 and does not stop the
// loop.
void a2b_hex(const char* from, unsigned char* to, size_t num) {
  for (size_t i = 0; i < num; ++i) {
    to[i] = static_cast<unsigned char>(LenientHexValue(from[2 * i]) * 16 +
                                       LenientHexValue(from[2 * i + 1]));
  }
}

void a2b_hex(const char* from, std::string* to, size_t num) {
  to->resize(num);
  a2b_hex(from, reinterpret_cast<unsigned char*>(to->data()), num);
}

void ByteStringToAscii(absl::string_view bytes, int bytes_to_read,
                       std::string* dest) {
  // Must precede the cast below, which would turn -1 into the largest size_t and select the whole
  // input.
  CHECK(bytes_to_read >= 0);
  const size_t n = std::min(bytes.size(), static_cast<size_t>(bytes_to_read));
  b2a_hex(reinterpret_cast<const unsigned char*>(bytes.data()), dest, n);
}

std::string b2a_bin(absl::string_view bytes, bool msb_first) {
  std::string out;
  out.reserve(bytes.size() * 8);
  for (unsigned char b : bytes) {
    for (int i = 0; i < 8; ++i) {
      // For 0x02 this yields 00000010 with `msb_first` and 01000000 without.
      const int bit = msb_first ? 7 - i : i;
      out.push_back((b >> bit) & 1 ? '1' : '0');
    }
  }
  return out;
}

std::string a2b_bin(absl::string_view text, bool msb_first) {
  // Rounds up, so three characters still get a byte. The size is fixed here, which is why an early
  // NUL leaves zero bytes instead of a shorter result.
  std::string out((text.size() + 7) / 8, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') break;
    if (c == '0') continue;
    const int bit = msb_first ? 7 - static_cast<int>(i % 8)
                              : static_cast<int>(i % 8);
    out[i / 8] = static_cast<char>(out[i / 8] | (1 << bit));
  }
  return out;
}

// ---- File names and shell words -------------------------------------------

void EscapeFileName(absl::string_view src, std::string* dest) {
  dest->reserve(dest->size() + src.size());
  for (unsigned char c : src) {
    if (c == '/') {
      // A literal tilde is outside the exception set and becomes %7e below, so it stays distinct
      // from a slash.
      dest->push_back('~');
    } else if (KeepInFileName(c)) {
      dest->push_back(static_cast<char>(c));
    } else {
      dest->push_back('%');
      dest->push_back(kHexDigits[c >> 4]);
      dest->push_back(kHexDigits[c & 0xF]);
    }
  }
}

void UnescapeFileName(absl::string_view src, std::string* dest) {
  dest->reserve(dest->size() + src.size());
  const size_t n = src.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = src[i];
    if (c == '~') {
      dest->push_back('/');
    } else if (c == '%' && i + 2 < n) {
      // A percent sign with fewer than two characters after it falls through to the last branch
      // and is copied as is.
      dest->push_back(
          static_cast<char>(LenientHexValue(src[i + 1]) * 16 + LenientHexValue(src[i + 2])));
      // Passes the two digits; the loop's own increment passes the percent sign.
      i += 2;
    } else {
      dest->push_back(c);
    }
  }
}

std::string ShellEscape(absl::string_view src) {
  static constexpr absl::string_view kSafe =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-_.=/:,@";
  // An empty word has to be quoted, or the shell would see no argument at all.
  if (!src.empty() && src.find_first_not_of(kSafe) == absl::string_view::npos) {
    return std::string(src);
  }
  // The shell expands nothing between single quotes, so no escaping is needed, but a single quote
  // cannot be written there.
  if (src.find('\'') == absl::string_view::npos) {
    std::string out = "'";
    out.append(src.data(), src.size());
    out.push_back('\'');
    return out;
  }
  std::string out = "\"";
  for (char c : src) {
    // These four characters keep a special meaning inside double quotes; the single quote does
    // not, so it's becomes "it's".
    if (c == '"' || c == '$' || c == '\\' || c == '`') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace TOLVAx_strings
