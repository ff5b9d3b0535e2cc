// i18n_utils::UnicodeSet: a UnicodeProperty backed by a frozen ICU set, and
// the engine's named sets.
//
//   i18n_utils::UnicodeSet digits("[:Nd:]");
//   int n = digits.Span(text, len);
//   const i18n_utils::UnicodeSet& thai = i18n_utils::ThaiLetter();
//   auto both = i18n_utils::UnicodeSet::UnionOf({&thai, &digits});
//
// Sets are immutable and thread-safe; the named ones are built on first use
// and live for the whole process.
#ifndef I18N_UTF8_UNICODESET_H_
#define I18N_UTF8_UNICODESET_H_

#include <initializer_list>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "unicode/uniset.h"
#include "util/utf8/unicode/unicodeproperty.h"
#include "util/utf8/unicode/utf8statetable.h"

namespace i18n_utils {

class UnicodeSet : public UnicodeProperty {
 public:
  // From an ICU set pattern; a pattern ICU rejects gives the empty set.
  explicit UnicodeSet(const char16_t* pattern);
  explicit UnicodeSet(absl::string_view pattern);
  explicit UnicodeSet(const icu::UnicodeSet& set);
  // The code points that a property table accepts.
  explicit UnicodeSet(const UTF8StateMachineObj& property_table);
  explicit UnicodeSet(const UTF8StateMachineObj_2& property_table);
  UnicodeSet(const UnicodeSet& other);
  // Immutable: a frozen ICU set cannot be assigned to.
  UnicodeSet& operator=(const UnicodeSet& other) = delete;
  ~UnicodeSet() override;

  // The union of the members of sets (and their subclasses), of named
  // character properties and of UTF8StateTableProperty objects (their
  // property tables).
  // INVALID_ARGUMENT for a null element or a property of any other kind.
  static absl::StatusOr<UnicodeSet> UnionOf(
      std::initializer_list<const UnicodeProperty*> properties);

  using UnicodeProperty::HoldsFor;
  using UnicodeProperty::Span;
  using UnicodeProperty::SpanNot;
  bool HoldsFor(int c) const override;
  int Span(const char* text, int len) const override;
  int BackSpan(const char* text, int len) const override;
  int SpanNot(const char* text, int len) const override;

  const icu::UnicodeSet& icu_set() const { return set_; }

 private:
  icu::UnicodeSet set_;
};

// Built from the character-class tables.
const UnicodeSet& Whitespace();
const UnicodeSet& HorizWhitespace();
const UnicodeSet& ChineseLetter();
const UnicodeSet& JapaneseLetter();
const UnicodeSet& KoreanLetter();
const UnicodeSet& CJKLetter();
const UnicodeSet& KoreanSyllable();
const UnicodeSet& ThaiLetter();
const UnicodeSet& Letter();
const UnicodeSet& Upper();
const UnicodeSet& Lower();
const UnicodeSet& Title();

// Built from ICU patterns: the interchange-valid code points, decimal
// digits, and the letters, marks and numbers of a few scripts.
const UnicodeSet& InterchangeValid();
const UnicodeSet& Digit();
const UnicodeSet& CyrillicLetter();
const UnicodeSet& KhmerLetter();
const UnicodeSet& LaoLetter();
const UnicodeSet& MyanmarLetter();
const UnicodeSet& ArabicLetter();
// Also the tsheg marks U+0F0B and U+0F0C.
const UnicodeSet& TibetanLetter();

}  // namespace i18n_utils

#endif  // I18N_UTF8_UNICODESET_H_
