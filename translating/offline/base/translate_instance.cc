/*
 * Renders one unit as labelled lines in pipeline order, ending with its translation. DebugString
 * appends everything to one string: lists go through a helper that drops empty ones, matrices
 * through one that writes a tab-separated table. The raw query and the translation are printed
 * even when empty, so they frame the output.
 */
#include "translating/offline/base/translate_instance.h"

#include <cstddef>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"

namespace translating::offline::translator::base {
namespace {

// `T` must be a type StrJoin can format by itself, such as strings and integers. Tokens are
// neither quoted nor escaped, so {"a b"} and {"a", "b"} print alike.
template <typename T>
void AppendInstanceLineIfSet(std::string* out, const char* label,
                     const std::vector<T>& values) {
  if (values.empty()) return;
  absl::StrAppend(out, label, absl::StrJoin(values, " "), "\n");
}

// A table with the target tokens as header and one row per source token.
void AppendInstanceAlignment(std::string* out, const char* title,
                     const std::vector<std::string>& source_tokens,
                     const std::vector<std::string>& target_tokens,
                     const std::vector<std::vector<float>>& rows) {
  // Callers end `title` with a newline, so this tab opens the header line and leaves an empty cell
  // above the source tokens.
  absl::StrAppend(out, title, "\t", absl::StrJoin(target_tokens, "\t"), "\n");
  // The rows set the table's length: source tokens beyond the last row are not shown.
  for (size_t i = 0; i < rows.size(); ++i) {
    // A log line must not read past the tokens when a caller left them short.
    if (i < source_tokens.size()) out->append(source_tokens[i]);
    out->push_back('\t');
    const char* separator = "";
    for (const float value : rows[i]) {
      absl::StrAppendFormat(out, "%s%g", separator, value);
      separator = "\t";
    }
    out->push_back('\n');
  }
}

}  // namespace

std::string TranslateInstance::DebugString() const {
  std::string out = absl::StrCat("Query (raw): ", raw_query, "\n");
  AppendInstanceLineIfSet(&out, "Query (after preprocess): ",
                  preprocessor_output_tokens);
  AppendInstanceLineIfSet(&out, "Query (after tokenizer): ", tokenizer_output_tokens);
  AppendInstanceLineIfSet(&out, "Query ids (after tokenizer): ", tokenizer_output_ids);
  AppendInstanceLineIfSet(&out, "Parted from a sign: ", parted_from_sign);
  if (!white_space_before.empty()) {
    absl::StrAppend(&out, "White space before: ",
                    absl::StrJoin(white_space_before, " ", absl::PairFormatter("=")), "\n");
  }
  AppendInstanceLineIfSet(&out, "Translation ids: ", model_output_ids);
  AppendInstanceLineIfSet(&out, "Translation (raw): ", model_output_tokens);
  AppendInstanceLineIfSet(&out, "Translation (after detokenizer): ",
                  detokenizer_output_tokens);
  if (!detokenizer_output_alignment_prob.empty()) {
    AppendInstanceAlignment(&out, "Alignment probability:\n",
                    preprocessor_output_tokens, detokenizer_output_tokens,
                    detokenizer_output_alignment_prob);
  }
  // The tokens, not the matrix, decide here: with tokens and no rows, the title and header still
  // appear.
  if (!rapid_response_output_tokens.empty()) {
    AppendInstanceLineIfSet(&out, "Translation (after rapid response): ",
                    rapid_response_output_tokens);
    AppendInstanceAlignment(&out, "Alignment probability (after rapid response):\n",
                    preprocessor_output_tokens, rapid_response_output_tokens,
                    rapid_response_output_alignment_prob);
  }
  absl::StrAppend(&out, "Translation (before postprocess): ", translation);
  return out;
}

}  // namespace translating::offline::translator::base
