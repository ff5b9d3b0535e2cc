// 64-byte records through OutputBuffer, synchronous and double-buffered,
// beside fwrite(3). All three write 16 MiB per iteration to /dev/null
// through a 512 KiB buffer (setvbuf for stdio), one system call per full
// buffer, so the difference is the per-record path and what each does with
// a full buffer: the synchronous writer copies it into a Cord for the
// file's Write, the double-buffered one hands it to its pipe (whose file
// writes it inline) and takes a fresh buffer.
#include <fcntl.h>
#include <stdio.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/flags/startup_flags.h"
#include "benchmark/benchmark.h"
#include "file/base/streams/async_io.h"
#include "file/base/options/options.h"
#include "file/base/interface/output_buffer.h"
#include "iobuffer/iobuffer.h"

namespace {

constexpr int kRecordBytes = 64;
constexpr int64_t kBytesPerIteration = int64_t{16} << 20;
constexpr int kBufferBytes = 524288;
constexpr size_t kMaxChunksPerCall = 1024;

// Writes every byte to /dev/null; asynchronous writes complete inline.
class DevNullFile : public File {
 public:
  DevNullFile() : File("/bench/devnull"), fd_(open("/dev/null", O_WRONLY)) {}
  ~DevNullFile() override { close(fd_); }

  absl::Status Close(const file::Options&) override {
    delete this;
    return absl::OkStatus();
  }
  absl::Status Read(absl::Cord*, int64_t, const file::Options&) override {
    return absl::OutOfRangeError("write only");
  }
  absl::Status Write(const absl::Cord& data, int64_t* written,
                     const file::Options& options) override {
    return PWrite(position_, data, written, options);
  }
  absl::Status PWrite(int64_t position, const absl::Cord& data, int64_t* written,
                      const file::Options&) override {
    // One writev(2) per 1024 chunks, as a descriptor-backed file writes a Cord.
    std::vector<iovec> chunks;
    for (absl::string_view chunk : data.Chunks()) {
      chunks.push_back({const_cast<char*>(chunk.data()), chunk.size()});
      if (chunks.size() == kMaxChunksPerCall) {
        ::writev(fd_, chunks.data(), static_cast<int>(chunks.size()));
        chunks.clear();
      }
    }
    if (!chunks.empty()) ::writev(fd_, chunks.data(), static_cast<int>(chunks.size()));
    if (written != nullptr) *written = static_cast<int64_t>(data.size());
    position_ = position + static_cast<int64_t>(data.size());
    return absl::OkStatus();
  }
  absl::Status Flush(const file::Options&) override { return absl::OkStatus(); }
  absl::Status Seek(int64_t position, const file::Options&) override {
    position_ = position;
    return absl::OkStatus();
  }
  absl::Status Tell(int64_t* position, const file::Options&) override {
    *position = position_;
    return absl::OkStatus();
  }
  bool eof() override { return true; }
  absl::Status PRead(int64_t, absl::Cord*, int64_t, const file::Options&) override {
    return absl::OutOfRangeError("write only");
  }
  using File::PRead;
  absl::Status Truncate(int64_t, const file::Options&) override { return absl::OkStatus(); }
  int64_t Size() override { return position_; }
  bool SupportsAsyncWrite() const override { return true; }
  bool PWriteAsync(int64_t position, IOBuffer* data, int64_t* written, AsyncIO* done) override {
    DataPosition pos(data->read_position());
    int64_t bytes = 0;
    while (pos.Available() > 0) {
      absl::string_view piece = pos.Peek();
      WriteAll(piece);
      bytes += static_cast<int64_t>(piece.size());
      pos.Skip(piece.size());
    }
    if (written != nullptr) *written = bytes;
    done->Finish(0, bytes);
    return true;
  }

 private:
  void WriteAll(absl::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  const int fd_;
  int64_t position_ = 0;
};

const char* Record() {
  static const std::string* record = new std::string(kRecordBytes, 'r');
  return record->data();
}

void RunOutputBuffer(benchmark::State& state, int memory_budget, int aio_budget) {
  // Files are made outside process start-up here.
  FLAGS_temp_bad_calls_before_init_ostrand_returns_action = 0;
  FLAGS_temp_grandfathered_bad_calls_before_init_ostrand_returns_action = 0;
  const char* record = Record();
  for (auto _ : state) {
    OutputBuffer out(new DevNullFile, memory_budget, aio_budget, file::Defaults());
    for (int64_t done = 0; done < kBytesPerIteration; done += kRecordBytes) {
      if (out.Write(record, kRecordBytes) != kRecordBytes) state.SkipWithError("write failed");
    }
    if (!out.CloseFile()) state.SkipWithError("close failed");
  }
  state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
}

void BM_OutputBufferSync(benchmark::State& state) { RunOutputBuffer(state, kBufferBytes, 0); }
BENCHMARK(BM_OutputBufferSync)->Unit(benchmark::kMillisecond);

void BM_OutputBufferDoubleBuffered(benchmark::State& state) {
  RunOutputBuffer(state, 2 * kBufferBytes, kBufferBytes);
}
BENCHMARK(BM_OutputBufferDoubleBuffered)->Unit(benchmark::kMillisecond);

void BM_Fwrite(benchmark::State& state) {
  const char* record = Record();
  std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
  for (auto _ : state) {
    FILE* f = fopen("/dev/null", "w");
    setvbuf(f, buffer.get(), _IOFBF, kBufferBytes);
    for (int64_t done = 0; done < kBytesPerIteration; done += kRecordBytes) {
      if (fwrite(record, 1, kRecordBytes, f) != kRecordBytes) state.SkipWithError("write failed");
    }
    if (fclose(f) != 0) state.SkipWithError("close failed");
  }
  state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
}
BENCHMARK(BM_Fwrite)->Unit(benchmark::kMillisecond);

}  // namespace
