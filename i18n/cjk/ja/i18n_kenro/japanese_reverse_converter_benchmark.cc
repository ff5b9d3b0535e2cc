// ReverseConvert (segmentation and reading) of 2 KB of Japanese beside
// ICU's word BreakIterator for Japanese walking every boundary of the same
// text. The reading model is generated: 48 kanji with readings, every
// two-kanji compound of them (2,256 words), over a 300 x 300 connection
// matrix; the text mixes those compounds with hiragana particles, katakana
// words and digits, cut at a character to 2,048 bytes (the tokenizer's
// limit). Both sides get the text as UTF-8 and build nothing per call but
// their own working state. The set-up of a converter over a model of
// 110,592 three-kanji words (the POS-id check decodes every token once) is
// timed too.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "benchmark/benchmark.h"
#include "i18n/cjk/ja/i18n_kenro/japanese_reverse_converter.h"
#include "testing/cjk_data/kenro_data_set_writer.h"
#include "testing/cjk_data/kenro_model_writer.h"
#include "unicode/brkiter.h"
#include "unicode/locid.h"
#include "unicode/utext.h"

namespace {

// Both the side of the square connection matrix and the exclusive upper bound of the
// part-of-speech ids given to the words, so no word indexes past the matrix.
constexpr int kKenroBenchPos = 300;
// Text over the tokenizer's limit makes ReverseConvert return false, which would abort the CHECK
// in the timed loop, so the text is cut at or below this size.
constexpr size_t kKenroBenchTextBytes = 2048;

struct KenroKanji {
  const char* surface;
  const char* reading;
};

// The surfaces are all different, so no compound is entered twice, while readings such as じ and こう
// repeat.
constexpr KenroKanji kKenroBenchKanji[] = {
    {"日", "にち"}, {"本", "ほん"}, {"東", "とう"}, {"京", "きょう"}, {"大", "だい"},
    {"学", "がく"}, {"生", "せい"}, {"先", "せん"}, {"年", "ねん"},   {"月", "げつ"},
    {"人", "じん"}, {"国", "こく"}, {"語", "ご"},   {"会", "かい"},   {"社", "しゃ"},
    {"電", "でん"}, {"車", "しゃ"}, {"駅", "えき"}, {"時", "じ"},     {"間", "かん"},
    {"新", "しん"}, {"聞", "ぶん"}, {"外", "がい"}, {"食", "しょく"}, {"事", "じ"},
    {"物", "ぶつ"}, {"高", "こう"}, {"校", "こう"}, {"山", "さん"},   {"川", "せん"},
    {"天", "てん"}, {"気", "き"},   {"水", "すい"}, {"道", "どう"},   {"場", "じょう"},
    {"所", "しょ"}, {"手", "しゅ"}, {"話", "わ"},   {"自", "じ"},     {"分", "ぶん"},
    {"市", "し"},   {"町", "ちょう"}, {"村", "そん"}, {"店", "てん"}, {"海", "かい"},
    {"中", "ちゅう"}, {"北", "ほく"}, {"南", "なん"},
};

// Builds the model image, then the converter over it, then the text from the same compounds, so
// the text is rich in dictionary words.
struct KenroReverseBench {
  KenroReverseBench() {
    // A fixed seed repeats the same model and text on each run with the same standard library.
    std::mt19937 rng(87);
    tolva_testing::KenroDataSet data_set;
    tolva_testing::KenroConnectionMatrix matrix(kKenroBenchPos, 1);
    // About one cell in ten gets a cost of its own, some 9,000 of 90,000. The rest are left to the
    // row's default, which lies between 2000 and 4999.
    std::bernoulli_distribution stored(0.1);
    for (int r = 0; r < kKenroBenchPos; ++r) {
      matrix.default_costs[r] = 2000 + rng() % 3000;
      for (int c = 0; c < kKenroBenchPos; ++c) {
        if (stored(rng)) matrix.values[r][c] = rng() % 5000;
      }
    }
    data_set.connection_data = tolva_testing::KenroConnectionMatrixImage(matrix);
    // Both bounds are inclusive: ids run from 30 to 299.
    std::uniform_int_distribution<int> pos(30, kKenroBenchPos - 1);
    std::vector<tolva_testing::KenroReadingWord> words;
    std::vector<std::string> compounds;
    for (const KenroKanji& a : kKenroBenchKanji) {
      const uint16_t id = pos(rng);
      // A single kanji costs 4000 to 6999 and a compound 2000 to 4999. Two singles therefore cost
      // at least 8000 in words alone, so a compound wins unless connection costs outweigh the gap.
      words.push_back({a.surface, a.reading, 4000 + static_cast<int>(rng() % 3000), id, id});
      for (const KenroKanji& b : kKenroBenchKanji) {
        // Comparing addresses is enough to skip a kanji paired with itself, since both loops walk
        // the same array.
        if (&a == &b) continue;
        const uint16_t lid = pos(rng);
        const uint16_t rid = pos(rng);
        words.push_back({std::string(a.surface) + b.surface,
                         std::string(a.reading) + b.reading,
                         2000 + static_cast<int>(rng() % 3000), lid, rid});
        compounds.push_back(std::string(a.surface) + b.surface);
      }
    }
    // The converter reads these bytes in place, so they are held in aligned storage that lives as
    // long as the converter.
    image = std::make_unique<tolva_testing::AlignedBytes>(
        tolva_testing::KenroReadingModelImage(words, data_set));
    converter = std::make_unique<i18n_kenro::JapaneseReverseConverterImpl>(
        image->view().data(), image->view().size());
    CHECK(converter->init_status().ok()) << converter->init_status();

    const char* const kParticles[] = {"は", "の", "を", "に", "が", "で", "と", "も"};
    const char* const kOthers[] = {"テレビ", "コーヒー", "2024", "です", "ました", "、", "。"};
    // The 16 spare bytes guarantee that the byte at the cut position exists when it is examined
    // below. A round adds at least 9 bytes: a 6-byte compound and a 3-byte particle.
    while (text.size() < kKenroBenchTextBytes + 16) {
      text += compounds[rng() % compounds.size()];
      text += kParticles[rng() % 8];
      if (rng() % 3 == 0) text += kOthers[rng() % 7];
    }
    // Cut at a character boundary at or below the limit.
    size_t cut = kKenroBenchTextBytes;
    while ((static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
    // Characters here take one or three bytes, so the cut moves back at most two bytes and leaves
    // 2,046 to 2,048.
    text.resize(cut);
  }

  // Declared before the converter so that it is destroyed after it.
  std::unique_ptr<tolva_testing::AlignedBytes> image;
  std::unique_ptr<i18n_kenro::JapaneseReverseConverterImpl> converter;
  std::string text;
};

// Built at the first call and never freed. Both benchmarks call this before their loops, which
// keeps the set-up out of the measured time.
const KenroReverseBench& KenroReverseData() {
  static const KenroReverseBench* data = new KenroReverseBench;
  return *data;
}

void BM_KenroReverseConvert(benchmark::State& state) {
  const KenroReverseBench& data = KenroReverseData();
  std::vector<std::string> readings;
  for (auto _ : state) {
    // ReverseConvert appends, so without this the vector would grow with each iteration. Clearing
    // keeps its capacity.
    readings.clear();
    CHECK(data.converter->ReverseConvert(data.text, &readings));
    benchmark::DoNotOptimize(readings.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.text.size()));
}
BENCHMARK(BM_KenroReverseConvert);

void BM_KenroIcuWordBreak(benchmark::State& state) {
  const KenroReverseBench& data = KenroReverseData();
  UErrorCode status = U_ZERO_ERROR;
  // The iterator is created once and owned here, so its construction is not timed.
  std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale::getJapanese(), status));
  CHECK(U_SUCCESS(status)) << u_errorName(status);
  // utext_openUTF8 needs an initialised UText, and can then reopen the same one in each iteration.
  UText text = UTEXT_INITIALIZER;
  for (auto _ : state) {
    // ICU calls do nothing when handed a failed status, so each pass starts from a clean one.
    status = U_ZERO_ERROR;
    utext_openUTF8(&text, data.text.data(), static_cast<int64_t>(data.text.size()), &status);
    words->setText(&text, status);
    int boundaries = 0;
    // first() returns the boundary at offset 0, so the count includes the start of the text as
    // well as its end.
    for (int32_t b = words->first(); b != icu::BreakIterator::DONE; b = words->next()) {
      ++boundaries;
    }
    benchmark::DoNotOptimize(boundaries);
  }
  utext_close(&text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.text.size()));
}
BENCHMARK(BM_KenroIcuWordBreak);

// A model of every three-kanji compound of the 48 kanji.
const std::string& KenroLargeModel() {
  // Generated once and kept, because the benchmark function may be entered several times while the
  // iteration count is being settled.
  static const std::string* image = [] {
    std::mt19937 rng(88);
    std::vector<tolva_testing::KenroReadingWord> words;
    for (const KenroKanji& a : kKenroBenchKanji) {
      for (const KenroKanji& b : kKenroBenchKanji) {
        // Repeated kanji are kept here, unlike in the two-kanji model, which gives the full 48 x
        // 48 x 48 = 110,592 words.
        for (const KenroKanji& c : kKenroBenchKanji) {
          const uint16_t id = 30 + rng() % (kKenroBenchPos - 30);
          words.push_back({std::string(a.surface) + b.surface + c.surface,
                           std::string(a.reading) + b.reading + c.reading,
                           static_cast<int>(rng() % 5000), id, id});
        }
      }
    }
    tolva_testing::KenroDataSet data_set;
    data_set.connection_data =
        tolva_testing::KenroConnectionMatrixImage(tolva_testing::KenroConnectionMatrix(kKenroBenchPos));
    return new std::string(tolva_testing::KenroReadingModelImage(words, data_set));
  }();
  return *image;
}

void BM_KenroConverterSetUp(benchmark::State& state) {
  // The copy into aligned storage is made once, outside the loop.
  const tolva_testing::AlignedBytes image(KenroLargeModel());
  for (auto _ : state) {
    // The converter is also destroyed within the iteration, so its teardown is part of the time.
    i18n_kenro::JapaneseReverseConverterImpl converter(image.view().data(), image.view().size());
    CHECK(converter.init_status().ok()) << converter.init_status();
  }
  state.counters["model_bytes"] = static_cast<double>(image.view().size());
}
BENCHMARK(BM_KenroConverterSetUp)->Unit(benchmark::kMillisecond);

}  // namespace
