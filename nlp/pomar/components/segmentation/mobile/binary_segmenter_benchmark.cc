// Characters per second of the built-in segmenter on Chinese and Thai text,
// beside ICU's word break iterator over the same text.
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "nlp/pomar/components/segmentation/mobile/binary_segmenter.h"
#include "unicode/brkiter.h"
#include "unicode/locid.h"
#include "unicode/unistr.h"

namespace {

// About 2,000 characters of running text (sentences repeated).
std::string ChineseText() {
  const std::string sentence =
      "\xe6\x88\x91\xe4\xbb\xac\xe4\xbb\x8a\xe5\xa4\xa9\xe5\x8e\xbb\xe5\x9b\xbe\xe4\xb9\xa6"
      "\xe9\xa6\x86\xe5\x80\x9f\xe4\xb9\xa6\xef\xbc\x8c\xe7\x84\xb6\xe5\x90\x8e\xe5\x9c\xa8"
      "\xe5\x85\xac\xe5\x9b\xad\xe9\x87\x8c\xe6\x95\xa3\xe6\xad\xa5\xe3\x80\x82\xe5\xa4\xa9"
      "\xe6\xb0\x94\xe5\xbe\x88\xe5\xa5\xbd\xef\xbc\x8c\xe5\xa4\xa7\xe5\xae\xb6\xe9\x83\xbd"
      "\xe5\xbe\x88\xe9\xab\x98\xe5\x85\xb4\xe3\x80\x82";
  // One sentence is 32 characters of three bytes each, 96 bytes, so the loop stops after 63
  // copies: 6048 bytes, 2016 characters.
  std::string text;
  while (text.size() < 6000) text += sentence;
  return text;
}

std::string ThaiText() {
  const std::string sentence =
      "\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\x99\xe0\xb8\x99\xe0\xb8\xb5\xe0\xb9\x89\xe0\xb8\x9c"
      "\xe0\xb8\xa1\xe0\xb9\x84\xe0\xb8\x9b\xe0\xb8\xab\xe0\xb9\x89\xe0\xb8\xad\xe0\xb8\x87"
      "\xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\xb8\xe0\xb8\x94\xe0\xb9\x81\xe0\xb8\xa5\xe0\xb9\x89"
      "\xe0\xb8\xa7\xe0\xb9\x84\xe0\xb8\x9b\xe0\xb9\x80\xe0\xb8\x94\xe0\xb8\xb4\xe0\xb8\x99"
      "\xe0\xb9\x80\xe0\xb8\xa5\xe0\xb9\x88\xe0\xb8\x99\xe0\xb8\x97\xe0\xb8\xb5\xe0\xb9\x88"
      "\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\x99\xe0\xb8\xaa\xe0\xb8\xb2\xe0\xb8\x98\xe0\xb8\xb2"
      "\xe0\xb8\xa3\xe0\xb8\x93\xe0\xb8\xb0 ";
  // One sentence is 45 three-byte characters and a space, 136 bytes; 45 copies give 6120 bytes and
  // 2070 code points. The trailing space keeps the last word of one copy apart from the first of
  // the next.
  std::string text;
  while (text.size() < 6000) text += sentence;
  return text;
}

int64_t CodePoints(const std::string& text) {
  int64_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
  // characters: the three bytes E6 BC A2 add 1.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void BM_BinarySegmenter(benchmark::State& state, const std::string& text) {
  // Built once and never deleted, so loading the model stays out of the timed loop and both
  // captures share one segmenter.
  static const nlp_pomar::mobile::SegmenterForTranslate* const segmenter =
      new nlp_pomar::mobile::SegmenterForTranslate();
  if (!segmenter->is_valid()) {
    state.SkipWithError("invalid segmenter");
    return;
  }
  std::vector<nlp_pomar::mobile::Token*> tokens;
  for (auto _ : state) {
    // Tokenize first deletes the tokens of the previous pass, so that cost is part of the measured
    // time and only the last pass is left to delete after the loop.
    segmenter->Tokenize(text, &tokens);
    benchmark::DoNotOptimize(tokens.data());
  }
  for (auto* t : tokens) delete t;
  state.SetItemsProcessed(state.iterations() * CodePoints(text));
}

// ICU's dictionary-based word breaks, from UTF-8 text to boundaries.
void BM_IcuWordBreak(benchmark::State& state, const std::string& text, const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createWordInstance(icu::Locale(locale), status));
  if (U_FAILURE(status)) {
    state.SkipWithError("no break iterator");
    return;
  }
  std::vector<int32_t> boundaries;
  for (auto _ : state) {
    // Converted inside the timed loop because the segmenter also starts from UTF-8. The iterator
    // works on `u` itself, so each pass must call setText again before walking.
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    it->setText(u);
    boundaries.clear();
    // first() returns offset 0, so the list holds one entry more than there are segments; offsets
    // count UTF-16 units, not bytes.
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) {
      boundaries.push_back(b);
    }
    benchmark::DoNotOptimize(boundaries.data());
  }
  state.SetItemsProcessed(state.iterations() * CodePoints(text));
}

BENCHMARK_CAPTURE(BM_BinarySegmenter, chinese, ChineseText());
BENCHMARK_CAPTURE(BM_IcuWordBreak, chinese, ChineseText(), "zh");
BENCHMARK_CAPTURE(BM_BinarySegmenter, thai, ThaiText());
BENCHMARK_CAPTURE(BM_IcuWordBreak, thai, ThaiText(), "th");

}  // namespace
