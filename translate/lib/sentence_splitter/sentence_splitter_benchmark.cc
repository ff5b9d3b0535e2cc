// The splitter's throughput (MB/s) on English, Chinese and Thai text, beside
// ICU's sentence BreakIterator walking the same text (set as UTF-8 through
// UText, so neither side pays a conversion).
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "benchmark/benchmark.h"
#include "translate/lib/sentence_splitter/sentence_splitter.h"
#include "unicode/brkiter.h"
#include "unicode/locid.h"
#include "unicode/utext.h"

namespace {

// The index comes from DenseRange as range(0): 0 is English, 1 Chinese, anything else Thai. Both
// arrays below are indexed by the same number, so a new language needs a case here, an entry in
// each array and a wider range.
std::string SplitterBenchText(int lang) {
  const char* piece = nullptr;
  switch (lang) {
    case 0:
      piece = "Dr. Smith arrived at 5 p.m. yesterday. He sat down, ordered tea, and "
              "read the paper (as usual). \"Is it late?\" he asked. Nobody answered! ";
      break;
    case 1:
      // The full-width stop between the digits 3 and 5 is a decimal point, and another stop sits
      // just before a closing quote, so a mark alone does not settle where to cut.
      piece = "\u4ECA\u5929\u5929\u6C14\u5F88\u597D\u3002\u4EF7\u683C\u662F3\uFF0E5"
              "\u5143\uFF01\u4F60\u53BB\u54EA\u91CC\uFF1F\u300C\u597D\u7684\u3002\u300D"
              "\u6211\u4EEC\u8D70\u5427\u3002";
      break;
    default:
      piece = "\u0E27\u0E31\u0E19\u0E19\u0E35\u0E49\u0E2D\u0E32\u0E01\u0E32\u0E28\u0E14"
              "\u0E35\u0E21\u0E32\u0E01 \u0E40\u0E23\u0E32\u0E08\u0E30\u0E44\u0E1B\u0E15"
              "\u0E25\u0E32\u0E14\u0E01\u0E31\u0E19 \u0E04\u0E38\u0E13\u0E44\u0E1B\u0E44"
              "\u0E2B\u0E21, \u0E44\u0E1B\u0E14\u0E49\u0E27\u0E22\u0E01\u0E31\u0E19\u0E44"
              "\u0E2B\u0E21 ";
  }
  // Whole pieces are appended, so the text reaches 16 KiB or slightly more and no character is cut
  // in the middle.
  std::string text;
  while (text.size() < 16 * 1024) text += piece;
  return text;
}

const i18n::languages::Language kSplitterBenchLanguages[] = {
    i18n::languages::ENGLISH, i18n::languages::CHINESE, i18n::languages::THAI};
const char* const kSplitterBenchLocales[] = {"en", "zh", "th"};

void BM_SentenceSplitter(benchmark::State& state) {
  const std::string text = SplitterBenchText(static_cast<int>(state.range(0)));
  std::vector<absl::string_view> sentences;
  for (auto _ : state) {
    translate::sentence_splitter::SentenceSplitter::BreakTextWithStringPiece(
        text, kSplitterBenchLanguages[state.range(0)], &sentences);
    benchmark::DoNotOptimize(sentences.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SentenceSplitter)->DenseRange(0, 2);

void BM_IcuSentenceBreakIterator(benchmark::State& state) {
  const std::string text = SplitterBenchText(static_cast<int>(state.range(0)));
  UErrorCode status = U_ZERO_ERROR;
  // Created before the timed loop, so loading the locale's rules does not count against ICU.
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createSentenceInstance(
      icu::Locale(kSplitterBenchLocales[state.range(0)]), status));
  if (U_FAILURE(status)) {
    state.SkipWithError("no sentence break iterator");
    return;
  }
  for (auto _ : state) {
    // A null first argument makes ICU allocate the UText, which utext_close gives back at the end
    // of the pass.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(ut, status);
    int count = 0;
    // first() returns 0, the start of the text, so count is one more than the number of sentences;
    // it serves to keep the walk from being optimized away.
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) ++count;
    benchmark::DoNotOptimize(count);
    utext_close(ut);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IcuSentenceBreakIterator)->DenseRange(0, 2);

}  // namespace
