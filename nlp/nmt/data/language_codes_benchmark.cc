// NormalizeLanguageCode on the translate path: a batch of common codes
// (answered from the caches after the first round), and first calls of
// uncommon codes, each code text asked once (language-region combinations
// of the enumeration's languages; run without repetitions, so that every
// iteration meets a new text).
#include <atomic>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/region_code.h"
#include "i18n/languages/language_utils.h"
#include "nlp/nmt/data/language_codes.h"

namespace {

const std::vector<std::string>& CommonCodes() {
  static const auto* codes = new std::vector<std::string>{
      "en", "fr", "es", "de", "zh-CN", "zh-TW", "ja", "ko", "pt-BR", "ru", "it", "ar",
      "hi", "en-US", "en-GB", "pt-PT"};
  return *codes;
}

// Language-region texts that no other benchmark asks for.
const std::vector<std::string>& UncommonCodes() {
  static const auto* codes = [] {
    auto* result = new std::vector<std::string>;
    std::vector<std::string> regions;
    for (i18n_identifiers::RegionCode::Iterator it; !it.Done();) {
      const std::string region = it.Next().ToString();
      if (region.size() == 2) regions.push_back(region);
    }
    for (const std::string& region : regions) {
      for (int v = 0; v < i18n::languages::NUM_LANGUAGES; ++v) {
        // Qualified: a unity batch can bring the class of that name into scope.
        const std::string language = ::LanguageCode(static_cast<i18n::languages::Language>(v));
        if (language.find('-') != std::string::npos || language.size() > 3) continue;
        result->push_back(language + "-" + region);
      }
    }
    return result;
  }();
  return *codes;
}

void BM_NormalizeCommonText(benchmark::State& state) {
  const std::vector<std::string>& codes = CommonCodes();
  size_t i = state.thread_index();
  for (auto _ : state) {
    benchmark::DoNotOptimize(nlp::nmt::data::NormalizeLanguageCode(codes[i++ % codes.size()]));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_NormalizeCommonParsed(benchmark::State& state) {
  std::vector<i18n_identifiers::LanguageCode> codes;
  for (const std::string& text : CommonCodes()) {
    codes.push_back(i18n_identifiers::LanguageCodeConverter::GetSingleton()->FromOther(text));
  }
  size_t i = state.thread_index();
  for (auto _ : state) {
    benchmark::DoNotOptimize(nlp::nmt::data::NormalizeLanguageCode(codes[i++ % codes.size()]));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_NormalizeUncommonFirstCall(benchmark::State& state) {
  static std::atomic<size_t> next{0};
  const std::vector<std::string>& codes = UncommonCodes();
  for (auto _ : state) {
    const size_t i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= codes.size()) {
      state.SkipWithError("out of uncommon codes");
      break;
    }
    benchmark::DoNotOptimize(nlp::nmt::data::NormalizeLanguageCode(codes[i]));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_NormalizeCommonText)->Threads(1)->Threads(8);
BENCHMARK(BM_NormalizeCommonParsed)->Threads(1);
BENCHMARK(BM_NormalizeUncommonFirstCall)->Iterations(4000)->Threads(1);
BENCHMARK(BM_NormalizeUncommonFirstCall)->Iterations(1000)->Threads(8);

}  // namespace
