/*
 * Wraps ICU's UTF-8 case mapping so that callers pass string views and get a new std::string back.
 * Each mapping points a byte sink at an empty string and lets ICU append the result there. Fold
 * takes no locale, so its result does not vary with the language.
 */
#include "nlp/postproc/legacy/vskicu.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

namespace vskicu {
namespace {

// ICU lengths are 32-bit, so the text must not exceed INT32_MAX bytes.
icu::StringPiece IcuPiece(absl::string_view s) {
  return icu::StringPiece(s.data(), static_cast<int32_t>(s.size()));
}

}  // namespace

std::string ToLower(absl::string_view locale, absl::string_view text) {
  // ICU needs a zero-terminated locale name, which a string_view does not promise.
  const std::string loc(locale);
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower(loc.c_str(), 0, IcuPiece(text), sink, nullptr, status);
  return out;
}

std::string ToUpper(absl::string_view locale, absl::string_view text) {
  const std::string loc(locale);
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToUpper(loc.c_str(), 0, IcuPiece(text), sink, nullptr, status);
  return out;
}

std::string ToTitleFirst(absl::string_view locale, absl::string_view text) {
  const std::string loc(locale);
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // Whole-string mode treats the text as one title-casing unit, and the second flag leaves the
  // remaining letters as they are.
  icu::CaseMap::utf8ToTitle(loc.c_str(), U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_LOWERCASE,
                            nullptr, IcuPiece(text), sink, nullptr, status);
  return out;
}

// The new string is complete before it is assigned, so the view of the old text stays valid while
// ICU reads it.
void ToTitleFirst(absl::string_view locale, std::string* text) {
  *text = ToTitleFirst(locale, absl::string_view(*text));
}

std::string Fold(absl::string_view text) {
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8Fold(0, IcuPiece(text), sink, nullptr, status);
  return out;
}

}  // namespace vskicu
