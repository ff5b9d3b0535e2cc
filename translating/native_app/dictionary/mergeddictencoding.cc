/*
 * Converts text character by character between UTF-8 and the codes of one encoding segment, and
 * resolves word numbers to the bytes stored in word segments. The text conversions step through
 * their input with NextUTF8Char, map each code point with ToInternal, and write UTF-8 back through
 * AppendUTF8Char. Word lookups first pick the segment whose number range holds the word, then
 * leave the position of its bytes to WordSegmentWord. Nothing is cached, and a returned pointer
 * refers to segment memory, so it is good for as long as that memory stays loaded.
 */
#include "translating/native_app/dictionary/mergeddictencoding.h"

#include <algorithm>

#include "util/utf8/unicode/rune.h"

namespace translating::native_app::mergeddict {
namespace {

inline bool ByteCode(int code) { return code >= 0 && code <= 255; }

// Caps the stored count at 256, so a search over the key table stays bounded even for an encoding
// that did not go through ValidateSegment.
int FromUniCount(const EncodingSegment& encoding) {
  return static_cast<int>(std::min<uint32_t>(encoding.fromunicount, 256));
}

}  // namespace

// Searches the half-open range [low, high), so a count of 0 skips the loop and gives −1. The keys
// must ascend without gaps in their order, otherwise a key that is present can be missed.
int BinarySearchFromUni(const uint16_t* keys, int count, int key) {
  int low = 0;
  int high = count;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (keys[middle] == key) return middle;
    if (keys[middle] < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return -1;
}

int ToInternal(const EncodingSegment& encoding, int code_point) {
  // Two-byte codes are built per page: the high byte of the code point is the search key, the page
  // number found replaces it, and the low byte is kept. If page 0x4E has number 1, 0x4E2D becomes
  // 0x012D.
  if (encoding.charactersize == 2) {
    const int i = BinarySearchFromUni(encoding.fromuni, FromUniCount(encoding), code_point >> 8);
    if (i < 0) return -1;
    return encoding.cp[i] << 8 | (code_point & 0xFF);
  }
  // Codes 32 to 127 map to themselves before the table is consulted, so a table entry for one of
  // them would have no effect.
  if (code_point >= 32 && code_point <= 127) return code_point;
  const int i = BinarySearchFromUni(encoding.fromuni, FromUniCount(encoding), code_point);
  return i < 0 ? -1 : encoding.cp[i];
}

int ToInternal(const EncodingSegment& encoding, absl::string_view utf8) {
  if (utf8.empty()) return -1;
  return ToInternal(encoding, GetUTF8Char(utf8.data(), utf8.data() + utf8.size()));
}

int ToUpper(const EncodingSegment& encoding, int code) {
  return ByteCode(code) ? encoding.up[code] : code;
}

int ToLower(const EncodingSegment& encoding, int code) {
  return ByteCode(code) ? encoding.lo[code] : code;
}

int ToUnaccented(const EncodingSegment& encoding, int code) {
  return ByteCode(code) ? encoding.un[code] : -1;
}

int ToHash(const EncodingSegment& encoding, int code) {
  return ByteCode(code) ? encoding.ha[code] : -1;
}

int ToHashClamp(const EncodingSegment& encoding, int code) {
  return std::max(ToHash(encoding, code), 0);
}

int FromHash(const EncodingSegment& encoding, int hash_class) {
  return hash_class >= 0 && hash_class < 32 ? encoding.fromhash[hash_class] : '?';
}

int ToUnicode(const EncodingSegment& encoding, int code) {
  if (encoding.charactersize == 2) {
    if (code < 0 || code > 0xFFFF) return code;
    // Inverse of the page mapping: touni gives the high byte of the code point for a page number,
    // so with touni[1] = 0x4E the code 0x012D gives 0x4E * 256 + 0x2D = 0x4E2D.
    return encoding.touni[code >> 8] * 256 + (code & 0xFF);
  }
  return ByteCode(code) ? encoding.touni[code] : code;
}

std::string UTF8ToInternal(const EncodingSegment& encoding, absl::string_view utf8) {
  const uint32_t size = encoding.charactersize;
  if (size != 1 && size != 2) return kBogusCharacterSize;
  std::string out;
  out.reserve(utf8.size() * size);
  bool bogus = false;
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    const int code = ToInternal(encoding, NextUTF8Char(&p, end));
    if (code < 0) {
      // One character without a code spoils the whole result: the text gathered so far is dropped
      // at the end and the marker word returned in its place.
      bogus = true;
      continue;
    }
    // The high byte goes first, the order in which InternalToUTF8 reads the pair back.
    if (size == 2) out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
  }
  return bogus ? std::string(kBogusWord) : out;
}

std::string InternalToUTF8(const EncodingSegment& encoding, absl::string_view internal) {
  std::string out;
  out.reserve(internal.size() * 2);
  const auto* b = reinterpret_cast<const uint8_t*>(internal.data());
  if (encoding.charactersize == 1) {
    for (size_t i = 0; i < internal.size(); ++i) AppendUTF8Char(encoding.touni[b[i]], &out);
    return out;
  }
  if (encoding.charactersize == 2) {
    // Testing i + 1 instead of i keeps the second byte of the pair inside the text when the length
    // is odd.
    for (size_t i = 0; i + 1 < internal.size(); i += 2) {
      AppendUTF8Char(encoding.touni[b[i]] * 256 + b[i + 1], &out);
    }
    return out;
  }
  return kBogusCharacterSize;
}

std::string UTF8ToCapsUTF8(const EncodingSegment& encoding, const std::string& utf8) {
  if (encoding.charactersize != 1) return utf8;
  std::string out;
  out.reserve(utf8.size());
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    const int cp = NextUTF8Char(&p, end);
    const int code = ToInternal(encoding, cp);
    // The way back goes through touni because up[] yields an internal code, not a code point. A
    // character without a code is written from cp itself.
    AppendUTF8Char(code >= 0 ? encoding.touni[encoding.up[code]] : cp, &out);
  }
  return out;
}

int GetUTF8Char(const char* p, const char* end) { return NextUTF8Char(&p, end); }

// At the end of the input the result is 0 and *p stays put, which looks the same as a decoded NUL
// character; callers therefore loop on p < end and not on the value.
int NextUTF8Char(const char** p, const char* end) {
  if (*p >= end) return 0;
  const auto* s = reinterpret_cast<const uint8_t*>(*p);
  const uint8_t lead = s[0];
  int length;
  int value;
  // The lead byte alone decides the length. Whatever matches none of the first three patterns, a
  // stray continuation byte included, is taken as the start of a four-byte sequence.
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else {
    length = 4;
    value = lead & 0x07;
  }
  // Bytes missing at the end of the input count as empty continuations.
  const int available = static_cast<int>(std::min<ptrdiff_t>(length, end - *p));
  // Each further byte adds six bits. For E2 82 AC the value goes from 2 to 2 * 64 + 2 = 130, then
  // to 130 * 64 + 44 = 8364, which is 0x20AC.
  for (int i = 1; i < length; ++i) value = value << 6 | (i < available ? s[i] & 0x3F : 0);
  *p += available;
  return value;
}

void AppendUTF8Char(int code_point, std::string* out) {
  // Upper-casing can produce the capital sharp s, and here it becomes two letters, so the output
  // may hold more characters than the input. ToUTF8 handles the same value itself before calling
  // this function, to keep the single character.
  if (code_point == 0x1E9E) {
    out->append("SS");
    return;
  }
  char buf[UTFmax];
  const Rune rune = code_point;
  out->append(buf, runetochar(buf, &rune));
}

std::string ToUTF8(int code_point) {
  if (code_point == 0x1E9E) return "\xE1\xBA\x9E";
  std::string out;
  AppendUTF8Char(code_point, &out);
  return out;
}

int UTF8CharCount(absl::string_view utf8) {
  int count = 0;
  // The comparison adds 1 for each byte that starts a character, so a sequence that is cut short
  // still counts as one.
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

bool IsUnsegmentedLanguageChar(int code_point) {
  return (code_point >= 0x0E00 && code_point <= 0x0EFF) ||
         (code_point >= 0x3000 && code_point <= 0xFFFF);
}

std::string MakePhraseCharPerWord(absl::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    const char* start = p;
    const int cp = NextUTF8Char(&p, end);
    out.append(start, p - start);
    // Testing p < end first keeps *p inside the text and avoids a trailing space. Nothing is
    // inserted before such a character, so "ab" directly in front of one stays attached to it.
    if (IsUnsegmentedLanguageChar(cp) && p < end && *p != ' ') out.push_back(' ');
  }
  return out;
}

const GenericSegment* FindContainingSegment(const std::vector<const GenericSegment*>& segments,
                                            uint32_t n) {
  // A linear scan in list order: if two ranges overlap, the earlier segment wins.
  for (const GenericSegment* s : segments) {
    if (s->header.firstnum <= n && n < s->header.nextnum) return s;
  }
  return nullptr;
}

const uint8_t* WordNumToPointer(const std::vector<const GenericSegment*>& segments, uint32_t n,
                                uint32_t* size) {
  // Numbers up to kIdentityWordNum have no stored bytes, so they are turned away before the
  // segments are searched.
  if (n <= kIdentityWordNum) return nullptr;
  const GenericSegment* segment = FindContainingSegment(segments, n);
  if (segment == nullptr) return nullptr;
  const uint8_t* word;
  uint32_t bytes;
  if (!WordSegmentWord(segment, n, &word, &bytes)) return nullptr;
  if (size != nullptr) *size = bytes;
  return word;
}

std::string WordNumToInternal(const std::vector<const GenericSegment*>& segments, uint32_t n) {
  if (n == kEmptyWordNum) return "";
  if (n == kIdentityWordNum) return kIdentityWord;
  const GenericSegment* segment = FindContainingSegment(segments, n);
  if (segment == nullptr) return kBogusNumber;
  const uint8_t* word;
  uint32_t size;
  // The number lies in the segment's range but has no usable entry, which gives an empty string
  // and not the marker for an unknown number.
  if (!WordSegmentWord(segment, n, &word, &size)) return "";
  return std::string(reinterpret_cast<const char*>(word), size);
}

}  // namespace translating::native_app::mergeddict
