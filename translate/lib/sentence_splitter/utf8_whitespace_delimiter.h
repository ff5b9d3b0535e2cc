// An absl::StrSplit delimiter that cuts at every single white-space
// character (so runs of white space give empty pieces), optionally not at
// line feeds.
//
//   absl::StrSplit(text, UTF8WhitespaceDelimiter(/*no_newline=*/true),
//                  absl::SkipEmpty());
#ifndef TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_UTF8_WHITESPACE_DELIMITER_H_
#define TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_UTF8_WHITESPACE_DELIMITER_H_

#include <cstddef>

#include "absl/strings/string_view.h"

namespace i18n_utils {
class UnicodeSet;
}

namespace translate::sentence_splitter {

class UTF8WhitespaceDelimiter {
 public:
  explicit UTF8WhitespaceDelimiter(bool no_newline);
  // The white-space character at `pos`, else the first one after the run of
  // other characters there; empty at the end of `text` when none is left.
  absl::string_view Find(absl::string_view text, size_t pos) const;

 private:
  const i18n_utils::UnicodeSet* whitespace_;
};

}  // namespace translate::sentence_splitter

#endif  // TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_UTF8_WHITESPACE_DELIMITER_H_
