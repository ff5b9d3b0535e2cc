// Validity tests, spans and coercions.
#include "util/utf8/unicode/unilib.h"

#include <algorithm>
#include <cstring>

#include "absl/log/check.h"
#include "google/protobuf/stubs/common.h"
#include "util/utf8/unicode/rune.h"
#include "util/utf8/unicode/text_pieces.h"
#include "util/utf8/unicode/unilib_tables.h"
#include "util/utf8/unicode/utf8statetable.h"

namespace UniLib {
namespace {

// Tests UTF-8 text for several levels of validity, measures its valid prefix, and repairs bad text
// by overwriting bytes or putting in U+FFFD. StructuralSpan and InterchangeSpan scan an int
// length; the string-view forms run them piece by piece, because a size_t length may not fit an
// int. The repairs alternate such a span with a fix of whatever stopped it, and the Cord tests
// carry a split character from chunk to chunk. The cutting functions at the end look only at lead
// and continuation bytes, so their result need not be valid text.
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
  // The caller must already know that no valid character starts at s. The result is at least 1,
  // which keeps the caller's loop moving. E2 82 41 gives 2: 82 may follow E2, and 41 ends the
  // attempt.
  const unsigned char b0 = s[0];
  if (n == 1 || b0 < 0xC2 || b0 > 0xF4) return 1;
  if (b0 <= 0xDF) return IsTrailByte(s[1]) ? 2 : 1;
  if (b0 <= 0xEF) {
    // s[1] >> 5 is the bit number, 4 or 5 for continuation bytes. Other bytes select a bit that is
    // clear in each entry, so this one test rejects them too. For ED A0, entry 13 is 0x10 and bit
    // 5 is clear, so ED is replaced alone.
    if (((kThreeByteSecond[b0 - 0xE0] >> (s[1] >> 5)) & 1) == 0) return 1;
    return n >= 3 && IsTrailByte(s[2]) ? 3 : 2;
  }
  // The same test by high nibble: F0 80 finds bit 8 clear in 0x0E00 (overlong), and F4 90 finds
  // bit 9 clear in 0x0100 (above U+10FFFF).
  if (((kFourByteSecond[b0 - 0xF0] >> (s[1] >> 4)) & 1) == 0) return 1;
  // Each length test comes before the byte it guards, so a character cut off by the end of the
  // text is one bad part: F0 90 80 at the end gives 3.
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

// Carries at most three bytes of a character split across chunks. `span`
// takes a view of any length.
template <typename SpanFn>
bool IsValidChunked(const absl::Cord& cord, SpanFn span) {
  char carry[8];
  int ncarry = 0;
  for (absl::string_view chunk : cord.Chunks()) {
    size_t pos = 0;
    if (ncarry > 0) {
      // Four bytes are enough to finish a UTF-8 character, however much of it is carried, and they
      // bound what carry must hold.
      const int want = 4 - ncarry;
      const int take = static_cast<int>(
          std::min<size_t>(static_cast<size_t>(want), chunk.size()));
      memcpy(carry + ncarry, chunk.data(), take);
      const int joined = ncarry + take;
      const int s = static_cast<int>(span(absl::string_view(carry, joined)));
      if (take < want) {
        // The whole chunk joined the carried bytes: carry what is unjudged.
        memmove(carry, carry + s, joined - s);
        ncarry = joined - s;
        continue;
      }
      // With four bytes joined, later input can't rescue a first character that is still not
      // accepted. Otherwise s covers the carried bytes, and s - ncarry bytes of this chunk are
      // already judged: E2 82 carried plus AC 41 gives s = 4 and pos = 2.
      if (s == 0 || s < ncarry) return false;
      pos = s - ncarry;
      ncarry = 0;
    }
    const absl::string_view rest = chunk.substr(pos);
    const size_t left = rest.size() - span(rest);
    // An unfinished character has at most three bytes, so a longer rest holds a byte that no later
    // chunk can make valid.
    if (left > 3) return false;
    memcpy(carry, rest.data() + rest.size() - left, left);
    ncarry = static_cast<int>(left);
  }
  // Bytes still carried at the end were never accepted, so the text is invalid; an empty Cord is
  // valid.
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

// The spans of texts of any length, taken in pieces.
size_t StructuralSpanOf(absl::string_view text) {
  return utf8_pieces::Span(text, [](absl::string_view piece) -> size_t {
    return StructuralSpan(piece.data(), static_cast<int>(piece.size()));
  });
}

size_t InterchangeSpanOf(absl::string_view text) {
  return utf8_pieces::Span(text, [](absl::string_view piece) -> size_t {
    return InterchangeSpan(piece.data(), static_cast<int>(piece.size()));
  });
}

// Coerces bytes [from, len) of buf in place, piece by piece.
template <typename SpanFn>
void CoerceInPieces(char* buf, size_t len, size_t from, char replace_char,
                    SpanFn span) {
  utf8_pieces::ForEach(
      absl::string_view(buf + from, len - from), [&](absl::string_view piece) {
        // The piece is a read-only view into buf; its offset gives back a writable pointer to the
        // same bytes.
        CoerceInPlace(buf + (piece.data() - buf),
                      static_cast<int>(piece.size()), 0, replace_char, span);
      });
}

// Appends src with each maximal ill-formed part replaced by U+FFFD.
void AppendWithFFFD(absl::string_view src, std::string* out) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src.data());
  int left = static_cast<int>(src.size());
  while (left > 0) {
    const int span = StructuralSpan(reinterpret_cast<const char*>(s), left);
    out->append(reinterpret_cast<const char*>(s), span);
    s += span;
    left -= span;
    if (left == 0) break;
    const int bad = IllFormedLength(s, left);
    // These are the three bytes of U+FFFD. They can outnumber the part they replace, so the output
    // may grow: one stray 80 becomes three bytes.
    out->append("\xEF\xBF\xBD");
    s += bad;
    left -= bad;
  }
}

}  // namespace

bool IsStructurallyValid(const char* buf, int byte_length) {
  CHECK(byte_length >= 0);
  return google::protobuf::internal::IsStructurallyValidUTF8(buf, byte_length);
}

bool IsStructurallyValid(absl::string_view str) {
  bool valid = true;
  utf8_pieces::ForEach(str, [&valid](absl::string_view piece) {
    valid = valid && google::protobuf::internal::IsStructurallyValidUTF8(
                         piece.data(), static_cast<int>(piece.size()));
  });
  return valid;
}

bool IsStructurallyValid(const absl::Cord& cord) {
  return IsValidChunked(cord, StructuralSpanOf);
}

int SpanStructurallyValid(const char* buf, int byte_length) {
  CHECK(byte_length >= 0);
  return StructuralSpan(buf, byte_length);
}

size_t SpanStructurallyValid(absl::string_view str) {
  return StructuralSpanOf(str);
}

bool IsInterchangeValid(const char* buf, int byte_length) {
  CHECK(byte_length >= 0);
  return InterchangeSpan(buf, byte_length) == byte_length;
}

bool IsInterchangeValid(absl::string_view str) {
  return InterchangeSpanOf(str) == str.size();
}

bool IsInterchangeValid(const absl::Cord& cord) {
  return IsValidChunked(cord, InterchangeSpanOf);
}

bool IsInterchangeValid(int c) {
  // Must come before the table lookup, which a negative c would index out of bounds.
  if (c < 0) return false;
  if (c < 0x20) return kValidLatin1Tbl[c] != 0;
  if (c < 0x7F) return true;
  if (c < 0xA0) return false;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  // Matches the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE, so U+1FFFF is
  // refused.
  if ((c & 0xFFFE) == 0xFFFE) return false;
  return c <= 0x10FFFF;
}

int SpanInterchangeValid(const char* buf, int byte_length) {
  CHECK(byte_length >= 0);
  return InterchangeSpan(buf, byte_length);
}

size_t SpanInterchangeValid(absl::string_view str) {
  return InterchangeSpanOf(str);
}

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
    // A set high bit only means that the word needs a closer look: a line feed sets it, as 0x0A -
    // 0x20 leaves 0xEA, and the table then decides. Borrows and carries between bytes can flag
    // extra bytes but can't hide the lowest one out of range.
    if ((temp & 0x8080808080808080ULL) == 0) continue;
    int j = 0;
    if ((fast[s[i]] | fast[s[i + 1]] | fast[s[i + 2]] | fast[s[i + 3]]) == 0) {
      if ((fast[s[i + 4]] | fast[s[i + 5]] | fast[s[i + 6]] |
           fast[s[i + 7]]) == 0) {
        continue;
      }
      // The first four bytes passed, so the byte to find is in the second half. The search loop
      // below needs no bound, because one of the entries it reaches is known to be nonzero.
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

size_t SpanInterchangeValid7BitAscii(absl::string_view str) {
  return utf8_pieces::Span(str, [](absl::string_view piece) -> size_t {
    return SpanInterchangeValid7BitAscii(piece.data(),
                                         static_cast<int>(piece.size()));
  });
}

bool IsInterchangeValid7BitAscii(const char* buf, int byte_length) {
  return SpanInterchangeValid7BitAscii(buf, byte_length) == byte_length;
}

bool IsInterchangeValid7BitAscii(absl::string_view str) {
  return SpanInterchangeValid7BitAscii(str) == str.size();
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
  // One character: at most UTFmax bytes are read.
  const int n = charntorune(
      &r, str.data(), static_cast<int>(std::min<size_t>(str.size(), UTFmax)));
  // A decoding error and a real U+FFFD both yield Runeerror; only the real one, EF BF BD, takes
  // three bytes. An n of 0 means that the character is cut short.
  if (n == 0 || (r == Runeerror && n != 3)) return false;
  return r < 0xD800 || (r >= 0xE000 && r <= 0x10FFFF);
}

int CoerceToStructurallyValid(const char* src, int src_bytes,
                              char replace_char, char* dst, int dst_bytes) {
  CHECK(src_bytes >= 0);
  CHECK(dst_bytes >= src_bytes);
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
  if (src != dst) memmove(dst, src, src_bytes);
  CoerceInPlace(dst, src_bytes, 0, replace_char, StructuralSpan);
  return src_bytes;
}

std::string CoerceToStructurallyValid(const char* src, int src_bytes,
                                      char replace_char) {
  CHECK(src_bytes >= 0);
  std::string out(src, src_bytes);
  // Source and target are the same buffer, so the call skips its copy and only repairs.
  CoerceToStructurallyValid(out.data(), src_bytes, replace_char, out.data(),
                            src_bytes);
  return out;
}

void CoerceToStructurallyValid(std::string* str, char replace_char) {
  if (str == nullptr || str->empty()) return;
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
  CoerceInPieces(str->data(), str->size(), 0, replace_char, StructuralSpan);
}

absl::string_view MaybeCoerceToStructurallyValid(absl::string_view src,
                                                 std::string* scratch,
                                                 char replace_char) {
  CHECK(0x20 <= replace_char && replace_char <= 0x7E);
  const size_t span = StructuralSpanOf(src);
  if (span == src.size()) return src;
  scratch->assign(src.data(), src.size());
  // The repair starts at span, since the bytes before it are already known to be valid.
  CoerceInPieces(scratch->data(), scratch->size(), span, replace_char,
                 StructuralSpan);
  // The view points into scratch, so it lasts only until scratch is changed or destroyed.
  return *scratch;
}

std::string CoerceToStructurallyValidWithFFFD(absl::string_view src) {
  std::string out;
  out.reserve(src.size() + 10);
  utf8_pieces::ForEach(
      src, [&out](absl::string_view piece) { AppendWithFFFD(piece, &out); });
  return out;
}

std::string* CoerceToStructurallyValidWithFFFD(std::string* str) {
  // Valid text stays where it is: no copy.
  if (StructuralSpanOf(*str) == str->size()) return str;
  *str = CoerceToStructurallyValidWithFFFD(absl::string_view(*str));
  return str;
}

int CoerceToInterchangeValid(const char* src, int src_bytes, char replace_char,
                             char* dst, int dst_bytes) {
  CHECK(src_bytes >= 0);
  CHECK(dst_bytes >= src_bytes);
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
  if (src != dst) memmove(dst, src, src_bytes);
  // A well-formed character outside the interchange set is also replaced byte by byte, since its
  // continuation bytes can't start a character: U+0085 (C2 85) becomes two replacements.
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
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
  std::string out(src);
  CoerceInPieces(out.data(), out.size(), 0, replace_char, InterchangeSpan);
  return out;
}

void CoerceToInterchangeValid(std::string* str, char replace_char) {
  if (str == nullptr || str->empty()) return;
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
  CoerceInPieces(str->data(), str->size(), 0, replace_char, InterchangeSpan);
}

int CompleteCharLength(const char* src, int n) {
  // Catches a negative n before the conversion to size_t would make it huge.
  if (n <= 0) return 0;
  return static_cast<int>(CompleteCharLength(absl::string_view(src, n)));
}

size_t CompleteCharLength(absl::string_view text) {
  const size_t n = text.size();
  if (n == 0) return 0;
  const char* s = text.data();
  if (static_cast<unsigned char>(s[n - 1]) < 0x80) return n;
  size_t i = n;
  while (i > 0 && IsTrailByte(s[i - 1])) --i;
  // With continuation bytes alone, no character starts in the text, so nothing of it is kept.
  if (i == 0) return 0;
  const size_t last = i - 1;
  const size_t end = last + LeadByteLength(s[last]);
  // In 61 E2 82, last is 1 and end is 4, past n = 3, so the cut falls before E2 and gives 1. In 61
  // E2 82 AC 80, end is 4 and the stray 80 is dropped.
  return end > n ? last : end;
}

}  // namespace UniLib

void UTF8TrimToChars(absl::string_view* str) {
  if (str->empty()) return;
  if (!UniLib::IsTrailByte(str->front()) &&
      static_cast<unsigned char>(str->back()) < 0x80) {
    return;
  }
  // The end is cut first, which bounds the search for the start. For 82 AC 61 62 E2 82, n is 4 and
  // start reaches 2, leaving "ab"; with continuation bytes alone n is 0 and the view becomes
  // empty.
  const size_t n = UniLib::CompleteCharLength(*str);
  size_t start = 0;
  while (start < n && UniLib::IsTrailByte((*str)[start])) ++start;
  *str = str->substr(start, n - start);
}
