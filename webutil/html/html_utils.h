// HtmlUtils: stateless helpers for text taken from web pages: removing tags,
// cleaning text, skipping script and style content, judging page titles,
// validating URLs, host names and top-level domains, finding URL-like
// strings in script text, reading font sizes and writing numbers with unit
// prefixes.
//
//   HtmlUtils::ApproximateRemoveHtmlTags("a<b>c</b>d");   // "acd"
//   HtmlUtils::IsMeaningfulTitle("page 12", 7);            // false
//   std::string s;
//   HtmlUtils::HumanizeUint64(1536, 1024, "B", &s);        // "1.5 KiB"
#ifndef TOLVA_WEBUTIL_HTML_HTML_UTILS_H_
#define TOLVA_WEBUTIL_HTML_HTML_UTILS_H_

#include <cstdint>
#include <string>
#include "absl/strings/string_view.h"

#include "base/flags/commandlineflags.h"

// Host names must end in a known top-level domain.
DECLARE_V1_bool(validate_tld);
// A URL host may also be a WINS name.
DECLARE_V1_bool(allow_wins_names_in_url);

class HtmlUtils {
 public:
  // Drops everything from each "<" to the next ">"; an unclosed "<" stops
  // the removal. Writes at most out_size - 1 bytes and a NUL; returns the
  // written length.
  static int ApproximateRemoveHtmlTags(const char* src, int src_length, char* out, int out_size);
  static std::string ApproximateRemoveHtmlTags(absl::string_view text);
  // Tags removed approximately, references decoded, white space collapsed.
  static void ApproximateCleanText(const char* text, int length, std::string* out);
  static std::string ApproximateCleanText(absl::string_view text);
  // Drops only complete tags and comments, as the tag reader sees them.
  static std::string RemoveHtmlTags(absl::string_view text);

  static const char* SkipPastTag(const char* at, const char* end);
  static const char* SkipToScriptEndTag(const char* at, const char* end, bool case_sensitive);
  static const char* SkipToStyleEndTag(const char* at, const char* end, bool case_sensitive);

  static bool IsMeaningfulTitle(const char* title, int length);

  static bool IsValidUrl(const char* begin, const char* end, bool strict_single_part);
  static bool IsValid8BitUrl(const char* begin, const char* end, bool strict_single_part);
  static bool IsValidAbsoluteUrl(const char* begin, const char* end, bool strict_single_part);
  static bool IsValid8BitAbsoluteUrl(const char* begin, const char* end,
                                     bool strict_single_part);
  static bool IsValidUrlImpl(const char* begin, const char* end, bool strict_single_part,
                             bool allow_8bit, bool absolute_only);
  static bool IsValidDNSName(const char* name, int length, bool strict_single_part,
                             bool allow_8bit);
  static bool IsValidWINSName(const char* name, int length);
  static bool IsLegalHostname(const char* name, int length, bool allow_8bit);
  static bool IsValidTLD(absl::string_view tld, bool allow_8bit);
  static bool IsValidCCTLD(absl::string_view code);
  static bool IsPopularSinglePartCCTLD(absl::string_view code);
  // The table entry of the first two letters: ' ' unknown, lower case
  // valid, upper case popular single-part; 0 for a text without two letters.
  static char LookupCCTLD(absl::string_view code);
  static bool IsValidInternationalizedCCTLD(const char* dot, const char* end);

  // The first quoted string of script-like text that looks like a URL.
  static bool ParseLinkFromText(const char* text, const char* end, const char** link,
                                int* link_length, const char** next);
  static bool IsGoodUrl(const char* begin, const char* end, bool strict_single_part);

  // 1 to 7 (3 by default); "+n" and "-n" are relative to 3.
  static int ParseHtmlFontSize(const char* text);

  static void HumanizeUint64(uint64_t value, int base, const char* suffix, std::string* out);
  static void HumanizeDouble(double value, int base, const char* suffix, std::string* out);

  // 26 rows (first letter) of 26 entries (second letter).
  static const char valid_cctlds_[26][27];
};

#endif  // TOLVA_WEBUTIL_HTML_HTML_UTILS_H_
