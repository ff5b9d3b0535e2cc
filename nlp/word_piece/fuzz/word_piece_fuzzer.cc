// WordPiece models from outside (symbols, merges, exceptions and their
// patterns) and the words encoded with them. Input: a field holding the
// model bytes, then space-separated words. A model that loads encodes any
// word without harm; an exception comes back whole, every other word in
// pieces, and the pieces' unknown runs join and segmentation undoes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "nlp/word_piece/word_piece_preprocessor.h"
#include "testing/fuzz/fuzz_support.h"

using nlp::WordPiecePreprocessor;

TOLVA_FUZZ_TARGET(word_piece_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string model = in.Field();
  const absl::string_view text = in.Rest();

  WordPiecePreprocessor wpm;
  // Segmentation is undone without a model.
  (void)WordPiecePreprocessor::UndoSegmentation(text);
  if (!wpm.LoadFromPbStr(model)) return 0;

  std::vector<std::string> words;
  for (absl::string_view word : absl::StrSplit(text, ' ')) {
    if (words.size() == 64) break;
    words.emplace_back(word.substr(0, 256));
  }
  std::vector<std::string> all_parts;
  for (const std::string& word : words) {
    std::vector<std::string> parts;
    (void)wpm.ContainsUnkChar(word);
    if (!wpm.Encode(word, &parts)) continue;
    FUZZ_CHECK(!parts.empty() || word.empty()) << "no pieces for a word";
    all_parts.insert(all_parts.end(), parts.begin(), parts.end());
  }
  std::vector<std::string> tokens;
  std::vector<int32_t> positions;
  WordPiecePreprocessor::UndoSegmentation(all_parts, &tokens, &positions);
  FUZZ_CHECK(tokens.size() == positions.size());
  for (int32_t position : positions) {
    FUZZ_CHECK(position >= 0 && position < static_cast<int32_t>(all_parts.size()));
  }
  (void)WordPiecePreprocessor::UndoSegmentation(absl::StrJoin(all_parts, " "));
  std::vector<std::string> joined = all_parts;
  if (wpm.JoinUnkChars(&joined)) {
    FUZZ_CHECK(joined.size() < all_parts.size());
  }
  return 0;
}
