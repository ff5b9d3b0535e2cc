// CPU and wall-clock timing of the phrase-based decoder's stages. CPU time
// is the calling thread's (the decoder runs a sentence on one thread), wall
// time the monotonic clock; both in nanoseconds.
//
//   kestrin_base::Timer timer;
//   timer.Restart();
//   kestrin_base::Timer::Cycle cycle;
//   timer.Restart(&cycle);
//   ... work ...
//   timer.Get(&cycle);   // cycle.cpu, cycle.wall: the work's nanoseconds
//
// A timer and its cycles belong to one thread: CPU readings of two threads
// do not subtract.
#ifndef TOLVA_NLP_KESTRIN_BASE_TIMER_H_
#define TOLVA_NLP_KESTRIN_BASE_TIMER_H_

#include <cstdint>

namespace kestrin_base {

class Timer {
 public:
  // One measured interval of a running timer.
  struct Cycle {
    // The interval, set by Get.
    int64_t cpu = 0;
    int64_t wall = 0;
    // The timer's readings when the cycle was restarted.
    int64_t cpu_mark = 0;
    int64_t wall_mark = 0;
  };

  // Not running; every reading 0.
  Timer() = default;

  // Starts (again) from now.
  void Restart();
  bool IsRunning() const { return is_running_; }

  // Nanoseconds since Restart: read now while running, else as last read.
  int64_t CPUInNsec();
  int64_t WallInNsec();

  // Marks the start of `cycle`. The timer must be running (fatal otherwise).
  void Restart(Cycle* cycle);
  // Sets the cycle's interval, from its marks to now. The marks stay, so
  // every Get measures from the same restart. The timer must be running.
  void Get(Cycle* cycle);

  // The two clocks, in nanoseconds.
  static int64_t ThreadCPUNow();
  static int64_t MonotonicNow();

 private:
  int64_t cpu_start_ = 0;
  int64_t cpu_last_ = 0;
  int64_t wall_start_ = 0;
  int64_t wall_last_ = 0;
  bool is_running_ = false;
};

}  // namespace kestrin_base

#endif  // TOLVA_NLP_KESTRIN_BASE_TIMER_H_
