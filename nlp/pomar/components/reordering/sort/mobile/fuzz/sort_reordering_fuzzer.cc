// The sort reorderer from a reordering model image handed over as a live
// model block, reordering a sentence. Input: a field of words, then the
// image. Any image gives a reorderer (one that cannot serve answers the
// identity); every answer is one order that places each word once, and the
// text is the words in that order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/pomar/components/reordering/sort/mobile/sort_reordering.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(sort_reordering_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string words = in.Field();
  const absl::string_view rest = in.Rest();
  if (rest.empty()) return 0;
  // Aligned as a package's segment is.
  std::vector<uint64_t> image_words((rest.size() + 7) / 8);
  std::memcpy(image_words.data(), rest.data(), rest.size());
  const nlp_pomar::mobile::LiveModelBlock block(image_words.data(), rest.size());
  absl::StatusOr<std::unique_ptr<nlp_pomar::mobile::SortReordering>> reordering =
      nlp_pomar::mobile::SortReordering::Create(
          {{"model_data_address", nlp_pomar::mobile::SimplePtoa(block.handle())},
           {"model_data_size", absl::StrCat(rest.size())}});
  FUZZ_CHECK(reordering.ok()) << reordering.status();

  std::vector<absl::string_view> tokens = absl::StrSplit(words, ' ', absl::SkipEmpty());
  if (tokens.size() > 24) tokens.resize(24);
  std::vector<std::vector<int>> orders;
  std::vector<double> scores;
  const std::string text = (*reordering)->Reorder(1, tokens, &orders, &scores);
  FUZZ_CHECK(orders.size() == 1 && scores.size() == 1);
  FUZZ_CHECK(orders[0].size() == tokens.size());
  std::vector<bool> placed(tokens.size(), false);
  std::vector<absl::string_view> reordered;
  for (int token : orders[0]) {
    FUZZ_CHECK(token >= 0 && token < static_cast<int>(tokens.size()) && !placed[token]) << token;
    placed[token] = true;
    reordered.push_back(tokens[token]);
  }
  FUZZ_CHECK(text == absl::StrJoin(reordered, " "));
  return 0;
}
