// KoreanPronunciationGenerator::NormalizeInput over 1,000 generated Hangul
// words (2 to 6 syllables, no compound finals, which would end a word
// early) beside ICU's "Hangul-Latin" transliterator over the same words,
// UTF-8 in and out for both.
#include <cstddef>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_pronunciation_generator.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "testing/inputs/random_words.h"
#include "unicode/translit.h"
#include "unicode/unistr.h"

namespace {

using i18n_input::engine::hmm::KoreanPronunciationGenerator;

// Builds the words on the first call and keeps them for the life of the process, so both
// benchmarks run over the same list. The generator has a fixed seed, and the list is deliberately
// never freed.
const std::vector<std::string>& HangulBenchWords() {
  static const auto* words = [] {
    // Finals with a sound of their own (0 is none).
    constexpr int kSoundedTails[] = {0, 1, 2, 4, 7, 8, 16, 17, 19, 20, 21, 22, 23, 24, 25, 26, 27};
    std::mt19937 rng(1443);
    auto* out = new std::vector<std::string>;
    for (int i = 0; i < 1000; ++i) {
      std::string word;
      // One syllable per letter: the letter picks the lead consonant.
      for (char letter : tolva_testing::RandomWord(&rng, 2, 6)) {
        // Needs letters from 'a' up, since a smaller one would give a negative lead; 't' wraps
        // round to lead 0.
        const int lead = (letter - 'a') % 19;
        const int vowel = static_cast<int>(rng() % 21);
        const int tail = kSoundedTails[rng() % std::size(kSoundedTails)];
        // All three indexes count from 0 here: lead 18, vowel 0 and tail 4 give 18 * 588 + 4 =
        // 10588, which is U+D55C.
        word += i18n_input::engine::string_utils::Char32ToUtf8String(
            static_cast<char32_t>(KoreanPronunciationGenerator::kFirstJamoUnicode + lead * 588 +
                                  vowel * 28 + tail));
      }
      out->push_back(std::move(word));
    }
    return out;
  }();
  return *words;
}

// Counts UTF-8 input bytes, three for each syllable, so both benchmarks report throughput on the
// same scale.
size_t HangulBenchBytes() {
  size_t bytes = 0;
  for (const std::string& word : HangulBenchWords()) bytes += word.size();
  return bytes;
}

void BM_KoreanPronunciationGenerator(benchmark::State& state) {
  const KoreanPronunciationGenerator generator;
  // Fetched before the timed loop, so building the list is not measured.
  const std::vector<std::string>& words = HangulBenchWords();
  for (auto _ : state) {
    for (const std::string& word : words) benchmark::DoNotOptimize(generator.NormalizeInput(word));
  }
  state.SetBytesProcessed(state.iterations() * HangulBenchBytes());
}
BENCHMARK(BM_KoreanPronunciationGenerator);

void BM_IcuHangulLatin(benchmark::State& state) {
  // ICU calls do nothing when handed an error code that already holds a failure, so it must start
  // as U_ZERO_ERROR.
  UErrorCode err = U_ZERO_ERROR;
  UParseError parse_error = {};
  std::unique_ptr<icu::Transliterator> t(
      icu::Transliterator::createInstance("Hangul-Latin", UTRANS_FORWARD, parse_error, err));
  // Returns before the loop, where t would be used.
  if (U_FAILURE(err)) {
    state.SkipWithError("no ICU transliterator");
    return;
  }
  const std::vector<std::string>& words = HangulBenchWords();
  for (auto _ : state) {
    for (const std::string& word : words) {
      // transliterate rewrites its argument in place, so each word needs a fresh string.
      icu::UnicodeString s = icu::UnicodeString::fromUTF8(word);
      t->transliterate(s);
      std::string out;
      s.toUTF8String(out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetBytesProcessed(state.iterations() * HangulBenchBytes());
}
BENCHMARK(BM_IcuHangulLatin);

}  // namespace
