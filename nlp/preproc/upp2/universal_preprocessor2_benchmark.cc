// Tokens per second of the engine with the offline todo on mixed text of
// seven languages, beside ICU's word break iterator over the same text.
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/upp2/universal_preprocessor2.h"
#include "unicode/brkiter.h"
#include "unicode/locid.h"
#include "unicode/unistr.h"

namespace {

// Measures tokenizer throughput over a fixed set of short sentences, with the engine's full rule
// list, the same list less its last rule, and ICU as a yardstick. One turn of the state loop goes
// through the whole set and adds up the segments found, and that sum is reported as the items
// processed. The sentences and the engine are shared by the threads of a run, while the token
// vector, the break iterator and the counter belong to one thread.
constexpr char kUppBenchmarkTodo[] =
    "left:finalpunct:emoticons:right:punctseq:symboldquot:symbolbrack:units:num:symbolsep:"
    "symbolmisc:symbolcons:contractions_light:dates:pomar_segment:";
// The same rules without the word segmenter, for the engine's own share.
constexpr char kUppBenchmarkRulesOnlyTodo[] =
    "left:finalpunct:emoticons:right:punctseq:symboldquot:symbolbrack:units:num:symbolsep:"
    "symbolmisc:symbolcons:contractions_light:dates:";

const std::vector<std::string>& MixedSentences() {
  // The language runs this initialisation once even when four benchmark threads arrive together.
  // The vector is never deleted, so no destructor runs at exit.
  static const auto* const sentences = new std::vector<std::string>{
      "I'm sure the meeting at 10:30am (room 4) won't take long, isn't it?",
      "Die Sitzung am 3. Mai wurde z.B. wegen des Wetters verschoben.",
      "Встреча состоится в 12:30, если погода позволит.",
      "سيعقد الاجتماع في الساعة 10 صباحا، إن شاء الله.",
      "明日の会議は2019年5月3日に東京で行われます。",
      "我们今天去图书馆借书，然后在公园里散步。",
      "วันนี้ผมไปห้องสมุดแล้วไปเดินเล่นที่สวนสาธารณะ",
  };
  return *sentences;
}

void BM_UppSafeTokenize(benchmark::State& state, const char* todo) {
  const nlp::universal_preprocessor::UniversalPreprocessor2* upp =
      nlp::universal_preprocessor::UniversalPreprocessor2::GetSingleton();
  std::vector<nlp::universal_preprocessor::Token> tokens;
  int64_t produced = 0;
  for (auto _ : state) {
    for (const std::string& sentence : MixedSentences()) {
      if (!upp->SafeTokenize(i18n::languages::UNKNOWN_LANGUAGE, todo, sentence,
                             &tokens)
               .ok()) {
        // The return that follows leaves the loop without reaching SetItemsProcessed, so a failed
        // run reports no rate.
        state.SkipWithError("SafeTokenize failed");
        return;
      }
      produced += static_cast<int64_t>(tokens.size());
    }
  }
  state.SetItemsProcessed(produced);
}

// ICU's word breaks from UTF-8 text, counting the segments that are not
// white space.
void BM_UppIcuWordBreak(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) {
    state.SkipWithError("no break iterator");
    return;
  }
  int64_t produced = 0;
  for (auto _ : state) {
    for (const std::string& sentence : MixedSentences()) {
      const icu::UnicodeString u = icu::UnicodeString::fromUTF8(sentence);
      // The iterator works on u itself rather than on a copy, so u has to live until the loop over
      // its breaks is done.
      it->setText(u);
      int32_t start = it->first();
      // first() gives 0 and next() the following boundary, so [start, end) runs over adjacent
      // segments. For "a b" these are [0,1), [1,2) and [2,3), and the middle one is not counted.
      for (int32_t end = it->next(); end != icu::BreakIterator::DONE;
           start = end, end = it->next()) {
        if (!u.tempSubStringBetween(start, end).trim().isEmpty()) ++produced;
      }
    }
  }
  state.SetItemsProcessed(produced);
}

BENCHMARK_CAPTURE(BM_UppSafeTokenize, offline, kUppBenchmarkTodo)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_UppSafeTokenize, rules_only, kUppBenchmarkRulesOnlyTodo)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(BM_UppIcuWordBreak)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
