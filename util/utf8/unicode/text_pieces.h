// Pieces of a long UTF-8 text for the engine's int-length functions.
//
// The UTF-8 checks, scans and conversions count bytes in int. A text of
// 2 GiB or more is taken in pieces below that limit. A piece ends where a
// character starts (and not before a half-width voiced sound mark, which the
// Japanese lower-casing joins to the kana before it), or inside a run of
// eight or more continuation bytes, which no decoder joins to either side.
// So every check, span and per-character conversion gives over the pieces in
// turn exactly what it gives over the whole text.
//
//   size_t span = utf8_pieces::Span(text, [](absl::string_view piece) {
//     return Check(piece.data(), static_cast<int>(piece.size()));
//   });
//
// Texts of at most MaxLength() bytes are one piece: the short path costs a
// comparison.
#ifndef UTIL_UTF8_UNICODE_TEXT_PIECES_H_
#define UTIL_UTF8_UNICODE_TEXT_PIECES_H_

#include <cstddef>

#include "absl/strings/string_view.h"

namespace utf8_pieces {

// The length of a piece (1 GiB, well below INT_MAX): a piece may be a few
// bytes longer or shorter, to end in the right place, and up to 4 KiB
// shorter or longer to keep a sound mark with its kana.
size_t MaxLength();
// Pieces of about n bytes instead (n >= 1), so that tests meet many piece
// ends on short texts; 0 restores the default. Not for concurrent use.
void SetMaxLengthForTesting(size_t n);

// The first piece of `text`: the whole text when it is short enough.
absl::string_view First(absl::string_view text);
// The last piece of `text`, for walks from the end.
absl::string_view Last(absl::string_view text);

// Calls fn(piece) for the pieces of `text` in order.
template <typename Fn>
void ForEach(absl::string_view text, Fn fn) {
  while (!text.empty()) {
    const absl::string_view piece = First(text);
    fn(piece);
    text.remove_prefix(piece.size());
  }
}

// The length of the prefix of `text` that passes: span(piece) says how many
// leading bytes of a piece pass; a piece that does not pass whole ends it.
template <typename Fn>
size_t Span(absl::string_view text, Fn span) {
  size_t done = 0;
  while (done < text.size()) {
    const absl::string_view piece = First(text.substr(done));
    const size_t n = span(piece);
    done += n;
    if (n < piece.size()) break;
  }
  return done;
}

// The same from the end: back_span(piece) says how many trailing bytes of a
// piece pass.
template <typename Fn>
size_t BackSpan(absl::string_view text, Fn back_span) {
  size_t done = 0;
  while (done < text.size()) {
    const absl::string_view piece = Last(text.substr(0, text.size() - done));
    const size_t n = back_span(piece);
    done += n;
    if (n < piece.size()) break;
  }
  return done;
}

}  // namespace utf8_pieces

#endif  // UTIL_UTF8_UNICODE_TEXT_PIECES_H_
