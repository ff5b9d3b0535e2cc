// The selector's first use (one component for each of the 183 languages)
// and PostProcessString per sentence for en, zh, ko and th.
#include "benchmark/benchmark.h"
#include "nlp/postproc/legacy/post_processor_selector.h"

namespace {

namespace languages = i18n::languages;
using nlp::legacy_postproc::PostProcessorSelector;

// The singleton lives as long as the process, so this has to stay registered ahead of the sentence
// benchmarks, which would otherwise build the selector first and leave nothing here to measure.
void BM_SelectorFirstUse(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(PostProcessorSelector::GetSingletonPostProcessorSelector());
  }
}
// Only the first call builds the components.
BENCHMARK(BM_SelectorFirstUse)->Iterations(1)->Unit(benchmark::kMicrosecond);

// The selector is fetched before the timed loop, which keeps component creation out of the
// per-sentence figure. The text object is reused, so each iteration includes setting it anew. The
// returned status is not examined: a failing call would be timed like a good one.
void SelectorPostProcessString(benchmark::State& state, languages::Language language,
                               const char* sentence) {
  const PostProcessorSelector* selector = PostProcessorSelector::GetSingletonPostProcessorSelector();
  PreProcText text;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        selector->PostProcessString(language, sentence, "", false, false, &text));
  }
}
// The sentence has 25 tokens and mixes a contraction, a quoted word, brackets and "3 / 4", so
// several rules run in one pass.
BENCHMARK_CAPTURE(SelectorPostProcessString, en, languages::ENGLISH,
                  "the committee , which met on 3 / 4 , said it does n't expect \" major \" "
                  "changes to plans ( yet ) .")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectorPostProcessString, zh, languages::CHINESE,
                  "委员会 在 3 / 4 开会 , 说 它 不 期待 \" 重大 \" 变化 ( 目前 ) 。 Apple 手机 很 好 .")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectorPostProcessString, ko, languages::KOREAN,
                  "위원회 는 3 / 4 에 회의 를 열었 고 \" 큰 \" 변화 를 기대 하지 않는다 고 "
                  "말했 습니다 ( 아직 ) .")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectorPostProcessString, th, languages::THAI,
                  "คณะกรรมการ ประชุม เมื่อ 3 / 4 กล่าว ว่า ไม่ คาด ว่า จะ มี \" การ เปลี่ยนแปลง \" "
                  "ใหญ่ ( ตอนนี้ ) ๆ Apple มาก")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
