/*
 * Finds the next white-space character for absl::StrSplit by measuring byte runs inside or outside
 * a set chosen at construction. StrSplit calls Find again after each delimiter, and an empty
 * result at the end of the text stops it.
 */
#include "translate/lib/sentence_splitter/utf8_whitespace_delimiter.h"

#include <memory>

#include "absl/log/log.h"
#include "i18n/utf8/unicodeset.h"
#include "unicode/uniset.h"

namespace translate::sentence_splitter {
namespace {

// Built on the first call and kept for the life of the process, because delimiters hold a plain
// pointer to it.
const i18n_utils::UnicodeSet& WhitespaceNoNewline() {
  static const auto* set = [] {
    // The shared set is frozen; edit a thawed copy.
    std::unique_ptr<icu::UnicodeSet> s(i18n_utils::Whitespace().icu_set().cloneAsThawed());
    s->remove(0x0A);
    return new i18n_utils::UnicodeSet(*s);
  }();
  return *set;
}

}  // namespace

UTF8WhitespaceDelimiter::UTF8WhitespaceDelimiter(bool no_newline)
    : whitespace_(no_newline ? &WhitespaceNoNewline() : &i18n_utils::Whitespace()) {}

absl::string_view UTF8WhitespaceDelimiter::Find(absl::string_view text, size_t pos) const {
  if (pos >= text.size()) return absl::string_view(text.data() + text.size(), 0);
  const char* start = text.data() + pos;
  const int rest = static_cast<int>(text.size() - pos);
  int ws = whitespace_->Span(start, rest);
  // The run length is in bytes, so the loop takes the lead byte and its continuation bytes: 3 for
  // U+3000.
  if (ws > 0) {
    // One character only: each is a delimiter of its own.
    int len = 1;
    while (len < ws && (static_cast<unsigned char>(start[len]) & 0xC0) == 0x80) ++len;
    if (VLOG_IS_ON(10)) {
      int word = whitespace_->SpanNot(start + len, rest - len);
      VLOG(10) << "Word '" << absl::string_view(start + len, word) << "'";
    }
    return absl::string_view(start, len);
  }
  int word = whitespace_->SpanNot(start, rest);
  if (word >= rest) return absl::string_view(text.data() + text.size(), 0);
  int ws_after = whitespace_->Span(start + word, rest - word);
  // For "ab", U+3000 and a space, word is 2, ws_after 4 and len 3.
  int len = 1;
  while (len < ws_after && (static_cast<unsigned char>(start[word + len]) & 0xC0) == 0x80) ++len;
  return absl::string_view(start + word, len);
}

}  // namespace translate::sentence_splitter
