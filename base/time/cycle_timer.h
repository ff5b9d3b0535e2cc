// The cycle counter's calibration, and two scope timers.
//
//   CycleTimerRoot::Init();
//   double seconds = cycles * CycleTimerRoot::seconds_per_cycle();
//
//   double total = 0;
//   { ScopedWallTime timer(&total); Work(); }        // total += elapsed
//
//   { ElapsedTimer timer("load", 0.5); Load(); }     // logs when > 0.5 s
#ifndef BASE_CYCLE_TIMER_H_
#define BASE_CYCLE_TIMER_H_

#include <cstdint>
#include <string>

#include "absl/time/time.h"

class CycleTimerRoot {
 public:
  // Calibrates once per process; later calls return at once.
  static void Init();

  // The cycle counter now.
  static int64_t Now();

  // Valid after Init().
  static double cycles_per_second() { return cycles_per_second_; }
  static double seconds_per_cycle() { return seconds_per_cycle_; }
  static double cycles_per_ms() { return cycles_per_ms_; }
  static double ms_per_cycle() { return ms_per_cycle_; }
  static double cycles_per_usec() { return cycles_per_usec_; }
  static double usec_per_cycle() { return usec_per_cycle_; }

 protected:
  // Reads the cycle clock's frequency; a frequency that is not positive
  // ends the process.
  static void ProtectedInit();

  static double cycles_per_second_;
  static double seconds_per_cycle_;
  static double cycles_per_ms_;
  static double ms_per_cycle_;
  static double cycles_per_usec_;
  static double usec_per_cycle_;
};

// Adds the wall time between construction and destruction, in seconds, to
// *accumulator.
class ScopedWallTime {
 public:
  explicit ScopedWallTime(double* accumulator);
  ~ScopedWallTime();
  ScopedWallTime(const ScopedWallTime&) = delete;
  ScopedWallTime& operator=(const ScopedWallTime&) = delete;

 private:
  double* accumulator_;
  absl::Time start_;
};

// Runs from construction; when destroyed while running and more than
// `threshold_seconds` have passed, logs "<name>: <ms> ms (elapsed)".
class ElapsedTimer {
 public:
  ElapsedTimer(std::string name, double threshold_seconds);
  ~ElapsedTimer();
  ElapsedTimer(const ElapsedTimer&) = delete;
  ElapsedTimer& operator=(const ElapsedTimer&) = delete;

  // Starts again from now.
  void Start();
  // Stops without logging.
  void Stop();
  bool running() const { return start_ < 0; }
  // Seconds since Start(), or the stopped duration.
  double ElapsedSeconds() const;

 private:
  std::string name_;
  double threshold_;
  // The negated start count while running; the elapsed count once stopped.
  int64_t start_;
};

#endif  // BASE_CYCLE_TIMER_H_
