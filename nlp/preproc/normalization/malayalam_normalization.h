// Malayalam chillu letters written the old way (consonant, virama, zero-width
// joiner) rewritten as the atomic chillu letters of Unicode 5.1, with the
// edits recorded in an OffsetMap; and the replace-all that does it.
//
//   OffsetMap map;   // input to `text`, e.g. from NormalizeUTF8
//   RETURN_IF_ERROR(nlp::NormalizeMalayalamChilluEncoding(&text, &map));
//   // "ന്‍" (U+0D28 U+0D4D U+200D) is now "ൻ" (U+0D7B); map still maps the input
#ifndef TOLVA_NLP_PREPROC_NORMALIZATION_MALAYALAM_NORMALIZATION_H_
#define TOLVA_NLP_PREPROC_NORMALIZATION_MALAYALAM_NORMALIZATION_H_

#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

class OffsetMap;

namespace nlp {

// Replaces the five sequences NNA, NA, RA, LA, LLA + U+0D4D + U+200D by
// U+0D7A to U+0D7E, updating `offset_map` when given. Text that is not valid
// UTF-8 is InvalidArgument "Invalid UTF-8" and stays as it was.
absl::Status NormalizeMalayalamChilluEncoding(std::string* text, OffsetMap* offset_map);

// Replaces every occurrence of `from` in `*text`, left to right without
// overlap ("aa" in "aaa" once), by `to`. When `offset_map` is given (mapping
// some source to `*text`) it becomes the map from that source to the new
// text; a map that does not end where `*text` does is an Internal error and
// leaves the text and the map as they were. An empty `from` changes nothing.
absl::Status GlobalReplaceWithOffsetMap(absl::string_view from, absl::string_view to,
                                        std::string* text, OffsetMap* offset_map);

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_NORMALIZATION_MALAYALAM_NORMALIZATION_H_
