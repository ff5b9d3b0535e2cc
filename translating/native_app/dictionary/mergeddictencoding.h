// Character codes of a merged dictionary: text between UTF-8 and a
// language's internal code (one or two bytes per character, as its
// Encoding segment defines), the case, accent and hash-class tables, word
// numbers to stored bytes and text, and a few UTF-8 helpers.
//
//   std::string internal = UTF8ToInternal(*state.src_encoding, "Haus");
//   std::string word = WordNumToInternal(state.src_word_segments, number);
//
// The conversions through a dictionary state are in mergeddictlookup.h.
// Everything reads the loaded file bytes in place and keeps no state. The
// UTF-8 decoders take the end of their input and never read past it.
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTENCODING_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTENCODING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "translating/native_app/dictionary/mergeddictformat.h"

namespace translating::native_app::mergeddict {

inline constexpr char kBogusWord[] = "-BOGUS-";
inline constexpr char kBogusCharacterSize[] = "-BOGUS_charactersize-";
inline constexpr char kBogusNumber[] = "-bogus-";
inline constexpr char kIdentityWord[] = "-IDENTITY-";
inline constexpr char kDefaultNmtDictTimestamp[] = "20171219-0730";

// ---- Character mappings ----

// The internal code of a code point, or −1 when the encoding cannot
// represent it.
int ToInternal(const EncodingSegment& encoding, int code_point);
// The same for the first character of `utf8` (−1 for an empty text).
int ToInternal(const EncodingSegment& encoding, absl::string_view utf8);
// up[code] / lo[code] for a code of 0 to 255; other codes unchanged.
int ToUpper(const EncodingSegment& encoding, int code);
int ToLower(const EncodingSegment& encoding, int code);
// un[code] for 0 to 255; −1 otherwise.
int ToUnaccented(const EncodingSegment& encoding, int code);
// ha[code] (signed) for 0 to 255, −1 otherwise; the clamped form reads a
// negative class, or a code outside 0 to 255, as 0.
int ToHash(const EncodingSegment& encoding, int code);
int ToHashClamp(const EncodingSegment& encoding, int code);
// from-hash[class] for 0 to 31; '?' otherwise.
int FromHash(const EncodingSegment& encoding, int hash_class);
// The Unicode value of an internal code.
int ToUnicode(const EncodingSegment& encoding, int code);
// The index of key among count ascending keys, or −1.
int BinarySearchFromUni(const uint16_t* keys, int count, int key);

// ---- Text ----

// "-BOGUS-" when any character has no internal code; "-BOGUS_charactersize-"
// for a charactersize other than 1 or 2.
std::string UTF8ToInternal(const EncodingSegment& encoding, absl::string_view utf8);
// With charactersize 2 an odd last byte is ignored.
std::string InternalToUTF8(const EncodingSegment& encoding, absl::string_view internal);
// Charactersize 1: each representable character in its upper-case form;
// characters the encoding cannot represent pass unchanged. Otherwise the
// text unchanged.
std::string UTF8ToCapsUTF8(const EncodingSegment& encoding, const std::string& utf8);

// The code point starting at p (p < end). A sequence cut short by `end`
// takes only the bytes before it; continuation bytes are not checked.
int GetUTF8Char(const char* p, const char* end);
// The same, advancing *p past the character (never past `end`).
int NextUTF8Char(const char** p, const char* end);
// Appends the UTF-8 form (U+FFFD for a value outside the code points);
// U+1E9E (capital sharp s) appends "SS".
void AppendUTF8Char(int code_point, std::string* out);
// The UTF-8 form, U+1E9E included.
std::string ToUTF8(int code_point);
// Bytes that are not continuation bytes (0x80 to 0xBF).
int UTF8CharCount(absl::string_view utf8);

// U+0E00 to U+0EFF and U+3000 to U+FFFF.
bool IsUnsegmentedLanguageChar(int code_point);
// One space after each such character that more text follows, unless that
// text starts with a space.
std::string MakePhraseCharPerWord(absl::string_view utf8);

// ---- Word numbers ----

// The first segment with firstnum ≤ n < nextnum, or null.
const GenericSegment* FindContainingSegment(const std::vector<const GenericSegment*>& segments,
                                            uint32_t n);
// The stored bytes of word n: "" for 0, "-IDENTITY-" for 1, "-bogus-" when
// no segment contains n, "" when its side table has no entry for n (or the
// entry's bytes would leave the segment).
std::string WordNumToInternal(const std::vector<const GenericSegment*>& segments, uint32_t n);
// A pointer to those bytes (and their count), null for 0, 1, a number no
// segment contains or a missing entry.
const uint8_t* WordNumToPointer(const std::vector<const GenericSegment*>& segments, uint32_t n,
                                uint32_t* size = nullptr);

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTENCODING_H_
