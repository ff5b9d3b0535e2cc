// Backslash protection of chosen bytes (escape, unescape, and search for an
// unescaped byte), decoding of C escape sequences into bytes and UTF-8, and
// unpadded Base64.
//
//   std::string out;
//   TOLVAx_strings::BackslashEscape("a,b", ',', &out);            // "a\,b"
//   TOLVAx_strings::UnescapeCEscapeString("\\x41\\u00e9");         // "A\xc3\xa9"
#ifndef TOLVA_STRINGS_ENCODING_BACKSLASH_ESCAPING_H_
#define TOLVA_STRINGS_ENCODING_BACKSLASH_ESCAPING_H_

#include <cstddef>
#include <string>

#include "absl/strings/charset.h"
#include "absl/strings/string_view.h"

namespace TOLVAx_strings {

// Appends `src` to `dest` with a backslash before every protected byte.
// Other bytes, backslashes included, are copied unchanged, so the escaping
// can be undone only when the backslash itself is protected.
void BackslashEscape(absl::string_view src, char c, std::string* dest);
void BackslashEscape(absl::string_view src, const absl::CharSet& to_escape, std::string* dest);

// Appends `src` to `dest` with every backslash-and-protected-byte pair
// replaced by the byte. Any other backslash is copied and the byte after it
// examined afresh.
void BackslashUnescape(absl::string_view src, char c, std::string* dest);
void BackslashUnescape(absl::string_view src, const absl::CharSet& to_unescape,
                       std::string* dest);

// Position of the first target byte that is not escaped by a backslash, or
// npos. When the backslash is itself a target, a backslash that escapes
// neither a backslash nor a target byte is reported.
size_t BackslashUnescapedFind(absl::string_view src, char c);
size_t BackslashUnescapedFind(absl::string_view src, const absl::CharSet& targets);

// Decodes the C escape sequences of the NUL-terminated `source` into `dest`
// (which may be `source` itself) and NUL-terminates it; returns the number
// of bytes written. Octal, \x, \u and \U escapes are accepted (\u and \U are
// written as UTF-8). A malformed escape is logged as an error and dropped;
// decoding goes on, except after a backslash that ends the text.
int UnescapeCEscapeSequences(const char* source, char* dest);

// The same for a string (decoding stops at a NUL byte); `dest` holds exactly
// the decoded bytes, and must not be null.
int UnescapeCEscapeString(const std::string& src, std::string* dest);
std::string UnescapeCEscapeString(const std::string& src);

// `*dest` becomes the standard Base64 encoding (RFC 4648) of `src` without
// "=" padding.
void LegacyBase64EscapeWithoutPadding(absl::string_view src, std::string* dest);

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_ENCODING_BACKSLASH_ESCAPING_H_
