/*
 * Converts ICU strings to and from UTF-8, UTF-32 and UnicodeText, and finds or replaces unpaired
 * surrogates. Where a conversion sizes its own buffer, it does so before writing, from a
 * worst-case or exact length. CoerceToStructurallyValid calls SpanStructurallyValid repeatedly to
 * hop from one bad unit to the next.
 */
#include "util/icu/unicode_string_conversions.h"

#include "absl/log/check.h"
#include "unicode/bytestream.h"
#include "unicode/ustring.h"
#include "unicode/utf16.h"

namespace i18n_utils {

icu::UnicodeString UnicodeStringFromUTF8(const char* text, int length) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text, length));
}

icu::UnicodeString UnicodeStringFromStringPiece(absl::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

icu::UnicodeString UnicodeStringFromUTF32(const std::u32string& text) {
  return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                       static_cast<int32_t>(text.size()));
}

icu::UnicodeString UnicodeStringFromUnicodeText(const UnicodeText& text) {
  icu::UnicodeString out;
  const int length = text.utf8_length();
  if (length == 0) return out;
  // Lenient conversion: never more UTF-16 units than UTF-8 bytes.
  UChar* buffer = out.getBuffer(length + 1);
  int32_t produced = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8Lenient(buffer, length + 1, &produced, text.utf8_data(), length,
                       &error);
  // Closes the getBuffer() call above, which must happen on failure too; the string is then empty.
  out.releaseBuffer(U_SUCCESS(error) ? produced : 0);
  return out;
}

std::string StringFromUnicodeString(const icu::UnicodeString& text) {
  std::string out;
  // A UTF-16 unit needs at most 3 UTF-8 bytes; a surrogate pair needs 4 for its two units.
  out.reserve(3 * static_cast<size_t>(text.length()));
  text.toUTF8String(out);
  return out;
}

std::u32string UTF32FromUnicodeString(const icu::UnicodeString& text) {
  // A surrogate pair counts as one code point, so the size is exact.
  std::u32string out(static_cast<size_t>(text.countChar32()), U'\0');
  if (out.empty()) return out;
  UErrorCode error = U_ZERO_ERROR;
  text.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), error);
  return out;
}

UnicodeText UnicodeTextFromUnicodeString(const icu::UnicodeString& text) {
  UnicodeText out;
  const int capacity = 3 * text.length();
  if (capacity == 0) return out;
  char* buffer = new char[capacity];
  icu::CheckedArrayByteSink sink(buffer, capacity);
  text.toUTF8(sink);
  // Hands the buffer over to out, so it is not deleted here.
  out.TakeOwnershipOfUTF8(buffer, sink.NumberOfBytesWritten(), capacity);
  return out;
}

int SpanStructurallyValid(const icu::UnicodeString& text, int start) {
  const int length = text.length();
  if (start >= length) return start;
  for (int i = start; i < length; ++i) {
    const UChar unit = text.charAt(i);
    // A pair's trail is skipped together with its lead, so one met here stands alone.
    if (U16_IS_TRAIL(unit)) return i;
    if (!U16_IS_LEAD(unit)) continue;
    if (i + 1 < length && U16_IS_TRAIL(text.charAt(i + 1))) {
      ++i;  // a pair
      continue;
    }
    return i;
  }
  return length;
}

bool IsStructurallyValid(const icu::UnicodeString& text) {
  return SpanStructurallyValid(text) == text.length();
}

void CoerceToStructurallyValid(icu::UnicodeString* text, int replace_char) {
  // One non-surrogate unit replaces one unit, so the length stays the same and no new pair can
  // form.
  CHECK(U_IS_BMP(replace_char) && !U_IS_SURROGATE(replace_char))
      << "replace_char must be a non-surrogate BMP code point";
  int position = SpanStructurallyValid(*text, 0);
  while (position < text->length()) {
    text->setCharAt(position, static_cast<UChar>(replace_char));
    // For units D800 0041 DC00, positions 0 and 2 are replaced; the next call starts at 3, the
    // length, and gets 3 back, which ends the loop.
    position = SpanStructurallyValid(*text, position + 1);
  }
}

}  // namespace i18n_utils
