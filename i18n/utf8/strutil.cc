/*
 * Works through UTF-8 text in steps of whole characters to split, trim, collapse and compare it.
 * Each delimiter's Find returns a view into the text it was given, and an empty view at the text's
 * end tells the splitter to stop. The functions that repair ill-formed input do so first, keeping
 * its byte length, and then alternate scans over runs with and without a property. Those scans
 * must reach the end of valid text between them, or the loops built on them would not advance. The
 * log rate limiters are the state that calls share.
 */
#include "i18n/utf8/strutil.h"

#include <algorithm>
#include <cstring>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "i18n/utf8/encodingutils.h"
#include "strings/encoding/log_excerpt.h"
#include "unicode/utf8.h"
#include "util/utf8/unicode/text_pieces.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unilib.h"

namespace {

// The empty view at the end of `text`: no delimiter follows.
absl::string_view End(absl::string_view text) {
  // A default-constructed view will not do: absl::StrSplit recognises the end by comparing the
  // view's data pointer with the end of the text.
  return absl::string_view(text.data() + text.size(), 0);
}

// A property's spans over texts of any length.
size_t SpanOf(const UnicodeProperty& p, absl::string_view text) {
  // The property's methods count in int, so the text is handed over piece by piece and the result
  // is a size_t.
  return utf8_pieces::Span(text, [&p](absl::string_view piece) -> size_t {
    return p.Span(piece.data(), static_cast<int>(piece.size()));
  });
}

size_t SpanNotOf(const UnicodeProperty& p, absl::string_view text) {
  return utf8_pieces::Span(text, [&p](absl::string_view piece) -> size_t {
    return p.SpanNot(piece.data(), static_cast<int>(piece.size()));
  });
}

// The result counts bytes back from the end of `text`; it is not an offset from the start.
size_t BackSpanOf(const UnicodeProperty& p, absl::string_view text) {
  return utf8_pieces::BackSpan(text, [&p](absl::string_view piece) -> size_t {
    return p.BackSpan(piece.data(), static_cast<int>(piece.size()));
  });
}

// Repairs of ill-formed input are logged with a bounded excerpt of it, at
// most once a minute.
void LogNotValid(absl::string_view text) {
  // One limiter serves every caller of this function, so a repair in one operation can hold back
  // the line of another.
  static TOLVAx_strings::LogRateLimit limit;
  if (!limit.Due()) return;
  LOG(ERROR) << " Not Structurally Valid: "
             << TOLVAx_strings::LogExcerpt(text);
}

}  // namespace

// ------------------------------------------------------------ delimiters

absl::string_view UTF8StringUtils::UnicodePropertyDelimiter::Find(
    absl::string_view text, size_t pos) const {
  // substr() throws for a position past the end; once clamped, such a position gives an empty
  // `rest` and so End(text).
  pos = std::min(pos, text.size());
  const absl::string_view rest = text.substr(pos);
  const size_t b = SpanNotOf(*property_, rest);
  if (b == rest.size()) return End(text);
  const size_t c = SpanOf(*property_, rest.substr(b));
  // For "a  b" from 0, b is 1 and c is 2, and the two spaces come back as one delimiter. With b >
  // 0 and c == 0 the view is empty and marks where the scans stopped: the text is cut there
  // without losing a byte, and the next call starts at that spot.
  if (b != 0 || c != 0) return rest.substr(b, c);
  // Neither scan moves: an ill-formed byte stops both.
  static TOLVAx_strings::LogRateLimit limit;
  if (!limit.Due()) return End(text);
  // The validity check may read the whole text, so it waits until the limiter has let the message
  // through.
  if (UniLib::IsStructurallyValid(text)) {
    LOG(ERROR) << "Structurally Valid: " << TOLVAx_strings::LogExcerpt(text);
    LOG(ERROR) << "But we can find neither matching nor non-matching text at "
                  "position "
               << pos << ", which should never happen.";
  } else {
    LOG(ERROR) << "Not Structurally Valid: "
               << TOLVAx_strings::LogExcerpt(text) << " Failure at position "
               << pos;
  }
  // The remaining text becomes the last piece. An empty view at `pos` would leave the splitter at
  // the same position for ever.
  return End(text);
}

UTF8StringUtils::UTF8WhitespaceDelimiter::UTF8WhitespaceDelimiter()
    : UnicodePropertyDelimiter(UnicodeProps::Whitespace()) {}

absl::string_view UTF8StringUtils::AnyOfUTF8Delimiter::Find(
    absl::string_view text, size_t pos) const {
  size_t i = std::min(pos, text.size());
  while (i < text.size()) {
    // Clipped to the bytes left, so that a character cut off at the end does not carry `i` past
    // the text.
    const size_t n =
        std::min<size_t>(UniLib::LeadByteLength(text[i]), text.size() - i);
    const absl::string_view ch = text.substr(i, n);
    // The explicit length lets a NUL character be looked up like any other.
    if (delimiters_.find(ch.data(), 0, ch.size()) != std::string::npos) {
      return ch;
    }
    i += n;
  }
  return End(text);
}

UTF8StringUtils::FixedUTF8Length::FixedUTF8Length(int length)
    : length_(length) {
  // With a length of 0, Find would return an empty view at `pos` and the splitter would not
  // advance.
  CHECK_LT(0, length);
}

absl::string_view UTF8StringUtils::FixedUTF8Length::Find(
    absl::string_view text, size_t pos) const {
  pos = std::min(pos, text.size());
  absl::string_view rest = text.substr(pos);
  // A character takes at least one byte, so fewer bytes than `length_` cannot fill a piece. Enough
  // bytes prove nothing: the six bytes of "中文" pass for a length of 4 and run out in the loop
  // below.
  if (rest.size() < static_cast<size_t>(length_)) return End(text);
  const char* cursor = rest.data();
  size_t left = rest.size();
  for (int i = 0; i < length_; ++i) {
    if (left == 0) return End(text);
    AdvanceOneChar(&cursor, &left);
  }
  if (left == 0) return End(text);
  // An empty view cuts without dropping anything. "abcdef" with length 4 is cut at offset 4; the
  // next call finds two bytes left and returns End(text), which leaves "ef" as the last piece.
  return absl::string_view(cursor, 0);
}

// ------------------------------------------------------------ whitespace

void UTF8StringUtils::StripUTF8Whitespace(absl::string_view text, char* dest) {
  const char* src = text.data();
  CHECK(src != dest);
  const size_t len = text.size();
  if (!UniLib::IsStructurallyValid(text)) {
    LogNotValid(text);
    // The repair needs writable bytes, so it is done in `dest`, which is then both source and
    // target. A one-byte replacement keeps `len` valid.
    memmove(dest, src, len);
    utf8_pieces::ForEach(absl::string_view(dest, len),
                         [dest](absl::string_view piece) {
                           char* p = dest + (piece.data() - dest);
                           const int n = static_cast<int>(piece.size());
                           UniLib::CoerceToStructurallyValid(p, n, ' ', p, n);
                         });
    src = dest;
  }
  size_t in = 0;
  size_t out = 0;
  // `out` does not overtake `in`, so compacting within one buffer overwrites just bytes already
  // read. For " x y " the words land at 0 and 1 and the NUL at 2.
  while (in < len) {
    const size_t word = UnicodeProps::SpanUTF8NotWhitespace(
        absl::string_view(src + in, len - in));
    memmove(dest + out, src + in, word);
    out += word;
    in += word;
    in += UnicodeProps::SpanUTF8Whitespace(
        absl::string_view(src + in, len - in));
  }
  dest[out] = '\0';
}

std::string UTF8StringUtils::StripUTF8Whitespace(absl::string_view src) {
  std::string out(src.size() + 1, '\0');
  StripUTF8Whitespace(src, out.data());
  // The buffer form returns no length, so it is read back from the NUL.
  out.resize(strlen(out.c_str()));
  return out;
}

std::string UTF8StringUtils::TrimUTF8Whitespace(const char* text, int len) {
  // A negative `len` counts as an empty text.
  return TrimPropertySequences(absl::string_view(text, std::max(len, 0)),
                               UnicodeProps::Whitespace());
}

std::string UTF8StringUtils::TrimUTF8Whitespace(absl::string_view text) {
  return TrimPropertySequences(text, UnicodeProps::Whitespace());
}

std::string UTF8StringUtils::TrimPropertySequences(absl::string_view text,
                                                   const UnicodeProperty& p) {
  if (UniLib::IsStructurallyValid(text)) {
    return std::string(TrimPropertySequencesFast(text, p));
  }
  LogNotValid(text);
  std::string copy(text);
  UniLib::CoerceToStructurallyValid(&copy, ' ');
  // The view points into `copy`, so it must become a string before `copy` goes away.
  return std::string(TrimPropertySequencesFast(copy, p));
}

absl::string_view UTF8StringUtils::TrimPropertySequencesFast(
    absl::string_view text, const UnicodeProperty& p) {
  const size_t b = SpanOf(p, text);
  if (b == text.size()) return absl::string_view();
  // Scanning back from the end of what is left after `b` keeps the two runs apart. "  x\t" gives b
  // = 2 and e = 1, which leaves 4 - 2 - 1 = 1 byte.
  const size_t e = BackSpanOf(p, text.substr(b));
  return text.substr(b, text.size() - b - e);
}

void UTF8StringUtils::RemoveExtraUTF8Whitespace(std::string* s) {
  CHECK(s);
  if (s->empty()) return;
  if (!UniLib::IsStructurallyValid(*s)) {
    LogNotValid(*s);
    UniLib::CoerceToStructurallyValid(s, ' ');
  }
  char* const data = s->data();
  const size_t len = s->size();
  auto rest = [data, len](size_t from) {
    return absl::string_view(data + from, len - from);
  };
  size_t in = UnicodeProps::SpanUTF8Whitespace(rest(0));
  size_t out = 0;
  bool space_pending = false;
  while (in < len) {
    const size_t word = UnicodeProps::SpanUTF8NotWhitespace(rest(in));
    // The space is written once another word is known to follow, so a trailing run leaves none. It
    // fits because the run it stands for took at least one byte.
    if (space_pending) data[out++] = ' ';
    memmove(data + out, data + in, word);
    out += word;
    in += word;
    const size_t space = UnicodeProps::SpanUTF8Whitespace(rest(in));
    in += space;
    space_pending = space > 0;
  }
  s->resize(out);
}

std::string UTF8StringUtils::ReplacePropertySequences(
    absl::string_view text, const UnicodeProperty& p,
    absl::string_view replacement) {
  if (!UniLib::IsStructurallyValid(text)) return std::string(text);
  std::string out;
  const size_t len = text.size();
  size_t pos = 0;
  while (pos < len) {
    // Each round takes a run, possibly empty, and the gap after it. "a  b" with "_" gives n = 0, m
    // = 1, then n = 2, m = 1, and so "a_b".
    const size_t n = SpanOf(p, text.substr(pos));
    if (n > 0) out.append(replacement.data(), replacement.size());
    const size_t m = SpanNotOf(p, text.substr(pos + n));
    if (m > 0) out.append(text.data() + pos + n, m);
    if (n + m == 0) {
      // A character the property's scans cannot take; keep it as is.
      out.append(text.data() + pos, len - pos);
      break;
    }
    pos += n + m;
  }
  return out;
}

// ------------------------------------------------------------ the rest

size_t UTF8StringUtils::CommonUTF8PrefixLength(absl::string_view a,
                                               absl::string_view b) {
  size_t count = 0;
  size_t i = 0;
  while (i < a.size() && i < b.size()) {
    const size_t n = UniLib::LeadByteLength(a[i]);
    if (n != static_cast<size_t>(UniLib::LeadByteLength(b[i]))) break;
    // A character must fit in both texts before memcmp may read its `n` bytes.
    if (i + n > a.size() || i + n > b.size()) break;
    if (memcmp(a.data() + i, b.data() + i, n) != 0) break;
    ++count;
    i += n;
  }
  return count;
}

bool UTF8StringUtils::IsFirstCharChinese(const char* text, size_t len) {
  return len > 0 &&
         UnicodeProps::IsUTF8ChineseLetter(absl::string_view(text, len));
}

bool UTF8StringUtils::IsFirstCharJapanese(const char* text, size_t len) {
  return len > 0 &&
         UnicodeProps::IsUTF8JapaneseLetter(absl::string_view(text, len));
}

bool UTF8StringUtils::IsFirstCharKorean(const char* text, size_t len) {
  return len > 0 &&
         UnicodeProps::IsUTF8KoreanLetter(absl::string_view(text, len));
}

void UTF8StringUtils::AdvanceOneChar(const char** cursor, size_t* len) {
  if (*len == 0) return;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(*cursor);
  // Four bytes hold the longest UTF-8 character, and the clipped value fits the int32_t index that
  // U8_FWD_1 works with.
  const int32_t length = static_cast<int32_t>(std::min<size_t>(*len, 4));
  int32_t i = 0;
  U8_FWD_1(s, i, length);
  *cursor += i;
  *len -= i;
}
