// CheckpointRecord::Read of the last record of a 64 MB log, beside scanning
// every record from the start and beside reading the whole file's bytes:
// the tail search should cost about its first 2 MB window, not the file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "base/flags/startup_flags.h"
#include "benchmark/benchmark.h"
#include "file/base/formats/checkpoint.h"
#include "file/base/interface/helpers.h"
#include "file/base/options/options.h"
#include "testing/fixtures/fake_file_factory.h"
#include "util/hash/fingerprint.h"

namespace {

constexpr char kCheckpointLog[] = "/bench-checkpoint/job.log";

// The log registered once: records of a few hundred bytes up to 64 MB.
void MakeCheckpointLog() {
  static const bool made = [] {
    // Files are made outside process start-up here.
    FLAGS_temp_bad_calls_before_init_ostrand_returns_action = 0;
    FLAGS_temp_grandfathered_bad_calls_before_init_ostrand_returns_action = 0;
    auto* fake = new FakeFileFactory("/bench-checkpoint");
    FileFactory::RegisterFactoryPrefix(fake, "/bench-checkpoint/");
    std::string log;
    log.reserve(64 << 20);
    for (int64_t n = 0; log.size() < (64u << 20); ++n) {
      const std::string body = absl::StrCat(
          "internal.hostname bench\ninternal.timestamp 2026/12/15_20:00:00+0000\n"
          "internal.timestamp_secs 1797364800\nstep ",
          n, "\noutput.pos ", n * 4096, "\nmodel.loss 0.", n % 1000,
          "\nshard-00017-of-00064/offset ", n * 17, "\n");
      absl::StrAppendFormat(&log, "*** CHECKPOINT %d %016x ***\n%s", body.size(),
                            FingerprintInterleavedImplementation(body.data(), body.size()), body);
    }
    fake->AddFile(kCheckpointLog, log);
    return true;
  }();
  (void)made;
}

void BM_CheckpointReadLastRecord(benchmark::State& state) {
  MakeCheckpointLog();
  for (auto _ : state) {
    std::unique_ptr<CheckpointRecord> last(CheckpointRecord::Read(kCheckpointLog));
    benchmark::DoNotOptimize(last.get());
    if (last == nullptr) state.SkipWithError("no record");
  }
}
BENCHMARK(BM_CheckpointReadLastRecord)->Unit(benchmark::kMillisecond);

void BM_CheckpointReadAllRecords(benchmark::State& state) {
  MakeCheckpointLog();
  for (auto _ : state) {
    std::vector<CheckpointRecord*> records;
    CheckpointRecord* last = CheckpointRecord::ReadAll(kCheckpointLog, &records);
    benchmark::DoNotOptimize(last);
    state.counters["records"] = static_cast<double>(records.size());
    for (CheckpointRecord* r : records) delete r;
  }
}
BENCHMARK(BM_CheckpointReadAllRecords)->Unit(benchmark::kMillisecond);

void BM_CheckpointReadWholeFileBytes(benchmark::State& state) {
  MakeCheckpointLog();
  for (auto _ : state) {
    std::string bytes;
    if (!file::GetContents(kCheckpointLog, &bytes, file::Defaults()).ok()) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_CheckpointReadWholeFileBytes)->Unit(benchmark::kMillisecond);

}  // namespace
