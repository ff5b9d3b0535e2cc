// IcuRewrite::Rewrite of 1 KB of Russian (the language's id list, our BGN
// rule file then Any-Latin) beside ICU's own "Russian-Latin/BGN; Any-Latin"
// over the same text, UTF-8 in and out for both.
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "nlp/quend/translit/api/icu_rewrite.h"
#include "unicode/translit.h"
#include "unicode/unistr.h"

namespace {

std::string RussianKilobyte() {
  const std::string sentence =
      "Щука и Юрий шли через площадь, где съезжались подъёмные краны. ";
  std::string text;
  while (text.size() + sentence.size() <= 1024) text += sentence;
  return text;
}

void BM_IcuRewrite(benchmark::State& state) {
  translit::api::IcuRewrite rewrite;
  if (!rewrite.LoadLanguage("ru").ok()) {
    state.SkipWithError("LoadLanguage(ru) failed");
    return;
  }
  const std::string text = RussianKilobyte();
  for (auto _ : state) {
    benchmark::DoNotOptimize(rewrite.Rewrite(text));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_IcuRewrite);

void BM_IcuOwnTransliterator(benchmark::State& state) {
  UErrorCode err = U_ZERO_ERROR;
  UParseError parse_error = {};
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
      "Russian-Latin/BGN; Any-Latin", UTRANS_FORWARD, parse_error, err));
  if (U_FAILURE(err)) {
    state.SkipWithError("no ICU transliterator");
    return;
  }
  const std::string text = RussianKilobyte();
  for (auto _ : state) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    t->transliterate(s);
    std::string out;
    s.toUTF8String(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_IcuOwnTransliterator);

}  // namespace
