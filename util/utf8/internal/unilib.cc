// Validity tests, spans and coercions.
#include "util/utf8/internal/unilib.h"

#include <algorithm>
#include <cstring>

#include "absl/log/check.h"
#include "google/protobuf/stubs/common.h"
#include "util/utf8/internal/rune.h"
#include "util/utf8/internal/unilib_tables.h"
#include "util/utf8/internal/utf8statetable.h"

namespace UniLib {
namespace {


// memcpy allows any alignment. Byte order does not matter to the caller, which only asks whether
// some byte of the word is suspect.
inline uint64_t Load64(const char* p) {
  uint64_t v;
  memcpy(&v, p, sizeof(v));
  return v;
}

// Second bytes that may follow a three-byte lead E0..EF, one bit per block of
// 32 values (bit 4: 80..9F, bit 5: A0..BF).
constexpr uint8_t kThreeByteSecond[16] = {
    0x20, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30,
    0x30, 0x30, 0x30, 0x30, 0x30, 0x10, 0x30, 0x30};
// Second bytes that may follow a four-byte lead F0..F4, one bit per high
// nibble (bit 8: 80..8F ... bit 11: B0..BF).
constexpr uint16_t kFourByteSecond[5] = {0x0E00, 0x0F00, 0x0F00, 0x0F00,
                                         0x0100};

// Length of the maximal ill-formed part at s (n bytes left, n >= 1), which
// becomes one U+FFFD. Reads nothing at or past s + n.
int IllFormedLength(const unsigned char* s, int n) {
  const unsigned char b0 = s[0];
  // Trail bytes, C0, C1 and F5..FF can start no character, so each stands alone.
  if (n == 1 || b0 < 0xC2 || b0 > 0xF4) return 1;
  if (b0 <= 0xDF) return IsTrailByte(s[1]) ? 2 : 1;
  if (b0 <= 0xEF) {
    // The table refuses second bytes that would give an overlong form or a surrogate. For ED A0,
    // A0 >> 5 is 5 and bit 5 of 0x10 is clear, so ED alone is one part.
    if (((kThreeByteSecond[b0 - 0xE0] >> (s[1] >> 5)) & 1) == 0) return 1;
    return n >= 3 && IsTrailByte(s[2]) ? 3 : 2;
  }
  if (((kFourByteSecond[b0 - 0xF0] >> (s[1] >> 4)) & 1) == 0) return 1;
  if (n < 3 || !IsTrailByte(s[2])) return 2;
  if (n < 4 || !IsTrailByte(s[3])) return 3;
  return 4;
}

// Replaces, in place, every byte that the span function does not accept.
template <typename SpanFn>
void CoerceInPlace(char* buf, int len, int from, char replace_char,
                   SpanFn span) {
  int pos = from;
  while (pos < len) {
    pos += span(buf + pos, len - pos);
    if (pos >= len) break;
    buf[pos++] = replace_char;
  }
}

// Carries at most three bytes of a character split across chunks.
template <typename SpanFn>
bool IsValidChunked(const absl::Cord& cord, SpanFn span) {
  char carry[8];
  int ncarry = 0;
  for (absl::string_view chunk : cord.Chunks()) {
    size_t pos = 0;
    if (ncarry > 0) {
      // Four bytes hold any character, so topping the carry up to four is enough to judge the one
      // that was split.
      const int want = 4 - ncarry;
      const int take = static_cast<int>(
          std::min<size_t>(static_cast<size_t>(want), chunk.size()));
      memcpy(carry + ncarry, chunk.data(), take);
      const int joined = ncarry + take;
      const int s = span(carry, joined);
      if (take < want) {
        // The whole chunk joined the carried bytes: carry what is unjudged.
        memmove(carry, carry + s, joined - s);
        ncarry = joined - s;
        continue;
      }
      // The carry starts with a character that was not accepted so far; if four bytes do not
      // change that, it never will be.
      if (s == 0 || s < ncarry) return false;
      // Skips the chunk bytes already judged: with carry E2 and chunk 82 AC C3, s is 3 and
      // scanning resumes at position 2, on C3.
      pos = s - ncarry;
      ncarry = 0;
    }
    const absl::string_view rest = chunk.substr(pos);
    const int s = span(rest.data(), static_cast<int>(rest.size()));
    const size_t left = rest.size() - s;
    // An incomplete character has at most three bytes, so a longer remainder means a refused one.
    // A shorter remainder may be bad too; the next chunk or the final ncarry test settles that.
    if (left > 3) return false;
    memcpy(carry, rest.data() + s, left);
    ncarry = static_cast<int>(left);
  }
  return ncarry == 0;
}

int StructuralSpan(const char* buf, int len) {
  return google::protobuf::internal::UTF8SpnStructurallyValid(
      google::protobuf::StringPiece(buf, len));
}

int InterchangeSpan(const char* buf, int len) {
  int consumed;
  UTF8GenericScan(&utf8acceptinterchange_obj, absl::string_view(buf, len),
                  &consumed);
  return consumed;
}

}  // namespace

bool IsStructurallyValid(const char* buf, int byte_length) {
  CHECK(byte_length >= 0);
  return google::protobuf::internal::IsStructurallyValidUTF8(buf, byte_length);
}

bool IsStructurallyValid(absl::string_view str) {
  return google::protobuf::internal::IsStructurallyValidUTF8(
      str.data(), static_cast<int>(str.size()));
}

bool IsStructurallyValid(const absl::Cord& cord) {
  return IsValidChunked(cord, StructuralSpan);
}

int SpanStructurallyValid(const char* buf, int byte_length) {
  CHECK(byte_length >= 0);
  return StructuralSpan(buf, byte_length);
}

int SpanStructurallyValid(absl::string_view str) {
  return StructuralSpan(str.data(), static_cast<int>(str.size()));
}

bool IsInterchangeValid(const char* buf, int byte_length) {
  CHECK(byte_length >= 0);
  return InterchangeSpan(buf, byte_length) == byte_length;
}

bool IsInterchangeValid(absl::string_view str) {
  return InterchangeSpan(str.data(), static_cast<int>(str.size())) ==
         static_cast<int>(str.size());
}

bool IsInterchangeValid(const absl::Cord& cord) {
  return IsValidChunked(cord, InterchangeSpan);
}

bool IsInterchangeValid(int c) {
  if (c < 0) return false;
  if (c < 0x20) return kValidLatin1Tbl[c] != 0;
  if (c < 0x7F) return true;
  if (c < 0xA0) return false;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  // Clearing the low bit catches the last two code points of each plane: 0x1FFFE and 0x1FFFF both
  // give 0xFFFE.
  if ((c & 0xFFFE) == 0xFFFE) return false;
  return c <= 0x10FFFF;
}

int SpanInterchangeValid(const char* buf, int byte_length) {
  CHECK(byte_length >= 0);
  return InterchangeSpan(buf, byte_length);
}

int SpanInterchangeValid(absl::string_view str) {
  return InterchangeSpan(str.data(), static_cast<int>(str.size()));
}

// Tests eight bytes at a time with arithmetic and consults the table, where 0 means accepted, only
// for suspect words. The last few bytes go one by one, so no read passes byte_length.
int SpanInterchangeValid7BitAscii(const char* buf, int byte_length) {
  CHECK(byte_length >= 0);
  const uint8_t* const fast = utf8acceptinterchange7bit_fast;
  const unsigned char* const s = reinterpret_cast<const unsigned char*>(buf);
  int i = 0;
  for (; byte_length - i >= 8; i += 8) {
    const uint64_t w = Load64(buf + i);
    // A byte below 0x20 or at 0x7F and above sets its high bit in one of the
    // two terms.
    const uint64_t temp =
        (w - 0x2020202020202020ULL) | (w + 0x0101010101010101ULL);
    // Zero proves that all eight bytes lie in 0x20..0x7E. Nonzero is only a hint: the table may
    // accept the byte, and a borrow can flag its neighbour, as when 0x09 borrows from a space in
    // the next higher byte.
    if ((temp & 0x8080808080808080ULL) == 0) continue;
    int j = 0;
    // The table now decides, four bytes at a time. Past these tests some byte from j on has a
    // nonzero entry, so the loop below stops inside the word.
    if ((fast[s[i]] | fast[s[i + 1]] | fast[s[i + 2]] | fast[s[i + 3]]) == 0) {
      if ((fast[s[i + 4]] | fast[s[i + 5]] | fast[s[i + 6]] |
           fast[s[i + 7]]) == 0) {
        continue;
      }
      j = 4;
    }
    while (fast[s[i + j]] == 0) ++j;
    return i + j;
  }
  for (; i < byte_length; ++i) {
    if (fast[s[i]] != 0) return i;
  }
  return byte_length;
}

int SpanInterchangeValid7BitAscii(absl::string_view str) {
  return SpanInterchangeValid7BitAscii(str.data(),
                                       static_cast<int>(str.size()));
}

bool IsInterchangeValid7BitAscii(const char* buf, int byte_length) {
  return SpanInterchangeValid7BitAscii(buf, byte_length) == byte_length;
}

bool IsInterchangeValid7BitAscii(absl::string_view str) {
  return SpanInterchangeValid7BitAscii(str) == static_cast<int>(str.size());
}

bool IsValidLatin1(const char* buf, int byte_length) {
  CHECK(byte_length >= 0);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(buf);
  for (int i = 0; i < byte_length; ++i) {
    if (kValidLatin1Tbl[s[i]] == 0) return false;
  }
  return true;
}

bool IsUTF8ValidCodepoint(absl::string_view str) {
  if (str.empty()) return false;
  Rune r;
  const int n = charntorune(&r, str.data(), static_cast<int>(str.size()));
  // charntorune gives Runeerror both for bad input and for a real U+FFFD; only the latter takes
  // three bytes (EF BF BD).
  if (n == 0 || (r == Runeerror && n != 3)) return false;
  // Keeps out surrogates. Bytes after the first character play no part in the answer.
  return r < 0xD800 || (r >= 0xE000 && r <= 0x10FFFF);
}

int CoerceToStructurallyValid(const char* src, int src_bytes,
                              char replace_char, char* dst, int dst_bytes) {
  CHECK(src_bytes >= 0);
  CHECK(dst_bytes >= src_bytes);
  // A printable ASCII replacement is one byte and valid by itself, which keeps both the length and
  // the validity of the result.
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
  if (src != dst) memmove(dst, src, src_bytes);
  CoerceInPlace(dst, src_bytes, 0, replace_char, StructuralSpan);
  return src_bytes;
}

std::string CoerceToStructurallyValid(const char* src, int src_bytes,
                                      char replace_char) {
  CHECK(src_bytes >= 0);
  std::string out(src, src_bytes);
  CoerceToStructurallyValid(out.data(), src_bytes, replace_char, out.data(),
                            src_bytes);
  return out;
}

void CoerceToStructurallyValid(std::string* str, char replace_char) {
  if (str == nullptr || str->empty()) return;
  const int n = static_cast<int>(str->size());
  CoerceToStructurallyValid(str->data(), n, replace_char, str->data(), n);
}

// The result views either src or *scratch, so the one it views must outlive it. The scratch string
// is written only when src has an ill-formed part, and coercion then starts at that part.
absl::string_view MaybeCoerceToStructurallyValid(absl::string_view src,
                                                 std::string* scratch,
                                                 char replace_char) {
  CHECK(0x20 <= replace_char && replace_char <= 0x7E);
  const int n = static_cast<int>(src.size());
  const int span = StructuralSpan(src.data(), n);
  if (span == n) return src;
  scratch->assign(src.data(), src.size());
  CoerceInPlace(scratch->data(), n, span, replace_char, StructuralSpan);
  return *scratch;
}

// Each maximal ill-formed part becomes one U+FFFD, so the length can change: 61 E2 82 7A becomes
// 'a', U+FFFD, 'z', while a lone bad byte grows to three. IllFormedLength is at least 1, so the
// loop always advances.
std::string CoerceToStructurallyValidWithFFFD(absl::string_view src) {
  std::string out;
  out.reserve(src.size() + 10);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src.data());
  int left = static_cast<int>(src.size());
  while (left > 0) {
    const int span = StructuralSpan(reinterpret_cast<const char*>(s), left);
    out.append(reinterpret_cast<const char*>(s), span);
    s += span;
    left -= span;
    if (left == 0) break;
    const int bad = IllFormedLength(s, left);
    out.append("\xEF\xBF\xBD");
    s += bad;
    left -= bad;
  }
  return out;
}

// The result is built in a separate string, so *str stays readable during the scan. The pointer
// must not be null.
std::string* CoerceToStructurallyValidWithFFFD(std::string* str) {
  *str = CoerceToStructurallyValidWithFFFD(absl::string_view(*str));
  return str;
}

int CoerceToInterchangeValid(const char* src, int src_bytes, char replace_char,
                             char* dst, int dst_bytes) {
  CHECK(src_bytes >= 0);
  CHECK(dst_bytes >= src_bytes);
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
  if (src != dst) memmove(dst, src, src_bytes);
  // This span can also stop at a well-formed character, which then turns into as many replacement
  // characters as it had bytes.
  CoerceInPlace(dst, src_bytes, 0, replace_char, InterchangeSpan);
  return src_bytes;
}

std::string CoerceToInterchangeValid(const char* src, int src_bytes,
                                     char replace_char) {
  CHECK(src_bytes >= 0);
  std::string out(src, src_bytes);
  CoerceToInterchangeValid(out.data(), src_bytes, replace_char, out.data(),
                           src_bytes);
  return out;
}

std::string CoerceToInterchangeValid(absl::string_view src,
                                     char replace_char) {
  return CoerceToInterchangeValid(src.data(), static_cast<int>(src.size()),
                                  replace_char);
}

void CoerceToInterchangeValid(std::string* str, char replace_char) {
  if (str == nullptr || str->empty()) return;
  const int n = static_cast<int>(str->size());
  CoerceToInterchangeValid(str->data(), n, replace_char, str->data(), n);
}

// Finds the prefix that ends with a whole character by looking at the end of the text only; the
// bytes before are not validated. Input made up of trail bytes alone gives 0.
int CompleteCharLength(const char* src, int n) {
  if (n <= 0) return 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  if (s[n - 1] < 0x80) return n;
  int last = n - 1;
  while (last >= 0 && IsTrailByte(s[last])) --last;
  if (last < 0) return 0;
  static constexpr int kLength[16] = {1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 2, 2, 3, 4};
  // For 61 E2 82, last is 1 and end is 1 + 3 = 4, past n = 3, so the lead is dropped and 1 is
  // returned. With AC added, n is 4 and everything is kept.
  const int end = last + kLength[s[last] >> 4];
  return end > n ? last : end;
}

}  // namespace UniLib

// Narrows the view at both ends without copying: 82 AC 62 E2 82 becomes 62. The end is cut first,
// and the start then stops at the new end, so the view may become empty but never inverted.
void UTF8TrimToChars(absl::string_view* str) {
  if (str->empty()) return;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(str->data());
  int n = static_cast<int>(str->size());
  if (!UniLib::IsTrailByte(s[0]) && s[n - 1] < 0x80) return;
  int last = n - 1;
  while (last >= 0 && UniLib::IsTrailByte(s[last])) --last;
  if (last < 0) {
    *str = str->substr(0, 0);
    return;
  }
  static constexpr int kLength[16] = {1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 2, 2, 3, 4};
  const int end = last + kLength[s[last] >> 4];
  n = end > n ? last : end;
  int start = 0;
  while (start < n && UniLib::IsTrailByte(s[start])) ++start;
  *str = str->substr(start, n - start);
}
