// UnicodeTextUtils: operations on whole UnicodeText values: case
// conversion, whitespace trimming and collapsing with recorded offsets,
// runs of characters that share a property, and NormalizedText, a text kept
// together with a normalized form of it that translates positions between
// the two.
//
//   UnicodeText lower = UnicodeTextUtils::ToLower(text);
//   UnicodeTextUtils::NormalizedText n(text,
//       UnicodeTextUtils::NormalizedText::kMatch, /*plain_text=*/true,
//       /*copy_source=*/false);
//   auto src_it = n.MapDestinationIteratorToSource(match_start);
//
// A UnicodeText is always interchange-valid, so nothing here validates.
// Functions are reentrant; a NormalizedText's mapping updates a cached
// iterator, so use one object from one thread at a time.
#ifndef UTIL_UTF8_UNICODE_TEXTUTILS_H_
#define UTIL_UTF8_UNICODE_TEXTUTILS_H_

#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "util/utf8/unicode/offsetmap.h"
#include "util/utf8/unicode/unicodeproperty.h"
#include "util/utf8/unicode/unicodetext.h"

class UnicodeTextUtils {
 public:
  static UnicodeText ToLower(const UnicodeText& text);
  static UnicodeText ToUpper(const UnicodeText& text);
  static UnicodeText ToFolded(const UnicodeText& text);

  // An owned copy without leading and trailing whitespace.
  static UnicodeText TrimWhitespace(const UnicodeText& text);
  // Without leading and trailing whitespace and with each inner run of
  // whitespace one space; `map`, when given, is reset and receives the
  // edits.
  static UnicodeText RemoveExtraWhitespace(const UnicodeText& text,
                                           OffsetMap* map);

  typedef std::pair<UnicodeText::const_iterator, UnicodeText::const_iterator>
      Range;
  // Appends [first, last) of each maximal run of characters that have the
  // property, in text order.
  static void FindSubstrings(const UnicodeText& text,
                             const UnicodeProperty& property,
                             std::vector<Range>* ranges);

  // The longest prefix of `a` whose match-normalized form agrees character
  // by character with the start of the match-normalized form of `b`. A text
  // of 2 GiB or more takes part with its first gigabyte.
  static std::string LongestPrefix(absl::string_view a, absl::string_view b);

  class NormalizedText {
   public:
    enum Type { kNone = 0, kGNFC = 1, kDisplay = 2, kMatch = 3 };

    // `copy_source` false aliases the text, which must then outlive this.
    // A type outside the enumeration is fatal.
    NormalizedText(const UnicodeText& text, Type type, bool plain_text,
                   bool copy_source);

    const UnicodeText& source() const { return src_; }
    const UnicodeText& destination() const { return dst_; }
    Type type() const { return type_; }
    bool plain_text() const { return plain_text_; }

    // The first position at or after `it` that maps to the other side and
    // back to itself (the end always does). Iterators outside the text are
    // fatal.
    UnicodeText::const_iterator AlignSourceIterator(
        const UnicodeText::const_iterator& it);
    UnicodeText::const_iterator AlignDestinationIterator(
        const UnicodeText::const_iterator& it);
    UnicodeText::const_iterator MapSourceIteratorToDestination(
        const UnicodeText::const_iterator& it);
    UnicodeText::const_iterator MapDestinationIteratorToSource(
        const UnicodeText::const_iterator& it);

    std::string DebugString() const;

   private:
    int ForwardAligned(int source_offset);
    int BackAligned(int destination_offset);

    UnicodeText src_;
    UnicodeText dst_;
    Type type_;
    bool plain_text_;
    OffsetMap map_;
  };
};

UnicodeText UnicodeToLower(const UnicodeText& text);
UnicodeText UnicodeToUpper(const UnicodeText& text);
UnicodeText UnicodeToFolded(const UnicodeText& text);

#endif  // UTIL_UTF8_UNICODE_TEXTUTILS_H_
