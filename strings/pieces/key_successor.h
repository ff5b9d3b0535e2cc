// Successors of byte-ordered keys, for forming key ranges.
//
//   std::string limit = "ab\xff";
//   PrefixSuccessor(&limit);        // "ac": every key starting "ab\xff" is below
//   ImmediateSuccessor("ab");       // "ab\0": the smallest key above "ab"
#ifndef TOLVA_STRINGS_PIECES_KEY_SUCCESSOR_H_
#define TOLVA_STRINGS_PIECES_KEY_SUCCESSOR_H_

#include <string>

#include "absl/strings/string_view.h"

// Turns `prefix` into the smallest key greater than every key that starts
// with it: trailing 0xFF bytes are removed and the last byte incremented. An
// empty result (empty input or only 0xFF bytes) means there is no upper
// bound. Returns `*prefix`.
std::string& PrefixSuccessor(std::string* prefix);

// `key` followed by one NUL byte: the smallest key greater than `key`.
std::string ImmediateSuccessor(absl::string_view key);

// A short key k with start <= k < limit when one is found by bumping the
// first differing byte of `start`; otherwise `start` itself.
void FindShortestSeparator(absl::string_view start, absl::string_view limit,
                           std::string* separator);

#endif  // TOLVA_STRINGS_PIECES_KEY_SUCCESSOR_H_
