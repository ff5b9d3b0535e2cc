// Validity checks and case conversion against protobuf's UTF-8 check and
// utf8proc, over ASCII, accented Latin and Japanese text.
#include <cstdlib>
#include <string>

#include "benchmark/benchmark.h"
#include "google/protobuf/stubs/common.h"
#include "utf8proc.h"
#include "util/utf8/unicode/unilib.h"

namespace {

// Times the library's validity checks and case conversions beside those of protobuf and utf8proc
// on the same texts. Each benchmark fetches its text before the timed loop and hands its results
// to DoNotOptimize, so that the work isn't optimized away. SetLabel comes after the loop, when the
// iteration count is final, and turns it into a byte total. The texts repeat a whole piece, so
// they may run a little past the requested size but don't end inside a character.
std::string Repeat(const std::string& piece, size_t size) {
  std::string out;
  while (out.size() < size) out += piece;
  return out;
}

// kind must be 0, 1 or 2, in the order of the names in SetLabel. The strings are built on the
// first call and never deleted, so the returned reference stays good for the whole run. The ASCII
// piece has 54 bytes, so 1214 copies make 65556 bytes, the first total to reach 65536.
const std::string& Text(int kind) {
  static const std::string* texts[] = {
      new std::string(Repeat(
          "The quick brown fox jumps over the lazy dog; THE END. ", 64 << 10)),
      new std::string(Repeat("\xC3\x89" "t\xC3\xA9 \xC3\xA0 Z\xC3\xBCrich, "
                             "Stra\xC3\x9F" "e und Gr\xC3\xB6\xC3\x9F" "e. ",
                             64 << 10)),
      new std::string(Repeat("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE"
                             "\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88"
                             "\xE3\x80\x82",
                             64 << 10)),
  };
  return *texts[kind];
}

void SetLabel(benchmark::State& state, const std::string& text) {
  static const char* names[] = {"ascii", "latin", "japanese"};
  state.SetLabel(names[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_UniLibIsStructurallyValid(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(UniLib::IsStructurallyValid(text));
  }
  SetLabel(state, text);
}
BENCHMARK(BM_UniLibIsStructurallyValid)->DenseRange(0, 2);

void BM_ProtobufIsStructurallyValidUTF8(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) {
    // Runs on the whole text in one call, so the gap to the UniLib run shows what its piecewise
    // wrapper costs.
    benchmark::DoNotOptimize(google::protobuf::internal::IsStructurallyValidUTF8(
        text.data(), static_cast<int>(text.size())));
  }
  SetLabel(state, text);
}
BENCHMARK(BM_ProtobufIsStructurallyValidUTF8)->DenseRange(0, 2);

void BM_Utf8procValidate(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) {
    const utf8proc_uint8_t* p =
        reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    bool ok = true;
    // Validity is checked by decoding one character after another; a negative n marks malformed
    // input and ends the walk.
    while (left > 0) {
      utf8proc_int32_t c;
      const utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
      if (n < 0) {
        ok = false;
        break;
      }
      p += n;
      left -= n;
    }
    benchmark::DoNotOptimize(ok);
  }
  SetLabel(state, text);
}
BENCHMARK(BM_Utf8procValidate)->DenseRange(0, 2);

void BM_UniLibIsInterchangeValid(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(UniLib::IsInterchangeValid(text));
  }
  SetLabel(state, text);
}
BENCHMARK(BM_UniLibIsInterchangeValid)->DenseRange(0, 2);

void BM_UniLibIsInterchangeValid7BitAscii(benchmark::State& state) {
  const std::string& text = Text(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(UniLib::IsInterchangeValid7BitAscii(text));
  }
  SetLabel(state, text);
}
// The text is fixed, but SetLabel reads range(0), so the argument 0 is still needed.
BENCHMARK(BM_UniLibIsInterchangeValid7BitAscii)->Arg(0);

void BM_UniLibToLower(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(UniLib::ToLower(text));
  SetLabel(state, text);
}
BENCHMARK(BM_UniLibToLower)->DenseRange(0, 2);

void BM_Utf8procToLower(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) {
    std::string out;
    // The string is made anew in each iteration, so its allocation is timed, as it is in
    // UniLib::ToLower, whose first buffer has the same 32 spare bytes.
    out.reserve(text.size() + 32);
    const utf8proc_uint8_t* p =
        reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
      utf8proc_int32_t c;
      const utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
      if (n < 0) break;
      // Four bytes hold the longest UTF-8 character.
      utf8proc_uint8_t buf[4];
      const utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(c), buf);
      out.append(reinterpret_cast<const char*>(buf), m);
      p += n;
      left -= n;
    }
    benchmark::DoNotOptimize(out);
  }
  SetLabel(state, text);
}
BENCHMARK(BM_Utf8procToLower)->DenseRange(0, 2);

void BM_UniLibToFolded(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(UniLib::ToFolded(text));
  SetLabel(state, text);
}
BENCHMARK(BM_UniLibToFolded)->DenseRange(0, 2);

void BM_Utf8procCaseFold(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) {
    utf8proc_uint8_t* out = nullptr;
    utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                 static_cast<utf8proc_ssize_t>(text.size()), &out,
                 UTF8PROC_CASEFOLD);
    benchmark::DoNotOptimize(out);
    // utf8proc_map allocates its result with malloc and leaves it to the caller, so each iteration
    // has to free it.
    free(out);
  }
  SetLabel(state, text);
}
BENCHMARK(BM_Utf8procCaseFold)->DenseRange(0, 2);

}  // namespace
