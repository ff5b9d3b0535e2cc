// Small process-wide thread services: the switch that forbids background
// threads, setting a flag only while it has its default, the CPU
// sub-container placeholder, and the stack-size hook for an embedding
// interpreter.
//
//   if (thread::DeprecatedThreadControl::BackgroundThreadsAllowed()) StartReaper();
#ifndef TOLVA_THREAD_THREAD_CONTROL_H_
#define TOLVA_THREAD_THREAD_CONTROL_H_

#include <cstddef>
#include <string>

namespace thread {

class Options;

class DeprecatedThreadControl {
 public:
  // Whether background threads may start; after the first call the answer
  // can no longer change.
  static bool BackgroundThreadsAllowed();
  // Forbids background threads; fatal once anything has asked.
  static void AvoidBackgroundThreads();
};

// Sets the flag `name` to `value` unless it was set already (null: "").
void SetFlagIfDefault(const char* name, const char* value);

// A group of threads sharing a CPU allotment. There are none on this
// platform: Create answers null and threads run without one.
class CpuSubContainer {
 public:
  explicit CpuSubContainer(const std::string& name) : name_(name) {}
  static CpuSubContainer* Create(const Options& options, const std::string& name);
  bool RegisterThread() { return true; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// The stack size for a thread of `label` ("ThreadPool" for pool workers):
// unchanged unless an embedding interpreter's launcher is linked in.
size_t StackSizeForInterpreter(size_t requested, const char* label);

}  // namespace thread

#endif  // TOLVA_THREAD_THREAD_CONTROL_H_
