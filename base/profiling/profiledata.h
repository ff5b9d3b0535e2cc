// ProfileData: the sample table of the CPU profiler. Each tick's stack is
// added to a fixed table of 1024 buckets of 4 entries that sums repeated
// stacks; entries pushed out, and the whole table at the end, go to a log
// from which Stop() writes the profile file: a header of 64-bit words
// (0, 3, 0, period in microseconds, 0), one record per logged entry (count,
// depth, program counters), a trailer (0, 1, 0) and the address map.
//
//   base::ProfileData data;
//   data.Start("/tmp/cpu.prof", base::ProfileData::Options());
//   data.Add(depth, stack, 1);   // from the profiling signal's callback
//   data.Stop();                 // writes /tmp/cpu.prof
//
// Add allocates nothing but log chunks from an async-signal-safe arena; the
// caller serialises it (the profiling signal lock does).
#ifndef TOLVA_BASE_PROFILING_PROFILEDATA_H_
#define TOLVA_BASE_PROFILING_PROFILEDATA_H_

#include <cstdint>
#include <ctime>

#include "absl/base/internal/low_level_alloc.h"
#include "base/profiling/profiling_hooks.h"

namespace base {

class ProfileData {
 public:
  class Options {
   public:
    Options() = default;
    // Samples per second; must not be 0 when collecting starts.
    int frequency() const { return frequency_; }
    void set_frequency(int frequency) { frequency_ = frequency; }

   private:
    int frequency_ = 1;
  };

  struct State {
    bool enabled;
    time_t start_time;
    char profile_name[1024];
    int samples_gathered;
  };

  // The samples moved out of the table, newest log chunk first.
  class CpuProfile : public Profile {
   public:
    explicit CpuProfile(int64_t period_micros);
    ~CpuProfile() override;
    CpuProfile(const CpuProfile&) = delete;
    CpuProfile& operator=(const CpuProfile&) = delete;

    void Iterate(void* arg, void (*callback)(void*, const Entry&)) const override;
    int64_t period() const override { return period_; }

    // Async-signal-safe; false when the arena has no memory left.
    bool Append(uint64_t count, uint64_t depth, const uint64_t* stack);

   private:
    struct Chunk;
    Chunk* newest_ = nullptr;
    absl::base_internal::LowLevelAlloc::Arena* arena_;
    int64_t period_;
  };

  static constexpr int kMaxStackDepth = 64;

  ProfileData();
  // Stop().
  ~ProfileData();
  ProfileData(const ProfileData&) = delete;
  ProfileData& operator=(const ProfileData&) = delete;

  // False while collecting. Removes any file of that name at once.
  bool Start(const char* fname, const Options& options);
  // False while collecting; a frequency of 0 is fatal.
  bool StartCollecting(const Options& options);
  // Nothing unless collecting; depth must be positive and only the first 64
  // frames count.
  void Add(int depth, const void* const* stack, int count);
  // Moves every entry to the log; collecting goes on.
  void FlushTable();
  // The profile, owned by the caller; null when not collecting.
  CpuProfile* StopCollecting();
  // Writes the profile file (nothing when it cannot be opened; a file left
  // half written is removed) and frees everything.
  void Stop();
  // Stops and discards the profile.
  void Reset();

  bool enabled() const { return profile_ != nullptr; }
  void GetCurrentState(State* state) const;
  int evictions() const { return evictions_; }
  int64_t total_bytes() const { return total_bytes_; }

  static int GetMaxStoredStackDepth() { return kMaxStackDepth; }
  // Cuts a stack of more than 64 frames to the first 32, RemovedMarker()
  // and the last 31; returns the depth kept.
  static int CompactStackTrace(void** stack, int depth);
  static void* RemovedMarker();
  // Never called: its address marks where frames were cut.
  static void Removed();

 private:
  struct Entry;
  struct Bucket;

  void Evict(const Entry& entry);
  void ResetCollection();

  Bucket* hash_ = nullptr;
  int32_t num_samples_ = 0;
  int32_t evictions_ = 0;
  int64_t total_bytes_ = 0;
  char* fname_ = nullptr;
  double start_time_ = 0;
  CpuProfile* profile_ = nullptr;
  int32_t period_ = 0;
};

}  // namespace base

#endif  // TOLVA_BASE_PROFILING_PROFILEDATA_H_
