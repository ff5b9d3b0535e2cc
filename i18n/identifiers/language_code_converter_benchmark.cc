// FromOther against ICU's parse and print of a language tag
// (Locale::forLanguageTag + toLanguageTag), for tags that the frozen table
// answers and tags that go through the bounded cache, on 1 and 8 threads.
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/identifiers/language_code_converter.h"
#include "unicode/errorcode.h"
#include "unicode/locid.h"

namespace {

// The vector is allocated on first use and never deleted, so the pointer that each registration
// below takes during static initialisation stays valid until the process ends.
const std::vector<std::string>& CommonTags() {
  static const auto* tags = new std::vector<std::string>{
      "en", "en-US", "fr", "es", "zh-CN", "de", "ja", "ko", "ru", "pt-BR", "it", "zh-TW"};
  return *tags;
}

const std::vector<std::string>& UncommonTags() {
  static const auto* tags = new std::vector<std::string>{
      "sr-Latn-ME", "zh-Hant-HK-u-nu-hanidec", "de-CH-1901", "sl-IT-rozaj", "yue-Hans-CN",
      "kok-Deva-IN", "en-US-u-ca-buddhist", "ca-ES-valencia-u-co-trad", "haw-US",
      "sa-Deva-IN", "ast-ES", "gsw-FR"};
  return *tags;
}

// One conversion per iteration, cycling through the 12 tags of either list. Each thread starts at
// its own index, so with 8 threads the first lookups fall on 8 different tags.
void BM_LanguageCodeConverterFromOther(benchmark::State& state,
                                       const std::vector<std::string>* tags) {
  // Fetched before the timed loop, so building the singleton isn't measured.
  const auto* converter = i18n_identifiers::LanguageCodeConverter::GetSingleton();
  size_t i = state.thread_index();
  for (auto _ : state) {
    benchmark::DoNotOptimize(converter->FromOther((*tags)[i++ % tags->size()]));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_IcuForLanguageTag(benchmark::State& state, const std::vector<std::string>* tags) {
  size_t i = state.thread_index();
  std::string out;
  for (auto _ : state) {
    // A fresh status for each round, so an error in one tag can't make the ICU calls of the next
    // one return early.
    icu::ErrorCode status;
    const icu::Locale locale =
        icu::Locale::forLanguageTag((*tags)[i++ % tags->size()], status);
    // The sink appends, so without this the text would grow with each iteration.
    out.clear();
    icu::StringByteSink<std::string> sink(&out);
    locale.toLanguageTag(sink, status);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_LanguageCodeConverterFromOther, common, &CommonTags())->Threads(1)->Threads(8);
BENCHMARK_CAPTURE(BM_LanguageCodeConverterFromOther, uncommon, &UncommonTags())
    ->Threads(1)
    ->Threads(8);
BENCHMARK_CAPTURE(BM_IcuForLanguageTag, common, &CommonTags())->Threads(1)->Threads(8);
BENCHMARK_CAPTURE(BM_IcuForLanguageTag, uncommon, &UncommonTags())->Threads(1)->Threads(8);

}  // namespace
