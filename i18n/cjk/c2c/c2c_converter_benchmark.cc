// Chinese script conversion in MB/s of UTF-8 input, simplified to
// traditional and back, beside ICU's "Hans-Hant" transliterator on the same
// text (with and without the UTF-8/UTF-16 conversions around it). The
// argument is the number of copies of a 300-byte paragraph.
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "i18n/cjk/c2c/c2c_converter.h"
#include "unicode/translit.h"
#include "unicode/unistr.h"

namespace {

constexpr char kSimplified[] =
    "随着移动设备的普及，离线翻译变得越来越重要。用户在没有网络的地方，"
    "例如飞机上或者偏远的山区，也希望能够阅读外文菜单、路标和说明书。"
    "为了满足这些需求，我们把语言模型压缩后下载到手机里，"
    "并在本地完成分词、转换和翻译。";

std::string C2CBenchmarkText(const std::string& paragraph, int copies) {
  std::string text;
  for (int i = 0; i < copies; ++i) text += paragraph;
  return text;
}

// Derives the input for the TC2SC run from the simplified paragraph, so both directions are
// measured on the same content. It is built on the first call and kept for the life of the
// process, so no destructor runs at exit.
const std::string& TraditionalParagraph() {
  static const std::string* const text = [] {
    auto* s = new std::string(kSimplified);
    C2CConverter().ConvertString(s, SC2TC);
    return s;
  }();
  return *text;
}

void BM_C2CConvertString(benchmark::State& state, C2CDirection direction) {
  const C2CConverter converter;
  // The text is prepared before the loop, so building it is not timed.
  const std::string text = C2CBenchmarkText(
      direction == SC2TC ? std::string(kSimplified) : TraditionalParagraph(), state.range(0));
  std::string s;
  for (auto _ : state) {
    // ConvertString works in place, so each round needs the source text again; otherwise the
    // second round would be given converted text. The copy is part of the measured time.
    s = text;
    converter.ConvertString(&s, direction);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK_CAPTURE(BM_C2CConvertString, SC2TC, SC2TC)->Arg(1)->Arg(30);
BENCHMARK_CAPTURE(BM_C2CConvertString, TC2SC, TC2SC)->Arg(1)->Arg(30);

void BM_C2CConvert(benchmark::State& state) {
  const C2CConverter converter;
  const std::string text = C2CBenchmarkText(kSimplified, state.range(0));
  // Output is as long as input, so one buffer of the text's size serves every round.
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    // `len` is both capacity and result, so it is set anew before each call.
    int len = static_cast<int>(out.size());
    converter.Convert(text.data(), static_cast<int>(text.size()), out.data(), &len, SC2TC);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_C2CConvert)->Arg(1)->Arg(30);

std::unique_ptr<icu::Transliterator> HansHant(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(
      icu::Transliterator::createInstance("Hans-Hant", UTRANS_FORWARD, status));
  // The loop is not reached after this: createInstance gives null on failure, and both callers
  // return on null.
  if (U_FAILURE(status)) state.SkipWithError("no Hans-Hant transliterator");
  return t;
}

// UTF-8 in, UTF-8 out, as the converter is used.
void BM_IcuHansHantUtf8(benchmark::State& state) {
  std::unique_ptr<icu::Transliterator> t = HansHant(state);
  if (t == nullptr) return;
  const std::string text = C2CBenchmarkText(kSimplified, state.range(0));
  std::string out;
  for (auto _ : state) {
    // Both encoding conversions are inside the loop, which makes the figure comparable with
    // BM_C2CConvertString.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    t->transliterate(u);
    // toUTF8String appends, so without this the output would grow with every round.
    out.clear();
    u.toUTF8String(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_IcuHansHantUtf8)->Arg(1)->Arg(30);

// The transliteration alone, on UTF-16 text; bytes counted as UTF-8.
void BM_IcuHansHantUtf16(benchmark::State& state) {
  std::unique_ptr<icu::Transliterator> t = HansHant(state);
  if (t == nullptr) return;
  const std::string text = C2CBenchmarkText(kSimplified, state.range(0));
  // Decoded once, outside the loop, to keep the UTF-8 conversion out of the timing.
  const icu::UnicodeString pristine = icu::UnicodeString::fromUTF8(text);
  for (auto _ : state) {
    // transliterate changes its argument, so each round starts from a fresh copy.
    icu::UnicodeString u = pristine;
    t->transliterate(u);
    benchmark::DoNotOptimize(u.getBuffer());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_IcuHansHantUtf16)->Arg(1)->Arg(30);

}  // namespace
