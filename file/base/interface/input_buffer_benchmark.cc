// InputBuffer::ReadLine over 10 MB of lines in memory beside getline(3) on a
// stdio stream over the same bytes (fmemopen). Both hand out each line
// without copying the whole text first; the InputBuffer reads through an
// in-memory File with its default 512 KiB buffer.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "base/flags/startup_flags.h"
#include "benchmark/benchmark.h"
#include "file/base/interface/input_buffer.h"
#include "file/memfile/memory_file.h"

namespace {

// Lines of 0 to 119 characters, 10 MB in all.
const std::string& Text() {
  static const std::string* text = [] {
    auto* s = new std::string;
    uint32_t state = 12345;
    while (s->size() < 10 * 1000 * 1000) {
      state = state * 1103515245u + 12345u;
      const size_t length = (state >> 16) % 120;
      for (size_t i = 0; i < length; ++i) s->push_back(static_cast<char>('a' + (i + length) % 26));
      s->push_back('\n');
    }
    return s;
  }();
  return *text;
}

void BM_InputBufferReadLine(benchmark::State& state) {
  // Files are made outside process start-up here.
  FLAGS_temp_bad_calls_before_init_ostrand_returns_action = 0;
  FLAGS_temp_grandfathered_bad_calls_before_init_ostrand_returns_action = 0;
  const std::string& text = Text();
  for (auto _ : state) {
    InputBuffer in(StringFile("/bench/lines", text, DISALLOW_MMAP));
    std::string line;
    size_t bytes = 0;
    while (in.ReadLine(&line)) bytes += line.size() + 1;
    if (bytes != text.size()) state.SkipWithError("lines lost");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_InputBufferReadLine)->Unit(benchmark::kMillisecond);

void BM_GetlineFmemopen(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    char* line = nullptr;
    size_t capacity = 0;
    size_t bytes = 0;
    ssize_t n;
    while ((n = getline(&line, &capacity, f)) != -1) bytes += static_cast<size_t>(n);
    free(line);
    fclose(f);
    if (bytes != text.size()) state.SkipWithError("lines lost");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GetlineFmemopen)->Unit(benchmark::kMillisecond);

}  // namespace
