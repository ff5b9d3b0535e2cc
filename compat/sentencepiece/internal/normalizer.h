// Normalizer: turns input text into the form a SentencePiece model segments,
// through the model's precompiled character map (a darts-clone double array
// of source strings whose values point at their replacements), with the
// model's whitespace rules: a dummy space before (or after) the text, runs
// of spaces folded, leading and trailing spaces dropped, and spaces written
// as U+2581. It records, for every byte of the result, the byte offset of
// the input it came from.
//
//   Normalizer normalizer(model.normalizer_spec(), model.trainer_spec());
//   RETURN_IF_ERROR(normalizer.status());
//   std::string normalized;
//   std::vector<size_t> norm_to_orig;
//   RETURN_IF_ERROR(normalizer.Normalize(input, &normalized, &norm_to_orig));
//
// Internal to the SentencePiece layer.
#ifndef COMPAT_SENTENCEPIECE_INTERNAL_NORMALIZER_H_
#define COMPAT_SENTENCEPIECE_INTERNAL_NORMALIZER_H_

#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "compat/sentencepiece/vocabulary_entry.h"
#include "darts.h"

namespace sentencepiece {

class NormalizerSpec;
class TrainerSpec;

namespace internal {

// U+2581, which stands for a space in pieces.
inline constexpr absl::string_view kSpaceSymbol = "\xE2\x96\x81";
// U+FFFD, which stands for a byte that starts no valid character.
inline constexpr absl::string_view kReplacementChar = "\xEF\xBF\xBD";

// The byte length a UTF-8 lead byte announces (1 for a stray continuation
// byte), for text already known to be valid.
inline int Utf8LeadLength(unsigned char c) {
  return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

// Finds the longest of a set of strings (the model's user-defined pieces) at
// the start of a text.
class PrefixMatcher {
 public:
  explicit PrefixMatcher(const std::vector<std::string>& symbols);

  // The length of the longest symbol that starts `text` (*found true), or
  // else of its first character, at most text.size() (*found false).
  int PrefixMatch(absl::string_view text, bool* found) const;
  bool empty() const { return symbols_.empty(); }

 private:
  absl::flat_hash_set<std::string> symbols_;
  std::vector<size_t> lengths_;  // distinct, longest first
  std::bitset<256> first_bytes_;
};

class Normalizer {
 public:
  // `trainer_spec` gives treat_whitespace_as_suffix. A broken character map
  // shows in status().
  Normalizer(const NormalizerSpec& spec, const TrainerSpec& trainer_spec);
  Normalizer(const Normalizer&) = delete;
  Normalizer& operator=(const Normalizer&) = delete;

  const absl::Status& status() const { return status_; }

  // Text starting with one of the matcher's symbols keeps that symbol as it
  // is. The matcher must outlive the normalizer; null for none.
  void SetPrefixMatcher(const PrefixMatcher* matcher) { matcher_ = matcher; }

  // `norm_to_orig` gets normalized->size() + 1 entries: the input offset of
  // each byte of the result, then the end.
  absl::Status Normalize(absl::string_view input, std::string* normalized,
                         std::vector<size_t>* norm_to_orig) const;

 private:
  // The replacement of the longest rule that starts `input` (or its first
  // character unchanged, or U+FFFD for a byte that starts no valid
  // character) and how many input bytes it stands for.
  absl::Status NormalizePrefix(absl::string_view input,
                               absl::string_view* replacement,
                               size_t* consumed) const;

  bool add_dummy_prefix_;
  bool remove_extra_whitespaces_;
  bool escape_whitespaces_;
  bool treat_whitespace_as_suffix_;
  std::string charsmap_;  // the spec's bytes; trie_ and replacements_ view it
  Darts::DoubleArray trie_;
  absl::string_view replacements_;
  const PrefixMatcher* matcher_ = nullptr;
  absl::Status status_;
};

}  // namespace internal
}  // namespace sentencepiece

#endif  // COMPAT_SENTENCEPIECE_INTERNAL_NORMALIZER_H_
