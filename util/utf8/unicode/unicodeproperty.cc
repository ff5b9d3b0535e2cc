/*
 * Decides whether characters have a property and measures runs of them in UTF-8 bytes or between
 * text iterators. The base class decodes one character at a time and asks HoldsFor; the subclasses
 * override what they can answer more directly. The state-table class runs prebuilt scanners of one
 * of two table kinds, the negated and union classes combine the answers of the properties they
 * wrap, and the enumerated class walks a byte trie of listed characters. Byte spans return
 * lengths, so a result equal to the input length means that the run reached the end.
 */
#include "util/utf8/unicode/unicodeproperty.h"

#include <algorithm>

#include "absl/log/check.h"
#include "absl/strings/escaping.h"
#include "unicode/utf8.h"
#include "util/utf8/unicode/rune.h"
#include "util/utf8/unicode/table_lead_length.h"
#include "util/utf8/unicode/text_pieces.h"
#include "util/utf8/unicode/unilib.h"

namespace {

using utf8_tables::TableLeadLength;

}  // namespace

// ------------------------------------------------------- UnicodeProperty

UnicodeProperty::~UnicodeProperty() = default;

bool UnicodeProperty::HoldsFor(const UnicodeText::const_iterator& it) const {
  return HoldsFor(static_cast<int>(*it));
}

bool UnicodeProperty::HoldsFor(
    const UnicodeText::const_reverse_iterator& it) const {
  return HoldsFor(static_cast<int>(*it));
}

bool UnicodeProperty::HoldsFor(absl::string_view text) const {
  if (text.empty()) return false;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
  // The first character reads at most four bytes.
  const int32_t length =
      static_cast<int32_t>(std::min<size_t>(text.size(), U8_MAX_LENGTH));
  int32_t i = 0;
  UChar32 c;
  // Ill-formed bytes decode as U+FFFD, so the answer for them is whatever the property says of
  // that character.
  U8_NEXT_OR_FFFD(s, i, length, c);
  return HoldsFor(static_cast<int>(c));
}

int UnicodeProperty::Span(const char* text, int len) const {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  int32_t i = 0;
  while (i < len) {
    // The macro moves `i` past the character it reads, so the start is kept for the return. With a
    // whitespace property and "  ab", reading 'a' moves `i` to 3 but the span is 2.
    const int32_t start = i;
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, len, c);
    if (!HoldsFor(static_cast<int>(c))) return start;
  }
  // A negative length skips the loop and counts as empty.
  return len < 0 ? 0 : len;
}

UnicodeText::const_iterator UnicodeProperty::Span(
    const UnicodeText::const_iterator& begin,
    const UnicodeText::const_iterator& end) const {
  UnicodeText::const_iterator it = begin;
  while (it < end && HoldsFor(it)) ++it;
  return it;
}

int UnicodeProperty::BackSpan(const char* text, int len) const {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  int32_t i = len;
  while (i > 0) {
    const int32_t before = i;
    UChar32 c;
    // Steps `i` back to the start of the preceding character, leaving `before` at its end. For
    // whitespace in "ab  ", reading 'b' stops with `before` 2, and the span is 4 - 2 = 2.
    U8_PREV_OR_FFFD(s, 0, i, c);
    if (!HoldsFor(static_cast<int>(c))) return len - before;
  }
  return len < 0 ? 0 : len;
}

int UnicodeProperty::SpanNot(const char* text, int len) const {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  int32_t i = 0;
  while (i < len) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, len, c);
    if (HoldsFor(static_cast<int>(c))) return start;
  }
  return len < 0 ? 0 : len;
}

UnicodeText::const_iterator UnicodeProperty::SpanNot(
    const UnicodeText::const_iterator& begin,
    const UnicodeText::const_iterator& end) const {
  UnicodeText::const_iterator it = begin;
  while (it < end && !HoldsFor(it)) ++it;
  return it;
}

size_t UnicodeProperty::Count(absl::string_view text) const {
  size_t count = 0;
  // The decoding macros index with int32_t, so a long text is counted piece by piece, each piece
  // small enough for that.
  utf8_pieces::ForEach(text, [this, &count](absl::string_view piece) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(piece.data());
    const int32_t length = static_cast<int32_t>(piece.size());
    int32_t i = 0;
    while (i < length) {
      UChar32 c;
      U8_NEXT_OR_FFFD(s, i, length, c);
      count += HoldsFor(static_cast<int>(c));
    }
  });
  return count;
}

// ------------------------------------------------ UTF8StateTableProperty

UTF8StateTableProperty::UTF8StateTableProperty(
    const UTF8StateMachineObj* property, const UTF8StateMachineObj* scan,
    const UTF8StateMachineObj* scan_not)
    : property_(property), scan_(scan), scan_not_(scan_not) {}

// HasGenericProperty and Span choose the table kind by testing the one-byte pointers for null, so
// an object built here depends on those being null.
UTF8StateTableProperty::UTF8StateTableProperty(
    const UTF8StateMachineObj_2* property, const UTF8StateMachineObj_2* scan,
    const UTF8StateMachineObj_2* scan_not)
    : property_2_(property), scan_2_(scan), scan_not_2_(scan_not) {}

UTF8StateTableProperty::~UTF8StateTableProperty() = default;

// The table walk is given no length, so `text` must hold at least one whole character; both
// callers see to that.
bool UTF8StateTableProperty::HasGenericProperty(const char* text) const {
  return property_ != nullptr
             ? UTF8HasGenericProperty(*property_, text)
             : UTF8HasGenericPropertyTwoByte(*property_2_, text);
}

bool UTF8StateTableProperty::HoldsFor(int c) const {
  char buf[UTFmax];
  const Rune r = c;
  runetochar(buf, &r);
  return HasGenericProperty(buf);
}

bool UTF8StateTableProperty::HoldsFor(
    const UnicodeText::const_iterator& it) const {
  // Passes on the bytes at the iterator as they stand, which spares decoding the character and
  // encoding it again.
  return HoldsFor(it.rest());
}

bool UTF8StateTableProperty::HoldsFor(absl::string_view text) const {
  if (text.empty()) return false;
  // Guards the walk against reading past the end: a lead byte that announces three bytes, with
  // only two present, answers false.
  if (static_cast<size_t>(
          TableLeadLength(static_cast<unsigned char>(text[0]))) >
      text.size()) {
    return false;
  }
  return HasGenericProperty(text.data());
}

int UTF8StateTableProperty::Span(const char* text, int len) const {
  // Besides the empty case, this keeps a negative length from becoming a huge size in the view
  // below.
  if (len <= 0) return 0;
  int consumed = 0;
  const absl::string_view s(text, len);
  if (scan_ != nullptr) {
    UTF8GenericScan(scan_, s, &consumed);
  } else {
    UTF8GenericScanTwoByte(scan_2_, s, &consumed);
  }
  return consumed;
}

UnicodeText::const_iterator UTF8StateTableProperty::Span(
    const UnicodeText::const_iterator& begin,
    const UnicodeText::const_iterator& end) const {
  if (!(begin < end)) return begin;
  UnicodeText::const_iterator it = begin;
  // The scan counts bytes, so the iterator can jump there directly; it stays valid because the
  // scan stops between characters.
  it.it_ += Span(begin.it_, static_cast<int>(end.it_ - begin.it_));
  return it;
}

int UTF8StateTableProperty::SpanNot(const char* text, int len) const {
  // The negative scanner is optional; without one, the base loop tests each character. The
  // qualified call is needed, as a plain one would dispatch back to this method.
  if (scan_not_ == nullptr && scan_not_2_ == nullptr) {
    return UnicodeProperty::SpanNot(text, len);
  }
  if (len <= 0) return 0;
  int consumed = 0;
  const absl::string_view s(text, len);
  if (scan_not_ != nullptr) {
    UTF8GenericScan(scan_not_, s, &consumed);
  } else {
    UTF8GenericScanTwoByte(scan_not_2_, s, &consumed);
  }
  return consumed;
}

UnicodeText::const_iterator UTF8StateTableProperty::SpanNot(
    const UnicodeText::const_iterator& begin,
    const UnicodeText::const_iterator& end) const {
  // Tested here as well, although the byte form would cope: the base iterator loop asks HoldsFor
  // on the raw bytes, where the byte loop decodes and re-encodes each character.
  if (scan_not_ == nullptr && scan_not_2_ == nullptr) {
    return UnicodeProperty::SpanNot(begin, end);
  }
  if (!(begin < end)) return begin;
  UnicodeText::const_iterator it = begin;
  it.it_ += SpanNot(begin.it_, static_cast<int>(end.it_ - begin.it_));
  return it;
}

// ------------------------------------------- NegatedProperty, UnionProperty

NegatedProperty::~NegatedProperty() = default;

// A value the wrapped property rejects for not being a character at all therefore answers true
// here.
bool NegatedProperty::HoldsFor(int c) const { return !p_.HoldsFor(c); }

int NegatedProperty::Span(const char* text, int len) const {
  // A run of characters with the negated property is a run without the wrapped one, so the two
  // spans trade places.
  return p_.SpanNot(text, len);
}

int NegatedProperty::SpanNot(const char* text, int len) const {
  return p_.Span(text, len);
}

UnionProperty::~UnionProperty() = default;

bool UnionProperty::HoldsFor(int c) const {
  return a_.HoldsFor(c) || b_.HoldsFor(c);
}

int UnionProperty::Span(const char* text, int len) const {
  int offset = 0;
  // Each round takes a run of one property and then a run of the other, until neither advances.
  // With letters and digits, "ab12c!" gives 2 + 2, then 1 + 0, then nothing: 5.
  while (offset < len) {
    const int e = a_.Span(text + offset, len - offset);
    const int d = b_.Span(text + offset + e, len - offset - e);
    offset += e + d;
    if (e == 0 && d == 0) break;
  }
  return offset;
}

int UnionProperty::SpanNot(const char* text, int len) const {
  // The second scan looks only at the prefix the first one left, so the result is the shorter of
  // the two. With letters and digits, "!!1a" gives 3 and then 2.
  return b_.SpanNot(text, a_.SpanNot(text, len));
}

int UnionProperty::BackSpan(const char* text, int len) const {
  int prefix = len;
  // The mirror image of Span: `prefix` is what remains in front of the run, and each round
  // shortens it from the end.
  while (prefix > 0) {
    const int e = a_.BackSpan(text, prefix);
    const int f = b_.BackSpan(text, prefix - e);
    prefix -= e + f;
    if (e == 0 && f == 0) break;
  }
  return len - (prefix < 0 ? 0 : prefix);
}

// -------------------------------------------- EnumeratedUnicodeProperty

EnumeratedUnicodeProperty::EnumeratedUnicodeProperty() {
  rows_.reserve(10);
  rows_.emplace_back();
  // Row 0 is the root of the trie. A cell holds 0 for no entry, -1 where a listed character ends,
  // or the index of the next row; 0 is free to mean "none" because no cell leads back to the root.
  rows_[0].fill(0);
}

EnumeratedUnicodeProperty::EnumeratedUnicodeProperty(const int* codepoints,
                                                     int n)
    : EnumeratedUnicodeProperty() {
  for (int i = 0; i < n; ++i) AddOneChar(codepoints[i]);
}

EnumeratedUnicodeProperty::EnumeratedUnicodeProperty(
    absl::string_view codepoints)
    : EnumeratedUnicodeProperty() {
  // Valid text is what lets the lead byte alone give the length below; ill-formed input is fatal.
  CHECK(UniLib::IsStructurallyValid(codepoints));
  size_t i = 0;
  while (i < codepoints.size()) {
    const unsigned char c = static_cast<unsigned char>(codepoints[i]);
    const int len = c < 0xC2 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    AddOneUtf8Char(codepoints.data() + i, len);
    i += len;
  }
}

EnumeratedUnicodeProperty::~EnumeratedUnicodeProperty() = default;

void EnumeratedUnicodeProperty::AddOneChar(int c) {
  // Surrogates and values outside 0 to 0x10FFFF have no UTF-8 form. Adding one is fatal, while
  // asking about one in HoldsFor just answers false.
  const bool is_error =
      c < 0 || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF;
  CHECK(!is_error);
  char buf[UTFmax];
  const Rune r = c;
  AddOneUtf8Char(buf, runetochar(buf, &r));
}

void EnumeratedUnicodeProperty::AddOneUtf8Char(const char* bytes, int len) {
  int row = 0;
  // Adding é (C3 A9) to an empty trie makes row 1 for C3 and marks A9 there with -1; è (C3 A8)
  // then reuses row 1.
  for (int i = 0; i < len; ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    const int m = rows_[row][b];
    if (m >= 1) {
      CHECK(i < len - 1) << " : " << (i + 1) << "-byte UTF-8 sequence ("
                         << absl::CEscape(absl::string_view(bytes, i + 1))
                         << ") is prefix of previously-seen UTF-8 sequence(s)";
      row = m;
      continue;
    }
    if (i == len - 1) {
      // Adding the same character again stores -1 over -1, so duplicates do no harm.
      rows_[row][b] = -1;
      return;
    }
    CHECK(m == 0) << " : UTF-8 sequence is extension of previously-seen "
                  << (i + 1) << "-byte UTF-8 sequence ("
                  << absl::CEscape(absl::string_view(bytes, i + 1)) << ")";
    const int next = static_cast<int>(rows_.size());
    // Cells are int16_t, so a higher row index could not be stored.
    CHECK_LE(next, 32767) << "too many trie rows";
    rows_.emplace_back();
    rows_.back().fill(0);
    // The cell is looked up anew by index because adding a row may have moved the others; a
    // reference taken earlier could dangle.
    rows_[row][b] = static_cast<int16_t>(next);
    row = next;
  }
}

bool EnumeratedUnicodeProperty::Lookup(const unsigned char* bytes,
                                       int len) const {
  int row = 0;
  for (int i = 0; i < len && i < 4; ++i) {
    const int m = rows_[row][bytes[i]];
    // Stops at the end of the first character, so bytes after it do not matter.
    if (m == -1) return true;
    if (m == 0) return false;
    if (i == 3) return true;
    row = m;
  }
  // The bytes ran out in the middle of a listed character.
  return false;
}

bool EnumeratedUnicodeProperty::HoldsFor(int c) const {
  if (c < 0 || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return false;
  char buf[UTFmax];
  const Rune r = c;
  const int n = runetochar(buf, &r);
  return Lookup(reinterpret_cast<const unsigned char*>(buf), n);
}

bool EnumeratedUnicodeProperty::HoldsFor(absl::string_view text) const {
  // The whole view must be valid, not just its first character: a listed é followed by a stray FF
  // byte answers false.
  if (text.empty() || !UniLib::IsStructurallyValid(text)) return false;
  // The trie is at most four bytes deep.
  return Lookup(reinterpret_cast<const unsigned char*>(text.data()),
                static_cast<int>(std::min<size_t>(text.size(), UTFmax)));
}
