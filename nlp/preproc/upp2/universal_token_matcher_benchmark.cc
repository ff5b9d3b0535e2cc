// Look-ups of short texts in the built-in token list. Baseline: an exact-bytes
// hash set of the same tokens, which shows what the match normalisation of
// each text costs.
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/str_split.h"
#include "benchmark/benchmark.h"
#include "nlp/preproc/upp2/universal_token_list.h"
#include "nlp/preproc/upp2/universal_token_matcher.h"

namespace {

// Built on the first call and never freed, so the returned reference stays valid. Both benchmarks
// read these same ten texts, which keeps their item rates comparable.
const std::vector<std::string>& TokenTexts() {
  static const auto* const texts = new std::vector<std::string>{
      "Mr.", "etc.", "ETC.", "house", "Straße", "usw.", ":-)", "Я.", "translation", "B.",
  };
  return *texts;
}

void BM_HasToken(benchmark::State& state) {
  const UniversalTokenMatcher matcher(nlp::universal_preprocessor::kBuiltInTokenList);
  const std::vector<std::string>& texts = TokenTexts();
  for (auto _ : state) {
    // DoNotOptimize keeps the compiler from dropping a look-up whose result is otherwise unused.
    for (const std::string& text : texts) benchmark::DoNotOptimize(matcher.HasToken(text));
  }
  // An item is one text, not one pass: each iteration adds ten.
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_HasToken);

void BM_ExactHashSetBaseline(benchmark::State& state) {
  absl::flat_hash_set<std::string> tokens;
  for (const absl::string_view line :
       absl::StrSplit(nlp::universal_preprocessor::kBuiltInTokenList, '\n', absl::SkipEmpty())) {
    // SkipEmpty has removed empty lines, so line[0] exists.
    if (line[0] == '#') continue;
    const std::vector<absl::string_view> fields =
        absl::StrSplit(line, absl::ByAnyChar(" \t"), absl::SkipEmpty());
    // Field 0 is the language and field 1 the token. A token listed under two languages is stored
    // once, and its options are dropped.
    tokens.emplace(fields[1]);
  }
  const std::vector<std::string>& texts = TokenTexts();
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(tokens.contains(text));
  }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_ExactHashSetBaseline);

}  // namespace
