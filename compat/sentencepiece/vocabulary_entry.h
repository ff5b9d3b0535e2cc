// The rules every reader of a model's vocabulary (a SentencePiece model, a
// word-piece model, a plain-text vocabulary) asks before it builds anything
// from it: the whole vocabulary is at most kMaxVocabularyBytes, and each
// entry (a piece, a word piece, a line) is text of at most
// kMaxVocabularyEntryBytes. A vocabulary past them is damage, refused before
// a table, a trie or a copy of it is made. They stand beside the
// SentencePiece loader, the lowest of their readers.
//
//   RETURN_IF_ERROR(sentencepiece::CheckVocabularyBytes(bytes.size()));
//   for (int i = 0; i < pieces.size(); ++i) {
//     RETURN_IF_ERROR(sentencepiece::CheckVocabularyEntry(pieces[i], i));
//   }
//   ASSIGN_OR_RETURN(int64_t count, sentencepiece::CountModelPieces(bytes));
#ifndef TOLVA_COMPAT_SENTENCEPIECE_VOCABULARY_ENTRY_H_
#define TOLVA_COMPAT_SENTENCEPIECE_VOCABULARY_ENTRY_H_

#include <cstddef>
#include <cstdint>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace sentencepiece {

// Bytes of the longest vocabulary entry: a model's longest sentence is a
// few hundred pieces, and a piece is a word or a part of one.
inline constexpr size_t kMaxVocabularyEntryBytes = 1024;

// Bytes of the largest vocabulary file. A SentencePiece model of 32,000
// pieces weighs about 0.8 MB, one of 64,000 about 1.5 MB, and a word-piece
// vocabulary of 32,000 lines about 0.3 MB; the bound leaves more than twice
// the largest of them.
inline constexpr size_t kMaxVocabularyBytes = size_t{4} << 20;

// OK for a vocabulary file of at most kMaxVocabularyBytes; otherwise
// INVALID_ARGUMENT naming its size.
absl::Status CheckVocabularyBytes(size_t bytes);

// OK for an entry of at most kMaxVocabularyEntryBytes of valid UTF-8
// without a NUL; otherwise INVALID_ARGUMENT naming entry `index` (as its
// reader counts) and the fault.
absl::Status CheckVocabularyEntry(absl::string_view entry, int64_t index);

// The pieces of a serialized SentencePiece model, counted from its bytes
// without parsing or loading it, so that its size can be judged against
// the model that reads it before anything is built; INVALID_ARGUMENT for
// bytes that are no message.
absl::StatusOr<int64_t> CountModelPieces(absl::string_view serialized);

namespace internal {

// The length of the valid UTF-8 character at the start of `text`, or 0 when
// it does not start with one (overlong forms, surrogates and values above
// U+10FFFF are not valid). `text` must not be empty.
int ValidUtf8CharLength(absl::string_view text);

}  // namespace internal
}  // namespace sentencepiece

#endif  // TOLVA_COMPAT_SENTENCEPIECE_VOCABULARY_ENTRY_H_
