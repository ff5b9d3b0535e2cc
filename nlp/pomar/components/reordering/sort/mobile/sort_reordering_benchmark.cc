// Reorder of a sentence of 20 tokens: the network scores every state that
// has a choice (the reversing model swaps its way through the sentence).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/pomar/components/reordering/sort/mobile/sort_reordering.h"
#include "testing/translator_data/sort_reordering_model.h"

namespace nlp_pomar {
namespace mobile {
namespace {

void BM_Reorder20Tokens(benchmark::State& state) {
  const std::vector<float> scores = state.range(0) == 0 ? std::vector<float>{0, 1, 2}
                                                        : std::vector<float>{0, 2, 1};
  const std::string image = tolva_testing::SortReorderingModelImage(scores);
  const LiveModelBlock block(image.data(), image.size());
  std::unique_ptr<SortReordering> reordering =
      SortReordering::Create({{"model_data_address", SimplePtoa(block.handle())},
                              {"model_data_size", absl::StrCat(image.size())}})
          .value();
  std::vector<std::string> words;
  for (int i = 0; i < 20; ++i) words.push_back(absl::StrCat("word", i));
  const std::vector<absl::string_view> tokens(words.begin(), words.end());
  std::vector<std::vector<int>> orders;
  std::vector<double> results;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reordering->Reorder(1, tokens, &orders, &results));
  }
}
// 0: appends as it goes (20 predictions); 1: reverses (about 230).
BENCHMARK(BM_Reorder20Tokens)->Arg(0)->Arg(1);

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
