// Descriptor transfers through a pipe: IOBuffer::WriteFD then ReadFD of one
// message beside a plain write/read loop over a std::string moving the same
// bytes. The message fits the pipe, so neither side blocks. The message is
// linked into the writing buffer (AppendRawBlock), as the plain loop writes
// from it in place; the reading buffer's largest block is the second
// argument (reads grow from one piece per call, so a message larger than a
// block takes more than one call).
#include <unistd.h>

#include <string>

#include "benchmark/benchmark.h"
#include "iobuffer/iobuffer.h"

namespace {

struct BenchPipe {
  BenchPipe() {
    if (pipe(fds) != 0) fds[0] = fds[1] = -1;
  }
  ~BenchPipe() {
    close(fds[0]);
    close(fds[1]);
  }
  int fds[2];
};

void BM_IOBufferWriteReadFD(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string message(n, 'm');
  BenchPipe p;
  IOBuffer out(8192, 0, 0);
  IOBuffer in(static_cast<int>(state.range(1)), 0, 0);
  for (auto _ : state) {
    out.AppendRawBlock(message.data(), message.size());
    if (out.WriteFD(p.fds[1], n) != n) state.SkipWithError("short write");
    if (in.ReadFD(p.fds[0], n) != n) state.SkipWithError("short read");
    in.Consume(n);
  }
  state.SetBytesProcessed(state.iterations() * n);
}

void BM_PlainWriteReadLoop(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string message(n, 'm');
  BenchPipe p;
  std::string in(n, '\0');
  for (auto _ : state) {
    for (int64_t done = 0; done < n;) {
      const ssize_t r = write(p.fds[1], message.data() + done, n - done);
      if (r < 1) {
        state.SkipWithError("write");
        break;
      }
      done += r;
    }
    for (int64_t done = 0; done < n;) {
      const ssize_t r = read(p.fds[0], in.data() + done, n - done);
      if (r < 1) {
        state.SkipWithError("read");
        break;
      }
      done += r;
    }
    benchmark::DoNotOptimize(in.data());
  }
  state.SetBytesProcessed(state.iterations() * n);
}

BENCHMARK(BM_IOBufferWriteReadFD)
    ->Args({512, 8192})
    ->Args({16384, 8192})
    ->Args({16384, 65536});
BENCHMARK(BM_PlainWriteReadLoop)->Arg(512)->Arg(16384);

}  // namespace
