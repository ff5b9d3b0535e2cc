#include "i18n/utf8/strutil.h"

#include <algorithm>
#include <cstring>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "i18n/utf8/encodingutils.h"
#include "unicode/utf8.h"
#include "util/utf8/internal/unicodeprops.h"
#include "util/utf8/internal/unilib.h"

namespace {

// The empty view at the end of `text`: no delimiter follows.
absl::string_view End(absl::string_view text) {
  return absl::string_view(text.data() + text.size(), 0);
}

int LeadByteLength(const char* p) {
  return static_cast<int>(EncodingUtils::AdvanceOneUTF8Character(p) - p);
}

int Len(absl::string_view s) { return static_cast<int>(s.size()); }

void LogNotValid(absl::string_view text) {
  LOG(ERROR) << " Not Structurally Valid: " << text;
}

}  // namespace

// ------------------------------------------------------------ delimiters

absl::string_view UTF8StringUtils::UnicodePropertyDelimiter::Find(
    absl::string_view text, size_t pos) const {
  pos = std::min(pos, text.size());
  const absl::string_view rest = text.substr(pos);
  const int b = property_->SpanNot(rest.data(), Len(rest));
  if (b == Len(rest)) return End(text);
  const int c = property_->Span(rest.data() + b, Len(rest) - b);
  if (b != 0 || c != 0) return rest.substr(b, c);
  // Neither scan moves: an ill-formed byte stops both.
  if (UniLib::IsStructurallyValid(text)) {
    LOG(ERROR) << "Structurally Valid: '" << text << "'";
    LOG(ERROR) << "But we can find neither matching nor non-matching text at "
                  "position "
               << pos << ", which should never happen.";
  } else {
    LOG(ERROR) << "Not Structurally Valid: '" << text
               << "' Failure at position " << pos;
  }
  return End(text);
}

UTF8StringUtils::UTF8WhitespaceDelimiter::UTF8WhitespaceDelimiter()
    : UnicodePropertyDelimiter(UnicodeProps::Whitespace()) {}

absl::string_view UTF8StringUtils::AnyOfUTF8Delimiter::Find(
    absl::string_view text, size_t pos) const {
  size_t i = std::min(pos, text.size());
  while (i < text.size()) {
    const size_t n =
        std::min<size_t>(LeadByteLength(text.data() + i), text.size() - i);
    const absl::string_view ch = text.substr(i, n);
    if (delimiters_.find(ch.data(), 0, ch.size()) != std::string::npos) {
      return ch;
    }
    i += n;
  }
  return End(text);
}

UTF8StringUtils::FixedUTF8Length::FixedUTF8Length(int length)
    : length_(length) {
  CHECK_LT(0, length);
}

absl::string_view UTF8StringUtils::FixedUTF8Length::Find(
    absl::string_view text, size_t pos) const {
  pos = std::min(pos, text.size());
  absl::string_view rest = text.substr(pos);
  if (rest.size() < static_cast<size_t>(length_)) return End(text);
  const char* cursor = rest.data();
  size_t left = rest.size();
  for (int i = 0; i < length_; ++i) {
    if (left == 0) return End(text);
    AdvanceOneChar(&cursor, &left);
  }
  if (left == 0) return End(text);
  return absl::string_view(cursor, 0);
}

// ------------------------------------------------------------ whitespace

void UTF8StringUtils::StripUTF8Whitespace(absl::string_view text, char* dest) {
  const char* src = text.data();
  CHECK(src != dest);
  const int len = Len(text);
  if (!UniLib::IsStructurallyValid(text)) {
    LogNotValid(text);
    UniLib::CoerceToStructurallyValid(src, len, ' ', dest, len);
    src = dest;
  }
  int in = 0;
  int out = 0;
  while (in < len) {
    const int word = UnicodeProps::SpanUTF8NotWhitespace(src + in, len - in);
    memmove(dest + out, src + in, word);
    out += word;
    in += word;
    in += UnicodeProps::SpanUTF8Whitespace(src + in, len - in);
  }
  dest[out] = '\0';
}

std::string UTF8StringUtils::StripUTF8Whitespace(absl::string_view src) {
  std::string out(src.size() + 1, '\0');
  StripUTF8Whitespace(src, out.data());
  out.resize(strlen(out.c_str()));
  return out;
}

std::string UTF8StringUtils::TrimUTF8Whitespace(const char* text, int len) {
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
  return std::string(TrimPropertySequencesFast(copy, p));
}

absl::string_view UTF8StringUtils::TrimPropertySequencesFast(
    absl::string_view text, const UnicodeProperty& p) {
  const int len = Len(text);
  const int b = p.Span(text.data(), len);
  if (b == len) return absl::string_view();
  const int e = p.BackSpan(text.data() + b, len - b);
  return text.substr(b, len - b - e);
}

void UTF8StringUtils::RemoveExtraUTF8Whitespace(std::string* s) {
  CHECK(s);
  if (s->empty()) return;
  if (!UniLib::IsStructurallyValid(*s)) {
    LogNotValid(*s);
    UniLib::CoerceToStructurallyValid(s, ' ');
  }
  char* const data = s->data();
  const int len = Len(*s);
  int in = UnicodeProps::SpanUTF8Whitespace(data, len);
  int out = 0;
  bool space_pending = false;
  while (in < len) {
    const int word = UnicodeProps::SpanUTF8NotWhitespace(data + in, len - in);
    if (space_pending) data[out++] = ' ';
    memmove(data + out, data + in, word);
    out += word;
    in += word;
    const int space = UnicodeProps::SpanUTF8Whitespace(data + in, len - in);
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
  const int len = Len(text);
  int pos = 0;
  while (pos < len) {
    const int n = p.Span(text.data() + pos, len - pos);
    if (n > 0) out.append(replacement.data(), replacement.size());
    const int m = p.SpanNot(text.data() + pos + n, len - pos - n);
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

int UTF8StringUtils::CommonUTF8PrefixLength(absl::string_view a,
                                            absl::string_view b) {
  int count = 0;
  size_t i = 0;
  while (i < a.size() && i < b.size()) {
    const size_t n = LeadByteLength(a.data() + i);
    if (n != static_cast<size_t>(LeadByteLength(b.data() + i))) break;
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
  const int32_t length = static_cast<int32_t>(std::min<size_t>(*len, 4));
  int32_t i = 0;
  U8_FWD_1(s, i, length);
  *cursor += i;
  *len -= i;
}
