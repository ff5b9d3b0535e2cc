// UnicodeProperty: a predicate over code points with the span operations
// that text processing needs, and its concrete kinds.
//
//   const UnicodeProperty& ws = UnicodeProps::Whitespace();
//   int n = ws.Span(text, len);        // leading bytes of whitespace
//   NegatedProperty not_ws(ws);
//   EnumeratedUnicodeProperty quotes(u8"\"«»");
//   UnionProperty either(ws, quotes);  // refers to both; must not outlive them
//
// The default algorithms decode as ICU's U8_NEXT_OR_FFFD and U8_PREV_OR_FFFD
// do: an ill-formed sequence counts as one U+FFFD covering its maximal
// ill-formed part. Properties are immutable and thread-safe once built.
#ifndef UTIL_UTF8_UNICODE_UNICODEPROPERTY_H_
#define UTIL_UTF8_UNICODE_UNICODEPROPERTY_H_

#include <array>
#include <cstdint>
#include <vector>

#include "absl/strings/string_view.h"
#include "util/utf8/unicode/unicodetext.h"
#include "util/utf8/unicode/utf8statetable.h"

class UnicodeProperty {
 public:
  virtual ~UnicodeProperty();

  // Whether code point `c` has the property.
  virtual bool HoldsFor(int c) const = 0;
  // The code point at the iterator.
  virtual bool HoldsFor(const UnicodeText::const_iterator& it) const;
  // The code point the reverse iterator designates (just before its base).
  virtual bool HoldsFor(const UnicodeText::const_reverse_iterator& it) const;
  // The first character of a UTF-8 text; false for an empty text.
  virtual bool HoldsFor(absl::string_view text) const;

  // The number of leading bytes whose characters all have the property.
  virtual int Span(const char* text, int len) const;
  // The first character in [begin, end) without the property, or `end`.
  virtual UnicodeText::const_iterator Span(
      const UnicodeText::const_iterator& begin,
      const UnicodeText::const_iterator& end) const;
  // The number of trailing bytes whose characters all have the property.
  virtual int BackSpan(const char* text, int len) const;
  // The number of leading bytes whose characters all lack the property.
  virtual int SpanNot(const char* text, int len) const;
  // The first character in [begin, end) with the property, or `end`.
  virtual UnicodeText::const_iterator SpanNot(
      const UnicodeText::const_iterator& begin,
      const UnicodeText::const_iterator& end) const;

  // The number of characters of `text` (of any length) that have the
  // property.
  size_t Count(absl::string_view text) const;
};

// A property given by state tables (not owned): a property table that tells
// whether the first character is a member, a scan table that stops at the
// first non-member and, optionally, a scan-not table that stops at the first
// member. Either the one-byte or the two-byte triple is used.
class UTF8StateTableProperty : public UnicodeProperty {
 public:
  UTF8StateTableProperty(const UTF8StateMachineObj* property,
                         const UTF8StateMachineObj* scan,
                         const UTF8StateMachineObj* scan_not);
  UTF8StateTableProperty(const UTF8StateMachineObj_2* property,
                         const UTF8StateMachineObj_2* scan,
                         const UTF8StateMachineObj_2* scan_not);
  ~UTF8StateTableProperty() override;

  using UnicodeProperty::HoldsFor;
  using UnicodeProperty::Span;
  using UnicodeProperty::SpanNot;
  // Code points above U+10FFFF (and negative ones) are looked up as U+FFFD.
  bool HoldsFor(int c) const override;
  // Only the first character counts; one cut off by the end gives false.
  bool HoldsFor(const UnicodeText::const_iterator& it) const override;
  bool HoldsFor(absl::string_view text) const override;
  int Span(const char* text, int len) const override;
  UnicodeText::const_iterator Span(
      const UnicodeText::const_iterator& begin,
      const UnicodeText::const_iterator& end) const override;
  int SpanNot(const char* text, int len) const override;
  UnicodeText::const_iterator SpanNot(
      const UnicodeText::const_iterator& begin,
      const UnicodeText::const_iterator& end) const override;

  // The property-table look-up of the first character of `text`, which must
  // hold that whole character (or end in a byte that cannot continue it).
  bool HasGenericProperty(const char* text) const;

  // The property table in use: exactly one of them is not null.
  const UTF8StateMachineObj* property_table() const { return property_; }
  const UTF8StateMachineObj_2* property_table_2() const { return property_2_; }

 private:
  const UTF8StateMachineObj* const property_ = nullptr;
  const UTF8StateMachineObj* const scan_ = nullptr;
  const UTF8StateMachineObj* const scan_not_ = nullptr;
  const UTF8StateMachineObj_2* const property_2_ = nullptr;
  const UTF8StateMachineObj_2* const scan_2_ = nullptr;
  const UTF8StateMachineObj_2* const scan_not_2_ = nullptr;
};

// The complement of another property (referred to, not owned).
class NegatedProperty : public UnicodeProperty {
 public:
  explicit NegatedProperty(const UnicodeProperty& p) : p_(p) {}
  ~NegatedProperty() override;

  using UnicodeProperty::HoldsFor;
  using UnicodeProperty::Span;
  using UnicodeProperty::SpanNot;
  bool HoldsFor(int c) const override;
  int Span(const char* text, int len) const override;
  int SpanNot(const char* text, int len) const override;

 private:
  const UnicodeProperty& p_;
};

// Holds where `a` or `b` holds (both referred to, not owned).
class UnionProperty : public UnicodeProperty {
 public:
  UnionProperty(const UnicodeProperty& a, const UnicodeProperty& b)
      : a_(a), b_(b) {}
  ~UnionProperty() override;

  using UnicodeProperty::HoldsFor;
  using UnicodeProperty::Span;
  using UnicodeProperty::SpanNot;
  bool HoldsFor(int c) const override;
  int Span(const char* text, int len) const override;
  int BackSpan(const char* text, int len) const override;
  int SpanNot(const char* text, int len) const override;

 private:
  const UnicodeProperty& a_;
  const UnicodeProperty& b_;
};

// A listed set of code points, held as a byte trie over their UTF-8 forms:
// membership costs at most four array look-ups and no decoding.
class EnumeratedUnicodeProperty : public UnicodeProperty {
 public:
  EnumeratedUnicodeProperty();
  EnumeratedUnicodeProperty(const int* codepoints, int n);
  // The characters of a UTF-8 text (fatal unless structurally valid).
  explicit EnumeratedUnicodeProperty(absl::string_view codepoints);
  ~EnumeratedUnicodeProperty() override;

  // Adds a code point; a negative value, a surrogate or one above U+10FFFF
  // is fatal.
  void AddOneChar(int c);
  // Adds one encoded character. Fatal when it is a prefix or an extension of
  // a member's encoding (well-formed UTF-8 never is).
  void AddOneUtf8Char(const char* bytes, int len);

  using UnicodeProperty::HoldsFor;
  bool HoldsFor(int c) const override;
  // False unless the whole text is structurally valid.
  bool HoldsFor(absl::string_view text) const override;

 private:
  // Row entries: 0 no member continues with this byte, -1 a member ends
  // here, n >= 1 the row of the next byte.
  typedef std::array<int16_t, 256> Row;

  bool Lookup(const unsigned char* bytes, int len) const;

  std::vector<Row> rows_;
};

#endif  // UTIL_UTF8_UNICODE_UNICODEPROPERTY_H_
