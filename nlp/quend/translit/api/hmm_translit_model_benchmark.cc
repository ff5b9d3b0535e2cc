// HMMTranslitModel::GetTransliteration over the en_ko and en_zh demo
// packages' engine data beside ICU's "Hangul-Latin" and "Han-Latin" on the
// same words, UTF-8 in and out for both; the counter "per_char" is the time
// per input character.
#include <map>
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "nlp/quend/translit/api/translit_model.h"
#include "nlp/quend/translit/api/translit_model_factory.h"
#include "testing/packages/demo_package/translit_demo_engines.h"
#include "testing/input_method_models/small_engine_data_writer.h"
#include "unicode/translit.h"
#include "unicode/unistr.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace {

// Words the demo data reads, repeated to about 60 characters.
std::string HmmBenchText(const std::string& language) {
  // Each phrase is 12 characters long with its spaces, so five rounds give exactly 60. The closing
  // space keeps the last word of one round apart from the first word of the next.
  const std::string words = language == "ko" ? "한국 서울 국어 사람 " : "中国 你好 人 中国人 ";
  std::string text;
  while (icu::UnicodeString::fromUTF8(text).countChar32() < 60) text += words;
  return text;
}

// Counts code points rather than UTF-8 bytes; a Hangul syllable or a Han character of these words
// would otherwise count as three.
int64_t HmmBenchCharacters(const std::string& text) {
  return icu::UnicodeString::fromUTF8(text).countChar32();
}

void SetPerCharacter(benchmark::State& state, int64_t characters) {
  // The count is for one iteration. The rate flag multiplies it by the iterations and divides by
  // the time, and the invert flag turns that into seconds per character: 60 characters in 3
  // microseconds show as 50 nanoseconds.
  state.counters["per_char"] = benchmark::Counter(
      static_cast<double>(characters),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HmmTranslitModel(benchmark::State& state, const std::string& language) {
  // Any language other than "ko" gets the Chinese data here and the Chinese words in HmmBenchText.
  // A third language needs a branch in both places, or data and text no longer match.
  const tolva_testing::EngineDataSpec spec = language == "ko"
                                                 ? tolva_testing::KoTranslitDemoSpec()
                                                 : tolva_testing::ZhTranslitDemoSpec();
  translit::api::TranslitModelFactory::FileHandleMap files;
  for (const auto& [name, bytes] : tolva_testing::MakeEngineDataFiles(spec)) {
    files[name] = std::make_shared<vantor::device::mt::embedded::MemoryFileHandle>(bytes);
  }
  // The directory argument is empty, so the engine reads the in-memory handles. Loading happens
  // before the timed loop and is not part of the result.
  auto model = translit::api::TranslitModelFactory::CompactRomanizer(
      language, "translate_ondevice", "", "", files);
  if (!model.ok()) {
    // The message is a string_view without a promised closing NUL, so it is copied before being
    // passed as a C string.
    state.SkipWithError(std::string(model.status().message()).c_str());
    return;
  }
  const std::string text = HmmBenchText(language);
  for (auto _ : state) benchmark::DoNotOptimize((*model)->GetTransliteration(text));
  SetPerCharacter(state, HmmBenchCharacters(text));
}
BENCHMARK_CAPTURE(BM_HmmTranslitModel, ko, std::string("ko"));
BENCHMARK_CAPTURE(BM_HmmTranslitModel, zh, std::string("zh"));

void BM_IcuTransliterator(benchmark::State& state, const std::string& language) {
  // ICU calls do nothing when they are handed a code that already holds a failure, so it has to
  // start as U_ZERO_ERROR.
  UErrorCode err = U_ZERO_ERROR;
  UParseError parse_error = {};
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
      language == "ko" ? "Hangul-Latin" : "Han-Latin", UTRANS_FORWARD, parse_error, err));
  if (U_FAILURE(err)) {
    state.SkipWithError("no ICU transliterator");
    return;
  }
  const std::string text = HmmBenchText(language);
  for (auto _ : state) {
    // transliterate changes the string in place, so each iteration needs a fresh one; a reused
    // string would already be Latin after the first round.
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    t->transliterate(s);
    std::string out;
    s.toUTF8String(out);
    benchmark::DoNotOptimize(out);
  }
  SetPerCharacter(state, HmmBenchCharacters(text));
}
BENCHMARK_CAPTURE(BM_IcuTransliterator, ko_hangul_latin, std::string("ko"));
BENCHMARK_CAPTURE(BM_IcuTransliterator, zh_han_latin, std::string("zh"));

}  // namespace
