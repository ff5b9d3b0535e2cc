// An incremental, consuming save of 100,000 events that 8 threads recorded
// (3-slot operator events) beside one write of the same number of bytes to
// the same file: the cost of walking the chunks and writing them piece by
// piece through a stream against the copy alone.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benchmark/benchmark.h"
#include "testing/fixtures/scratch_dir.h"
#include "tracing/event_buffer.h"
#include "tracing/event_definition.h"
#include "tracing/runtime.h"

namespace pelto {
namespace {

constexpr int kSavingThreads = 8;
constexpr int kSavedEvents = 100000;

const EventIf<int32_t>& OperatorEvent() {
  static const EventIf<int32_t> event(EventDefinition::NextWireId(), 1, 0, "bench.op:node");
  return event;
}

// Each buffer records its share of the events on a thread of its own.
void RecordSavedEvents(const std::vector<EventBuffer*>& buffers) {
  std::vector<std::thread> threads;
  for (EventBuffer* buffer : buffers) {
    threads.emplace_back([buffer] {
      for (int i = 0; i < kSavedEvents / kSavingThreads; ++i) {
        OperatorEvent().InvokeSpecific(buffer, i);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

struct SaveRig {
  SaveRig() {
    runtime->ResetForTesting();
    for (int i = 0; i < kSavingThreads; ++i) {
      buffers.push_back(runtime->RegisterExternalThread("bench", "THREAD", ""));
    }
    options.checkpoint = &checkpoint;
    options.clear_thread_data = true;
    // The file header and the definitions go out once, before the measured
    // saves.
    std::ostringstream first;
    runtime->Save(&first, options);
  }
  ~SaveRig() { runtime->ResetForTesting(); }

  Runtime* runtime = Runtime::GetInstance();
  std::vector<EventBuffer*> buffers;
  Runtime::SaveCheckpoint checkpoint;
  Runtime::SaveOptions options;
};

void BM_IncrementalSave(benchmark::State& state) {
  SaveRig rig;
  tolva_testing::ScratchDir dir;
  std::ofstream file(dir.Path("trace.bin"), std::ios::binary | std::ios::trunc);
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RecordSavedEvents(rig.buffers);
    file.seekp(0);
    state.ResumeTiming();
    rig.runtime->Save(&file, rig.options);
    file.flush();
    state.PauseTiming();
    bytes = static_cast<int64_t>(file.tellp());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_IncrementalSave)->Unit(benchmark::kMicrosecond);

// The bytes of one such save, written with one write.
void BM_OneWriteOfTheSameBytes(benchmark::State& state) {
  std::string bytes;
  {
    SaveRig rig;
    RecordSavedEvents(rig.buffers);
    std::ostringstream out;
    rig.runtime->Save(&out, rig.options);
    bytes = out.str();
  }
  tolva_testing::ScratchDir dir;
  const int fd = open(dir.Path("trace.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pwrite(fd, bytes.data(), bytes.size(), 0));
  }
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_OneWriteOfTheSameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelto
