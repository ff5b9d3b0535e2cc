// The one bound every reader of a model's vocabulary puts on an entry (a
// SentencePiece piece, a word piece, a line of a plain-text vocabulary):
// no entry is longer than any sentence a model takes, so an entry past it
// is damage, refused before any table is built from it. It stands beside
// the SentencePiece loader, the lowest of its readers.
//
//   for (int i = 0; i < pieces.size(); ++i) {
//     RETURN_IF_ERROR(sentencepiece::CheckVocabularyEntry(pieces[i], i));
//   }
#ifndef TOLVA_COMPAT_SENTENCEPIECE_VOCABULARY_ENTRY_H_
#define TOLVA_COMPAT_SENTENCEPIECE_VOCABULARY_ENTRY_H_

#include <cstddef>
#include <cstdint>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"

namespace sentencepiece {

// Bytes of the longest vocabulary entry: a model's longest sentence is a
// few hundred pieces, and a piece is a word or a part of one.
inline constexpr size_t kMaxVocabularyEntryBytes = 1024;

// OK for an entry of at most kMaxVocabularyEntryBytes; otherwise
// INVALID_ARGUMENT naming entry `index` (as its reader counts) and its size.
inline absl::Status CheckVocabularyEntry(absl::string_view entry, int64_t index) {
  if (entry.size() <= kMaxVocabularyEntryBytes) return absl::OkStatus();
  return absl::InvalidArgumentError(absl::StrCat(
      "Entry ", index, " of the vocabulary is ", entry.size(), " bytes long, more than the ",
      kMaxVocabularyEntryBytes, " bytes of any piece a model takes"));
}

}  // namespace sentencepiece

#endif  // TOLVA_COMPAT_SENTENCEPIECE_VOCABULARY_ENTRY_H_
