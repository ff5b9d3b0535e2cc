// UniversalTokenMatcher: the fixed tokens that the universal preprocessor
// keeps whole (abbreviations such as "Mr." or "etc.", initials, emoticons,
// composed symbols), each of one language, matched either by exact bytes or
// loosely, by equal match-normalised forms (NormalizeUTF8::NormalizeForMatch).
//
//   UniversalTokenMatcher matcher;
//   RETURN_IF_ERROR(matcher.LoadFromString(
//       "ENGLISH\tetc.\n"
//       "ENGLISH\tMr.\tis_case_sensitive=true\n"));
//   matcher.HasToken("ETC.");   // true: loose
//   matcher.HasToken("mr.");    // false: case-sensitive
//
// The list format: one entry per line; empty lines and lines whose first byte
// is "#" are skipped; fields are separated by runs of spaces and tabs: the
// language (a code or name), the token, and optionally options "key=value"
// joined by ":" (only is_case_sensitive, a boolean). Fields after the third
// are ignored.
//
// Loaded lists come with packages, so a malformed one is reported as a
// status. A loaded matcher is read-only and may be queried from any thread.
#ifndef TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_TOKEN_MATCHER_H_
#define TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_TOKEN_MATCHER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"

class UniversalTokenMatcher {
 public:
  struct Entry {
    Entry(i18n::languages::Language language, absl::string_view token, bool is_case_sensitive)
        : language(language), token(token), is_case_sensitive(is_case_sensitive) {}
    // An entry with the options of the list format; InvalidArgument for an
    // option other than is_case_sensitive ("Unknown option: <key>") or a
    // value that is not a boolean.
    static absl::StatusOr<Entry> Create(i18n::languages::Language language,
                                        absl::string_view token, absl::string_view options);

    i18n::languages::Language language;
    std::string token;  // as listed, not normalised
    bool is_case_sensitive = false;
  };

  UniversalTokenMatcher() = default;
  // An empty matcher that then loads `text`; a failure is logged and leaves
  // it empty.
  explicit UniversalTokenMatcher(absl::string_view text);

  // Replaces the entries by those of the list `text`. On failure the matcher
  // keeps what it held.
  absl::Status LoadFromString(absl::string_view text);

  // HasLanguageToken for any language.
  bool HasToken(absl::string_view text) const;
  // Whether `text` is a token of `language` (UNKNOWN_LANGUAGE: of any).
  // Texts longer than five times the longest normalised token are not
  // looked up.
  bool HasLanguageToken(i18n::languages::Language language, absl::string_view text) const;
  // The look-up without the length filter: the first entry of the language
  // with the same normalised form decides; a loose one matches, a
  // case-sensitive one only when its token equals `text` byte for byte.
  bool FindToken(i18n::languages::Language language, absl::string_view text) const;

  // A fingerprint of the entries (of one language, or all for
  // UNKNOWN_LANGUAGE) that does not depend on their order or repetition;
  // 0 when there are none.
  uint64_t GetFingerprint() const;
  uint64_t GetFingerprint(i18n::languages::Language language) const;

 private:
  // Fingerprint of the normalised token to the entries with it, in list
  // order.
  absl::flat_hash_map<uint64_t, std::vector<Entry>> entries_;
  // The longest normalised token, in bytes.
  int32_t max_ = 0;
};

#endif  // TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_TOKEN_MATCHER_H_
