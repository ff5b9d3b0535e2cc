// HTML-safe text and back: escaping in three styles, a compact decoder of
// character references over a fixed table of 347 names, and a decoder that
// follows the HTML standard's named-reference rules over all 2,231 names.
//
//   webutil::html::EscapeString("a<b")            // "a&lt;b"
//   webutil::html::UnescapeData("&notit;")        // "\xc2\xacit;"
#ifndef TOLVA_WEBUTIL_HTML_HTML_H_
#define TOLVA_WEBUTIL_HTML_HTML_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace webutil::html {

// Escaping. The buffer forms write at most out_size bytes, NUL-terminated,
// processing a byte only while more than 6 (JavaScript: 7) bytes are free,
// so an escape is never cut; they return the written length.
// EscapeString turns ASCII white space into spaces; EscapeStringForPRE keeps
// it; EscapeStringForJavaScript keeps it and backslash-escapes quotes.
int EscapeString(const char* in, int n, char* out, int out_size);
int EscapeStringForPRE(const char* in, int n, char* out, int out_size);
int EscapeStringForJavaScript(const char* in, int n, char* out, int out_size);
void EscapeString(const char* in, int n, std::string* out);
void EscapeStringForPRE(const char* in, int n, std::string* out);
void EscapeStringForJavaScript(const char* in, int n, std::string* out);
void EscapeString(std::string_view in, std::string* out);
void EscapeStringForPRE(std::string_view in, std::string* out);
void EscapeStringForJavaScript(std::string_view in, std::string* out);
std::string EscapeString(std::string_view in);
std::string EscapeStringForPRE(std::string_view in);
std::string EscapeStringForJavaScript(std::string_view in);
void EscapeStringAndAppend(std::string_view in, std::string* out);
void EscapeStringForPREAndAppend(std::string_view in, std::string* out);

// The buffer size that always suffices for EscapeString of n bytes:
// 6 * n + 1, or the largest int when that overflows.
int EscapeStringAllocSize(int n);
// A new NUL-terminated array of 6 * strlen(in) + 1 bytes; the caller
// frees it with delete[].
char* EscapeStringAlloc(const char* in);
char* EscapeStringAllocForPRE(const char* in);

// True when the text holds <, >, &, " or '.
bool ShouldEscapeString(std::string_view text);

// Numeric references: 0-255 through the Windows-1252 table (control
// characters and undefined bytes become a space), surrogates, non-characters
// and values above U+10FFFF become U+FFFD.
char32_t FixUnicodeValue(char32_t value);

// Compact decoder. LookupEntity gives the code point of a table name or -1.
int LookupEntity(const char* name, int length);
// The reference at the front of the text (which starts with "&"): its code
// point, or -1; *consumed covers "&", the name or number and one ";".
int ReadEntity(const char* text, int length, int* consumed);
// Writes the UTF-8 of the reference at the front of the text when it fits
// (else nothing, consumed and written 0); an unrecognised "&" is copied
// (1 consumed, 1 written). Returns true when a reference was decoded.
bool UnescapeChar(const char* text, int length, int* consumed, char* out, int out_size,
                  int* written);
void UnescapeString(const char* text, int length, std::string* out);
void UnescapeString(std::string_view text, std::string* out);
std::string UnescapeString(std::string_view text);

namespace internal {
int LookupEntity(const char* name, int length);
}  // namespace internal

// The table of the compact decoder.
class EntityMapper {
 public:
  static int Lookup(const char* name, int length);
};

// One walk through the trie of the standard's character names, a byte at a
// time.
class CharNameTrie {
 public:
  enum State { kReject, kPartialMatch, kAccept };

  CharNameTrie() = default;

  State Advance(char c);
  State state() const { return state_; }
  // The replacement text of the last kAccept.
  std::string_view GetText() const;

  // The trie's units and the texts, found in the embedded table once.
  static std::pair<std::string_view, std::string_view> GetData();
  static std::pair<std::string_view, std::string_view> InitData();

 private:
  size_t node_ = 0;
  State state_ = kPartialMatch;
  int value_ = -1;
};

// Standard decoder: text content and attribute values (where a name
// without ";" followed by "=" or a letter or digit stays as it is).
std::string UnescapeData(std::string_view text);
std::string UnescapeAttribute(std::string_view text);
// One step of UnescapeData at the front of *text; true when a reference was
// decoded.
bool UnescapeDataChar(std::string_view* text, std::string* out);
// The text of a standard name given without its ";".
bool LookupCharName(std::string_view name, std::string_view* text);

// True when one of the comma-separated pieces of the value, stripped of
// ASCII white space, equals the keyword ignoring ASCII case.
bool AttrIncludesKeyword(std::string_view value, std::string_view keyword);

}  // namespace webutil::html

#endif  // TOLVA_WEBUTIL_HTML_HTML_H_
