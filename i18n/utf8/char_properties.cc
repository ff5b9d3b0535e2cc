/*
 * Builds named sets of code points and tells whether a code point, or the first character of a
 * text, belongs to one. Int tables define the basic sets, and small init functions combine sets by
 * name. Macros turn each definition into an accessor with a function-local static, its is_
 * functions and a registered wrapper class. Lookup goes from a name through the alias table to a
 * wrapper, whose GetCharProperty reaches that same static, so both routes share one instance. A
 * composite set calls Lookup while it is being built, so no set may contain itself, even
 * indirectly.
 */
#include "i18n/utf8/char_properties.h"

#include <ctype.h>

#include <iterator>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_format.h"
#include "strings/encoding/log_excerpt.h"
#include "util/registration/registerer.h"
#include "util/utf8/unicode/unilib.h"

namespace {

// Exposes the alias table, which Lookup reads before creating a wrapper.
class CharPropertyRegisterer
    : public util_registration::ClassRegisterer<CharPropertyWrapper> {
 public:
  static const std::string* FindAlias(absl::string_view alias) {
    return aliases().Find(alias);
  }
};

// A range group in a specification: every code point from lo to hi.
#define R(lo, hi) -1, lo, hi, -2

const int k_start_sentence_punc_unicodes[] = {0x00A1, 0x00BF};
// An R entry puts four ints into the array, so the array length is not the number of members:
// R(0x0700, 0x0702) becomes -1, 0x0700, 0x0702, -2 and stands for three code points.
const int k_end_sentence_punc_unicodes[] = {
    0x0021, 0x002E, 0x003F, 0x037E, 0x055C, 0x055E, 0x0589, 0x061F,
    0x06D4, R(0x0700, 0x0702), 0x0964, 0x0965, 0x104A, 0x104B, 0x1362,
    0x1367, 0x1368, 0x166E, 0x17D4, 0x1803, 0x1809, 0x1944, 0x1945, 0x2026,
    0x203C, 0x203D, R(0x2047, 0x2049), 0x3002, 0xFE52, 0xFE56, 0xFE57,
    0xFF01, 0xFF0E, 0xFF1F, 0xFF61};
const int k_open_expr_punc_unicodes[] = {
    0x0028, 0x003C, 0x005B, 0x007B, 0x207D, 0x208D, 0x27E6, 0x27E8, 0x27EA,
    0x2983, 0x2985, 0x2987, 0x2989, 0x298B, 0x298D, 0x298F, 0x2991, 0x2993,
    0x2995, 0x2997, 0x29D8, 0x29DA, 0x29FC, 0x3008, 0x300A, 0x3010, 0x3014,
    0x3016, 0x3018, 0x301A, 0xFD3E, 0xFE59, 0xFE5B, 0xFF08, 0xFF3B, 0xFF5B};
const int k_close_expr_punc_unicodes[] = {
    0x0029, 0x003E, 0x005D, 0x007D, 0x207E, 0x208E, 0x27E7, 0x27E9, 0x27EB,
    0x2984, 0x2986, 0x2988, 0x298A, 0x298C, 0x298E, 0x2990, 0x2992, 0x2994,
    0x2996, 0x2998, 0x29D9, 0x29DB, 0x29FD, 0x3009, 0x300B, 0x3011, 0x3015,
    0x3017, 0x3019, 0x301B, 0xFD3F, 0xFE5A, 0xFE5C, 0xFF09, 0xFF3D, 0xFF5D};
// The straight quotes, the backquote and both guillemets are in the opening and the closing table,
// since they can stand on either side. U+201A, U+201B, U+201E and U+201F are in this one only.
const int k_open_quote_unicodes[] = {
    0x0022, 0x0027, 0x0060, 0x00AB, 0x00BB, 0x2018, 0x2019, 0x201A,
    0x201B, 0x201C, 0x201D, 0x201E, 0x201F, 0x2039, 0x203A, 0x300C,
    0x300E, 0x301D, 0xFE41, 0xFE43, 0xFF02, 0xFF07, 0xFF62};
const int k_close_quote_unicodes[] = {
    0x0022, 0x0027, 0x0060, 0x00AB, 0x00BB, 0x2018, 0x2019,
    0x201C, 0x201D, 0x2039, 0x203A, 0x300D, 0x300F, 0x301E,
    0x301F, 0xFE42, 0xFE44, 0xFF02, 0xFF07, 0xFF63};
// The cent sign U+00A2 is in the token suffix table instead, while its fullwidth form U+FFE0 is
// here.
const int k_currency_symbol_unicodes[] = {
    0x0024, 0x00A3, 0x00A4, 0x00A5, 0x0192, 0x09F2, 0x09F3, 0x0AF1, 0x0BF9,
    0x0E3F, 0x17DB, R(0x20A0, 0x20B1), 0x2133, 0xFDFC, 0xFFE0, 0xFFE1,
    0xFFE5, 0xFFE6};
// U+300A is also in open_expr_punc and reaches punctuation that way; no composite set names the
// two bookquote sets.
const int k_open_bookquote_unicodes[] = {0x300A};
const int k_close_bookquote_unicodes[] = {0x300B};
const int k_noncurrency_token_prefix_symbol_unicodes[] = {0x0023, 0x2116};
const int k_token_suffix_symbol_unicodes[] = {
    0x0025, 0x00A2, 0x00A9, 0x00AA, 0x00AE, 0x00B0, 0x00BA, 0x066A,
    0x2020, 0x2021, 0x2030, 0x2031, 0x2103, 0x2106, 0x2109, 0x2117,
    0x2120, 0x2122, 0x2125, 0x2126, 0x212A, 0x212B};
const int k_subscript_symbol_unicodes[] = {
    0x2080, 0x2081, 0x2082, 0x2083, 0x2084, 0x2085, 0x2086, 0x2087,
    0x2088, 0x2089, 0x208A, 0x208B, 0x208C, 0x208D, 0x208E};
const int k_superscript_symbol_unicodes[] = {
    0x00B2, 0x00B3, 0x00B9, 0x2070, 0x2071, 0x2074, 0x2075, 0x2076, 0x2077,
    0x2078, 0x2079, 0x207A, 0x207B, 0x207C, 0x207D, 0x207E, 0x207F};
const int k_connector_punc_unicodes[] = {0x2040, 0x30FB, 0xFF65};
// U+207B and U+208B are in the superscript and subscript tables too. Tables may overlap, because a
// composite set drops duplicates.
const int k_dash_punc_unicodes[] = {
    0x002D, 0x007E, 0x058A, 0x05BE, 0x1806, R(0x2010, 0x2015), 0x2053,
    0x207B, 0x208B, 0x2212, 0x301C, 0x3030, R(0xFE31, 0xFE32), 0xFE58,
    0xFE63, 0xFF0D};
const int k_other_punc_unicodes[] = {
    0x002C, R(0x003A, 0x003B), 0x00B7, 0x0387, 0x05C3, 0x060C, 0x061B,
    R(0x066B, 0x066C), R(0x0703, 0x070A), 0x070C, R(0x0E5A, 0x0E5B), 0x0F08,
    R(0x0F0D, 0x0F12), 0x1361, R(0x1363, 0x1366), 0x166D, R(0x16EB, 0x16ED),
    R(0x17D5, 0x17D6), 0x17DA, 0x1802, R(0x1804, 0x1805), 0x1808, 0x2016,
    R(0x2032, 0x2034), 0x3001, R(0xFE50, 0xFE51), R(0xFE54, 0xFE55), 0xFE61,
    0xFE68, 0xFF0C, R(0xFF0E, 0xFF0F), R(0xFF1A, 0xFF1B), 0xFF3C, 0xFF64};
const int k_line_separator_unicodes[] = {0x2028};
const int k_paragraph_separator_unicodes[] = {0x2029};
// U+E5E5 is a private-use character that some input methods use as a space.
const int k_space_separator_unicodes[] = {
    0x0020, 0x00A0, 0x1680, 0x180E, R(0x2000, 0x200A), 0x202F, 0x205F,
    0x3000, 0xE5E5};
// Ten ASCII, ten Arabic-Indic and ten Extended Arabic-Indic digits. Digits of other scripts, such
// as Devanagari U+0967, are not members.
const int k_digit_unicodes[] = {R(0x0030, 0x0039), R(0x0660, 0x0669),
                                R(0x06F0, 0x06F9)};
// U+3099 to U+309C are the voicing marks that hiragana uses as well. U+30FB and U+FF65 lie inside
// the ranges and are connector punctuation too.
const int k_katakana_unicodes[] = {0x3099, 0x309A, 0x309B, 0x309C,
                                   R(0x30A0, 0x30FF), R(0xFF65, 0xFF9F)};
const int k_directional_formatting_code_unicodes[] = {
    0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E};

#undef R

// ispunct and isspace as plain functions: the C library may define them
// as macros.
int IsPunct(int c) { return ispunct(c); }
int IsSpace(int c) { return isspace(c); }

// The strings are registered names resolved at run time, so a misspelt one compiles and then ends
// the process when the set is first built.
void init_open_punc_char_property(CharProperty* p) {
  p->AddCharProperty("open_expr_punc");
  p->AddCharProperty("open_quote");
}

void init_close_punc_char_property(CharProperty* p) {
  p->AddCharProperty("close_expr_punc");
  p->AddCharProperty("close_quote");
}

// Building this set first builds open_punc, which in turn builds open_expr_punc and open_quote.
void init_leading_sentence_punc_char_property(CharProperty* p) {
  p->AddCharProperty("open_punc");
  p->AddCharProperty("start_sentence_punc");
}

void init_trailing_sentence_punc_char_property(CharProperty* p) {
  p->AddCharProperty("close_punc");
  p->AddCharProperty("end_sentence_punc");
}

void init_token_prefix_symbol_char_property(CharProperty* p) {
  p->AddCharProperty("currency_symbol");
  p->AddCharProperty("noncurrency_token_prefix_symbol");
}

// The parts overlap: leading_sentence_punc already holds all of open_punc, and
// trailing_sentence_punc all of close_punc. The start and end sentence sets have no line of their
// own and come in through those two.
void init_punctuation_char_property(CharProperty* p) {
  p->AddCharProperty("open_punc");
  p->AddCharProperty("close_punc");
  p->AddCharProperty("leading_sentence_punc");
  p->AddCharProperty("trailing_sentence_punc");
  p->AddCharProperty("connector_punc");
  p->AddCharProperty("dash_punc");
  p->AddCharProperty("other_punc");
  // In the C locale this adds thirteen ASCII characters that the parts above lack, among them '#',
  // '$', '%' and '_'.
  p->AddAsciiPredicate(IsPunct);
}

void init_separator_char_property(CharProperty* p) {
  p->AddCharProperty("line_separator");
  p->AddCharProperty("paragraph_separator");
  p->AddCharProperty("space_separator");
  // Brings in tab, line feed, vertical tab, form feed and carriage return (9 to 13), which the
  // three tables do not list.
  p->AddAsciiPredicate(IsSpace);
}

void init_punctuation_or_symbol_char_property(CharProperty* p) {
  p->AddCharProperty("punctuation");
  p->AddCharProperty("subscript_symbol");
  p->AddCharProperty("superscript_symbol");
  p->AddCharProperty("token_prefix_symbol");
  p->AddCharProperty("token_suffix_symbol");
}

}  // namespace

// ------------------------------------------------------------ CharProperty

CharProperty::CharProperty(const char* name, const int* spec, int count)
    : name_(name) {
  AddCharSpec(spec, count);
}

CharProperty::CharProperty(const char* name, void (*init)(CharProperty*))
    : name_(name) {
  // The name is already set at this point, so a fatal message raised inside init can say which
  // property was being built.
  init(this);
}

CharProperty::~CharProperty() = default;

void CharProperty::AddCharSpec(const int* spec, int count) {
  for (int i = 0; i < count; ++i) {
    // A -1 starts a range only if -2 stands three places later within the array. In {0x2E, -1,
    // 0x700, 0x702, -2} the group starts at index 1, adds three code points and moves i to 4. Any
    // other -1 falls through to AddChar, which ends the process.
    if (spec[i] == -1 && i + 3 < count && spec[i + 3] == -2) {
      const int lower = spec[i + 1];
      const int upper = spec[i + 2];
      // AddCharRange treats a reversed range as empty, so without this check a mistyped table
      // would silently lose members.
      CHECK(lower <= upper) << ": invalid char range in " << name_ << ": ["
                            << UnicodeToString(lower) << ", "
                            << UnicodeToString(upper) << "]";
      AddCharRange(lower, upper);
      i += 3;
      continue;
    }
    AddChar(spec[i]);
  }
}

void CharProperty::AddChar(int c) {
  CheckUnicodeVal(c);
  // The ordered set serves iteration and the base class serves HoldsFor. Both must get the same
  // members, so additions have to pass through here; the insert result keeps duplicates from
  // reaching the base class twice.
  if (members_.insert(c).second) AddOneChar(c);
}

void CharProperty::AddCharRange(int lo, int hi) {
  for (int c = lo; c <= hi; ++c) AddChar(c);
}

void CharProperty::AddAsciiPredicate(int (*pred)(int)) {
  // The ctype functions accept unsigned char values, hence the limit of 255. The outcome depends
  // on the C locale in force when the set is built and is not computed again.
  for (int c = 0; c < 256; ++c) {
    if (pred(c)) AddChar(c);
  }
}

void CharProperty::AddCharProperty(const char* name) {
  const CharProperty* prop = Lookup(name);
  CHECK(prop != nullptr) << ": unknown char property \"" << name << "\" in "
                         << name_;
  // Members are copied one by one, so the new set keeps no link to its part.
  for (int c = prop->NextElementAfter(-1); c >= 0;
       c = prop->NextElementAfter(c)) {
    AddChar(c);
  }
}

const CharProperty* CharProperty::Lookup(const char* name) {
  const std::string* class_name = CharPropertyRegisterer::FindAlias(name);
  if (class_name == nullptr) {
    LOG(ERROR) << "Unknown CharProperty name: "
               << TOLVAx_strings::LogExcerpt(name);
    return nullptr;
  }
  // Checked first so that an alias without a class behind it gives an error and null instead of
  // reaching the OrDie call.
  if (!CharPropertyRegisterer::Contains(*class_name)) {
    LOG(ERROR) << "Unknown CharPropertyWrapper subclass: \"" << *class_name
               << "\"";
    return nullptr;
  }
  CharPropertyWrapper* wrapper =
      CharPropertyRegisterer::CreateByNameOrDie(*class_name);
  if (wrapper == nullptr) {
    LOG(ERROR) << "CharPropertyWrapper not found for subclass: \""
               << *class_name << "\"";
    return nullptr;
  }
  const CharProperty* property = wrapper->GetCharProperty();
  // The wrapper only leads to the property, which is a static of the accessor function, so the
  // returned pointer outlives this delete.
  delete wrapper;
  return property;
}

int CharProperty::NextElementAfter(int c) const {
  std::set<int>::const_iterator it;
  if (c < 0) {
    it = members_.begin();
  } else {
    // An exact match is required: in the subscript set 0x2070 gives -1, although 0x2080 is a
    // larger member.
    it = members_.find(c);
    if (it == members_.end()) return -1;
    ++it;
  }
  return it == members_.end() ? -1 : *it;
}

void CharProperty::CheckUnicodeVal(int c) const {
  CHECK(UniLib::IsValidCodepoint(c))
      << "Unicode in " << name_ << " out of range: " << UnicodeToString(c);
}

std::string CharProperty::UnicodeToString(int c) {
  if (c < 0) return absl::StrFormat("%d", c);
  // Control characters take this branch too and are written raw between the quotes.
  if (c < 128) return absl::StrFormat("'%c'", c);
  if (c <= 0xFFFF) return absl::StrFormat("0x%04X", c);
  return absl::StrFormat("0x%X", c);
}

CharPropertyWrapper::~CharPropertyWrapper() = default;

// ------------------------------------------ the properties and their names

namespace {

// Taking the array by reference lets the compiler supply N. It counts ints, markers included: the
// digit table has 12 for its 30 members.
template <size_t N>
CharProperty* FromSpec(const char* name, const int (&spec)[N]) {
  return new CharProperty(name, spec, static_cast<int>(N));
}

CharProperty* FromInit(const char* name, void (*init)(CharProperty*)) {
  return new CharProperty(name, init);
}

}  // namespace

// The static is initialized once, even if several threads make the first call together, and is
// never deleted. The text overload turns away lengths of zero or less before the cast, because a
// negative int would become a huge size_t. The class is registered under its full name with the
// bare property name as alias, which is the form Lookup and the init functions use.
#define TOLVA_DEFINE_CHAR_PROPERTY(name, make)                               \
  const CharProperty* name##_char_property() {                               \
    static const CharProperty* const property = make;                        \
    return property;                                                         \
  }                                                                          \
  bool is_##name(int c) { return name##_char_property()->HoldsFor(c); }      \
  bool is_##name(const char* text, int len) {                                \
    if (len <= 0) return false;                                              \
    return name##_char_property()->HoldsFor(                                 \
        absl::string_view(text, static_cast<size_t>(len)));                  \
  }                                                                          \
  namespace {                                                                \
  class name##CharPropertyWrapper : public CharPropertyWrapper {             \
   public:                                                                   \
    const CharProperty* GetCharProperty() override {                         \
      return name##_char_property();                                         \
    }                                                                        \
  };                                                                         \
  TOLVA_REGISTER_CLASS(CharPropertyRegisterer, name##CharPropertyWrapper,    \
                       #name "CharPropertyWrapper");                         \
  TOLVA_REGISTER_ALIAS(CharPropertyRegisterer, #name,                        \
                       #name "CharPropertyWrapper");                         \
  }  // namespace

// The name is pasted into the table's identifier, so digit needs a k_digit_unicodes array declared
// above.
#define TOLVA_SPEC(name) \
  TOLVA_DEFINE_CHAR_PROPERTY(name, FromSpec(#name, k_##name##_unicodes))
// Likewise, separator needs a function called init_separator_char_property.
#define TOLVA_BUILT(name) \
  TOLVA_DEFINE_CHAR_PROPERTY(name, FromInit(#name, init_##name##_char_property))

// Registration runs in this order at load time; no property is built then.
TOLVA_SPEC(start_sentence_punc)
TOLVA_SPEC(end_sentence_punc)
TOLVA_SPEC(open_expr_punc)
TOLVA_SPEC(close_expr_punc)
TOLVA_SPEC(open_quote)
TOLVA_SPEC(close_quote)
TOLVA_BUILT(open_punc)
TOLVA_BUILT(close_punc)
TOLVA_BUILT(leading_sentence_punc)
TOLVA_BUILT(trailing_sentence_punc)
TOLVA_SPEC(currency_symbol)
TOLVA_SPEC(open_bookquote)
TOLVA_SPEC(close_bookquote)
TOLVA_SPEC(noncurrency_token_prefix_symbol)
TOLVA_BUILT(token_prefix_symbol)
TOLVA_SPEC(token_suffix_symbol)
TOLVA_SPEC(subscript_symbol)
TOLVA_SPEC(superscript_symbol)
TOLVA_SPEC(connector_punc)
TOLVA_SPEC(dash_punc)
TOLVA_SPEC(other_punc)
TOLVA_BUILT(punctuation)
TOLVA_SPEC(line_separator)
TOLVA_SPEC(paragraph_separator)
TOLVA_SPEC(space_separator)
TOLVA_BUILT(separator)
TOLVA_SPEC(digit)
TOLVA_SPEC(katakana)
TOLVA_SPEC(directional_formatting_code)
TOLVA_BUILT(punctuation_or_symbol)

#undef TOLVA_SPEC
#undef TOLVA_BUILT
#undef TOLVA_DEFINE_CHAR_PROPERTY
