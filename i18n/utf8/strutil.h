// UTF8StringUtils: string operations that respect UTF-8 character
// boundaries: delimiters for absl::StrSplit that cut at characters of a
// Unicode property, at any of a set of characters or into pieces of a fixed
// number of characters; whitespace removal, trimming and collapsing;
// trimming and replacing runs of property characters; common prefixes; the
// language of the first character; stepping over one character.
//
//   std::vector<std::string> words = absl::StrSplit(
//       text, UTF8StringUtils::UTF8WhitespaceDelimiter());
//   std::vector<absl::string_view> pieces =
//       absl::StrSplit(text, UTF8StringUtils::FixedUTF8Length(4));
//   std::string t = UTF8StringUtils::TrimUTF8Whitespace(text);
//
// Whitespace is the White_Space class (UnicodeProps::Whitespace()). Text
// that is not structurally valid is repaired (bad bytes become spaces,
// logged at ERROR) where noted. Everything is stateless and reentrant.
#ifndef I18N_UTF8_STRUTIL_H_
#define I18N_UTF8_STRUTIL_H_

#include <cstddef>
#include <string>

#include "absl/strings/string_view.h"
#include "util/utf8/unicode/unicodeproperty.h"

class UTF8StringUtils {
 public:
  // Delimits at each maximal run of characters that have the property (not
  // owned; it must outlive the delimiter).
  class UnicodePropertyDelimiter {
   public:
    explicit UnicodePropertyDelimiter(const UnicodeProperty& property)
        : property_(&property) {}
    absl::string_view Find(absl::string_view text, size_t pos) const;

   private:
    const UnicodeProperty* property_;
  };

  // Delimits at each run of whitespace.
  class UTF8WhitespaceDelimiter : public UnicodePropertyDelimiter {
   public:
    UTF8WhitespaceDelimiter();
  };

  // Delimits at each single character that is one of `delimiters` (UTF-8).
  class AnyOfUTF8Delimiter {
   public:
    explicit AnyOfUTF8Delimiter(absl::string_view delimiters)
        : delimiters_(delimiters) {}
    absl::string_view Find(absl::string_view text, size_t pos) const;

   private:
    std::string delimiters_;
  };

  // Cuts pieces of `length` characters (the last one may be shorter);
  // `length` <= 0 is fatal.
  class FixedUTF8Length {
   public:
    explicit FixedUTF8Length(int length);
    absl::string_view Find(absl::string_view text, size_t pos) const;

   private:
    int length_;
  };

  // Writes `src` without whitespace and a NUL into `dest`, which needs
  // src.size() + 1 bytes and must not be src.data().
  static void StripUTF8Whitespace(absl::string_view src, char* dest);
  // The same as a string, which ends at its first NUL byte.
  static std::string StripUTF8Whitespace(absl::string_view src);

  static std::string TrimUTF8Whitespace(const char* text, int len);
  static std::string TrimUTF8Whitespace(absl::string_view text);
  // Without the leading and trailing runs of characters that have `p`.
  static std::string TrimPropertySequences(absl::string_view text,
                                           const UnicodeProperty& p);
  // The same as a view into `text`, for structurally valid text only; an
  // all-property text gives the empty view with no data.
  static absl::string_view TrimPropertySequencesFast(absl::string_view text,
                                                     const UnicodeProperty& p);
  // In place: no leading or trailing whitespace, each inner run one space.
  static void RemoveExtraUTF8Whitespace(std::string* s);
  // Every maximal run of `p` characters replaced by `replacement`; text that
  // is not structurally valid comes back unchanged.
  static std::string ReplacePropertySequences(absl::string_view text,
                                              const UnicodeProperty& p,
                                              absl::string_view replacement);

  // The number of whole characters the two texts share at their start.
  static size_t CommonUTF8PrefixLength(absl::string_view a,
                                       absl::string_view b);

  // Whether the first character is a Chinese, Japanese, respectively Korean
  // letter; false for an empty text.
  static bool IsFirstCharChinese(const char* text, size_t len);
  static bool IsFirstCharJapanese(const char* text, size_t len);
  static bool IsFirstCharKorean(const char* text, size_t len);

  // Moves `*cursor` over one character as ICU's U8_FWD_1 does (an
  // ill-formed sequence counts as its maximal well-formed prefix) and
  // decreases `*len` by its length; nothing when `*len` is 0.
  static void AdvanceOneChar(const char** cursor, size_t* len);
};

#endif  // I18N_UTF8_STRUTIL_H_
