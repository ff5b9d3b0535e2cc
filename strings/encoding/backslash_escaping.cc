/*
 * Adds and removes backslash protection, searches protected text, and decodes C escapes. The
 * single-byte overloads wrap their byte in a CharSet and forward to the set versions, which scan
 * from left to right. The C decoders share DecodeCEscapes, which fills a separate string that is
 * then copied or swapped into the destination. Malformed escapes are reported through the log, and
 * the returned length does not reveal them.
 */
#include "strings/encoding/backslash_escaping.h"

#include <cstring>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "strings/encoding/log_excerpt.h"
#include "strings/encoding/utf8_char.h"

namespace TOLVAx_strings {

void BackslashEscape(absl::string_view src, const absl::CharSet& to_escape, std::string* dest) {
  // Covers the case without escapes; added backslashes can still make the string grow.
  dest->reserve(dest->size() + src.size());
  for (char c : src) {
    if (to_escape.contains(c)) dest->push_back('\\');
    dest->push_back(c);
  }
}

void BackslashEscape(absl::string_view src, char c, std::string* dest) {
  BackslashEscape(src, absl::CharSet::Char(c), dest);
}

void BackslashUnescape(absl::string_view src, const absl::CharSet& to_unescape,
                       std::string* dest) {
  dest->reserve(dest->size() + src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    // The size test precedes the read of src[i + 1], so a final backslash is copied as it stands.
    // With a comma protected, two backslashes and a comma become one backslash and a comma: the
    // first backslash has no protected partner, the second does.
    if (src[i] == '\\' && i + 1 < src.size() && to_unescape.contains(src[i + 1])) {
      dest->push_back(src[++i]);
      continue;
    }
    dest->push_back(src[i]);
  }
}

void BackslashUnescape(absl::string_view src, char c, std::string* dest) {
  BackslashUnescape(src, absl::CharSet::Char(c), dest);
}

size_t BackslashUnescapedFind(absl::string_view src, const absl::CharSet& targets) {
  // Selects how a backslash is read below: as a plain escape mark that hides whatever follows, or
  // as a possible match in its own right.
  const bool backslash_is_target = targets.contains('\\');
  size_t i = 0;
  while (i < src.size()) {
    if (src[i] != '\\') {
      if (targets.contains(src[i])) return i;
      ++i;
      continue;
    }
    if (!backslash_is_target) {
      i += 2;  // skips the escaped byte, and a final lone backslash
      continue;
    }
    // A valid pair is skipped whole, so its second byte cannot start another pair or match as a
    // target. With comma and backslash as targets, a backslash before "x" fails this test and is
    // itself the match.
    if (i + 1 < src.size() && (src[i + 1] == '\\' || targets.contains(src[i + 1]))) {
      i += 2;
      continue;
    }
    return i;
  }
  return absl::string_view::npos;
}

size_t BackslashUnescapedFind(absl::string_view src, char c) {
  return BackslashUnescapedFind(src, absl::CharSet::Char(c));
}

namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// Needs a hex digit, which callers check first; "F" and "f" both give 15, and other bytes would
// give meaningless values.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return absl::ascii_tolower(c) - 'a' + 10;
}

// Decodes into `out`; every escape is read before anything is written, and
// the source is never written, so error messages can quote it.
void DecodeCEscapes(const char* source, std::string* out) {
  const char* p = source;
  // The terminating NUL is the sole end mark, so the cases below must not step past it.
  while (*p != '\0') {
    if (*p != '\\') {
      out->push_back(*p++);
      continue;
    }
    // Kept so that an error message can quote the escape from its backslash to wherever reading
    // stopped.
    const char* const start = p;  // the backslash
    ++p;
    const char kind = *p;
    switch (kind) {
      case '"':
      case '\'':
      case '?':
      case '\\':
        out->push_back(kind);
        ++p;
        break;
      case 'a':
        out->push_back('\a');
        ++p;
        break;
      case 'b':
        out->push_back('\b');
        ++p;
        break;
      case 'f':
        out->push_back('\f');
        ++p;
        break;
      case 'n':
        out->push_back('\n');
        ++p;
        break;
      case 'r':
        out->push_back('\r');
        ++p;
        break;
      case 't':
        out->push_back('\t');
        ++p;
        break;
      case 'v':
        out->push_back('\v');
        ++p;
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        unsigned value = 0;
        // Here p is still on the first digit. At most three digits are taken, so "\1234" yields
        // octal 123, "S", and then a plain "4".
        for (int i = 0; i < 3 && IsOctalDigit(*p); ++i) value = value * 8 + (*p++ - '0');
        // Three digits reach octal 777, which is 511. The digits are already consumed, so a
        // rejected escape leaves nothing behind in the output.
        if (value > 0xFF) {
          LOG(ERROR) << "Value of " << absl::string_view(start, p - start)
                     << " exceeds 8 bits";
          break;
        }
        out->push_back(static_cast<char>(value));
        break;
      }
      case 'x':
      case 'X': {
        ++p;
        // The offending byte is not consumed: after the error in "\xg" the "g" is decoded as
        // ordinary text, and a NUL ends the loop.
        if (!absl::ascii_isxdigit(*p)) {
          if (*p == '\0') {
            LOG(ERROR) << "String cannot end with \\x";
          } else {
            LOG(ERROR) << "\\x cannot be followed by a non-hex digit: \\"
                       << kind << absl::CHexEscape(absl::string_view(p, 1));
          }
          break;
        }
        unsigned value = 0;
        bool too_large = false;
        // Unlike octal, there is no digit limit: "\x0041" is the single byte 0x41.
        while (absl::ascii_isxdigit(*p)) {
          value = value * 16 + HexValue(*p++);
          if (value > 0xFF) {
            too_large = true;
            // The next digit gives at least 0x1000, which is capped again, so the loop can swallow
            // the remaining digits however many there are.
            value = 0x100;  // stays above the limit without overflowing
          }
        }
        if (too_large) {
          // Any number of hex digits may follow.
          LOG(ERROR) << "Value of "
                     << TOLVAx_strings::LogExcerpt(
                            absl::string_view(start, p - start))
                     << " exceeds 8 bits";
          break;
        }
        out->push_back(static_cast<char>(value));
        break;
      }
      case 'u':
      case 'U': {
        ++p;
        const int digits = kind == 'u' ? 4 : 8;
        char32_t value = 0;
        int read = 0;
        bool too_large = false;
        while (read < digits && absl::ascii_isxdigit(*p)) {
          value = value * 16 + HexValue(*p++);
          ++read;
          if (value > 0x10FFFF) {
            too_large = true;
            break;
          }
        }
        const absl::string_view sequence(start, p - start);
        if (too_large) {
          LOG(ERROR) << "Value of " << sequence << " exceeds Unicode limit (0x10FFFF)";
          break;
        }
        if (read < digits) {
          LOG(ERROR) << "\\" << kind << " must be followed by " << digits
                     << " hex digits: " << sequence;
          break;
        }
        if (value >= 0xD800 && value <= 0xDFFF) {
          LOG(ERROR) << "surrogate character (0xD800-DFFF): " << sequence;
          break;
        }
        char utf8[4];
        // Arguments are evaluated before the call, so the buffer is filled by the time append
        // reads it. Four bytes suffice up to 0x10FFFF.
        out->append(utf8, EncodeUTF8Char(utf8, value));
        break;
      }
      case '\0':
        LOG(ERROR) << "String cannot end with \\: "
                   << TOLVAx_strings::LogExcerpt(source);
        return;
      default:
        LOG(ERROR) << "Unknown escape sequence: \\"
                   << absl::CHexEscape(absl::string_view(&kind, 1));
        // Drops the unknown letter together with its backslash.
        ++p;
        break;
    }
  }
}

}  // namespace

int UnescapeCEscapeSequences(const char* source, char* dest) {
  std::string decoded;
  // Decoding finishes before dest is written, which is what allows dest to be source.
  DecodeCEscapes(source, &decoded);
  // The decoded text is never longer than the source, so it fits in place.
  std::memmove(dest, decoded.data(), decoded.size());
  dest[decoded.size()] = '\0';
  return decoded.size();
}

int UnescapeCEscapeString(const std::string& src, std::string* dest) {
  CHECK(dest);
  std::string decoded;
  DecodeCEscapes(src.c_str(), &decoded);
  // Replaces the old contents after src has been read, so src and *dest may be the same string.
  dest->swap(decoded);
  return dest->size();
}

std::string UnescapeCEscapeString(const std::string& src) {
  std::string dest;
  UnescapeCEscapeString(src, &dest);
  return dest;
}

void LegacyBase64EscapeWithoutPadding(absl::string_view src, std::string* dest) {
  // Overwrites *dest rather than appending; the padding is then stripped from the end, so "fo"
  // goes from "Zm8=" to "Zm8".
  absl::Base64Escape(src, dest);
  while (!dest->empty() && dest->back() == '=') dest->pop_back();
}

}  // namespace TOLVAx_strings
