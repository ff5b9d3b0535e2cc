// Named character properties: thirty fixed sets of code points such as
// "open_quote", "currency_symbol" or "punctuation", each registered by name
// and built on first use.
//
//   if (is_open_quote(c)) ...
//   if (is_punctuation_or_symbol(text, len)) ...      // the first character
//   const CharProperty* p = CharProperty::Lookup("dash_punc");  // or null
//   for (int c = p->NextElementAfter(-1); c >= 0; c = p->NextElementAfter(c))
//
// Properties are immutable once built and shared by all threads. A bad
// definition (an invalid code point, a reversed range, an unknown part) ends
// the process; Lookup of an unknown name logs and returns null.
#ifndef I18N_UTF8_CHAR_PROPERTIES_H_
#define I18N_UTF8_CHAR_PROPERTIES_H_

#include <set>
#include <string>

#include "util/utf8/unicode/unicodeproperty.h"

class CharProperty : public EnumeratedUnicodeProperty {
 public:
  // `name` is not owned and must outlive the property (a literal).
  // A specification lists members; the group -1, lo, hi, -2 stands for the
  // range lo..hi.
  CharProperty(const char* name, const int* spec, int count);
  CharProperty(const char* name, void (*init)(CharProperty*));
  ~CharProperty() override;

  void AddCharSpec(const int* spec, int count);
  // Fatal unless `c` is a valid code point; a duplicate is ignored.
  void AddChar(int c);
  // Every value from lo to hi; nothing when hi < lo.
  void AddCharRange(int lo, int hi);
  // Every byte value 0..255 for which `pred` is non-zero.
  void AddAsciiPredicate(int (*pred)(int));
  // Every member of the property registered under `name` (fatal if none).
  void AddCharProperty(const char* name);

  // The process-wide property registered under `name`, or null (logged).
  static const CharProperty* Lookup(const char* name);

  // For c < 0 the smallest member; for a member the next larger one; -1
  // when there is none or `c` is not a member.
  int NextElementAfter(int c) const;
  // Ends the process unless `c` is a valid code point.
  void CheckUnicodeVal(int c) const;
  // "%d" below 0, "'%c'" for ASCII, "0x%04X" up to 0xFFFF, "0x%X" above.
  static std::string UnicodeToString(int c);

  const char* name() const { return name_; }

 private:
  std::set<int> members_;
  const char* name_;
};

// Creates the process-wide instance of one property; registered by class
// name ("<name>CharPropertyWrapper") with the property name as alias.
class CharPropertyWrapper {
 public:
  virtual ~CharPropertyWrapper();
  virtual const CharProperty* GetCharProperty() = 0;
};

// The thirty properties in registration order.
#define TOLVA_CHAR_PROPERTIES(X)                                          \
  X(start_sentence_punc) X(end_sentence_punc) X(open_expr_punc)           \
  X(close_expr_punc) X(open_quote) X(close_quote) X(open_punc)            \
  X(close_punc) X(leading_sentence_punc) X(trailing_sentence_punc)        \
  X(currency_symbol) X(open_bookquote) X(close_bookquote)                 \
  X(noncurrency_token_prefix_symbol) X(token_prefix_symbol)               \
  X(token_suffix_symbol) X(subscript_symbol) X(superscript_symbol)        \
  X(connector_punc) X(dash_punc) X(other_punc) X(punctuation)             \
  X(line_separator) X(paragraph_separator) X(space_separator) X(separator) \
  X(digit) X(katakana) X(directional_formatting_code)                     \
  X(punctuation_or_symbol)

// For each property N: N_char_property() (built once, never freed),
// is_N(int c) and is_N(text, len), the latter true when the first character
// is a member and the whole text is structurally valid UTF-8.
#define TOLVA_DECLARE_CHAR_PROPERTY(name)         \
  const CharProperty* name##_char_property();     \
  bool is_##name(int c);                          \
  bool is_##name(const char* text, int len);
TOLVA_CHAR_PROPERTIES(TOLVA_DECLARE_CHAR_PROPERTY)
#undef TOLVA_DECLARE_CHAR_PROPERTY

#endif  // I18N_UTF8_CHAR_PROPERTIES_H_
