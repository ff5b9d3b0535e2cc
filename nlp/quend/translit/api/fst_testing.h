// Machine(n, arcs): a small transducer for tests of the transducer reader
// and searches, written as a list of arcs; CostInChild(work): what a search
// that may run away cost, measured in a child process.
//
//   StdVectorFst f = Machine(3, {{0, 1, 1, 0.5f, 1}, {1, 0, 0, -1.f, 2}});
//   ChildCost cost = CostInChild([&] { return Search(f).ok(); }, /*megabytes=*/256);
#ifndef NLP_QUEND_TRANSLIT_API_FST_TESTING_H_
#define NLP_QUEND_TRANSLIT_API_FST_TESTING_H_

#include <fst/vector-fst.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

namespace translit {
namespace api {

struct TestArc {
  int from, input, output;
  float weight;
  int to;
};

// States 0..n-1, start 0, final `final` (n-1 unless given; weight 0), and
// the arcs.
inline fst::StdVectorFst Machine(int n, const std::vector<TestArc>& arcs, int final = -1) {
  fst::StdVectorFst f;
  for (int s = 0; s < n; ++s) f.AddState();
  f.SetStart(0);
  for (const TestArc& a : arcs) {
    f.AddArc(a.from, fst::StdArc(a.input, a.output, a.weight, a.to));
  }
  f.SetFinal(final < 0 ? n - 1 : final, 0);
  return f;
}

// What a piece of work cost in a child process: whether it ran to its end
// and returned true, its peak resident memory and its time.
struct ChildCost {
  bool passed = false;
  double megabytes = 0;
  double seconds = 0;
};

// Whether a child's peak resident memory is its work's own: under the
// address sanitizer its shadow memory and freed-block quarantine count too.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kChildPeakIsItsWork = false;
#else
inline constexpr bool kChildPeakIsItsWork = true;
#endif

// Runs `work` in a child whose address space is limited to `megabytes` (no
// limit under the address sanitizer, whose shadow memory alone is larger)
// and which an alarm ends after `seconds`: a search that runs away fails
// the work rather than taking the machine.
inline ChildCost CostInChild(const std::function<bool()>& work, long megabytes = 2048,
                             unsigned seconds = 120) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    alarm(seconds);
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit most = {static_cast<rlim_t>(megabytes) << 20,
                         static_cast<rlim_t>(megabytes) << 20};
    setrlimit(RLIMIT_AS, &most);
#endif
    long passed = 0;
    try {
      passed = work() ? 1 : 0;
    } catch (...) {  // such as bad_alloc: the child must not go on with the test
      _exit(1);
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const long report[2] = {passed, usage.ru_maxrss};
    const bool written = write(pipe_ends[1], report, sizeof report) == sizeof report;
    _exit(written ? 0 : 1);
  }
  close(pipe_ends[1]);
  long report[2] = {0, 0};
  const bool read_all = read(pipe_ends[0], report, sizeof report) == sizeof report;
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ChildCost cost;
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.passed = read_all && WIFEXITED(status) && WEXITSTATUS(status) == 0 && report[0] == 1;
  cost.megabytes = report[1] / 1024.0;
  return cost;
}

}  // namespace api
}  // namespace translit

#endif  // NLP_QUEND_TRANSLIT_API_FST_TESTING_H_
