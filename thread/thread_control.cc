/*
 * Keeps two process-wide flags behind the background-thread switch, and wraps a flag setter, a
 * container placeholder and an optional interpreter hook. Asking whether background threads may
 * run closes the switch, so forbidding them has to come first.
 */
#include "thread/thread_control.h"

#include <atomic>

#include "absl/base/attributes.h"
#include "absl/log/log.h"
#include "base/flags/commandlineflags.h"

// Defined by an embedding interpreter's launcher, when one is linked in: the
// stack size its threads need.
extern "C" size_t TOLVAx_InterpreterThreadStackSize(size_t requested,
                                                    const char* label) ABSL_ATTRIBUTE_WEAK;

namespace thread {
namespace {

std::atomic<bool> is_safe{true};
std::atomic<bool> has_been_checked{false};

}  // namespace

bool DeprecatedThreadControl::BackgroundThreadsAllowed() {
  // Stored before the answer is read, so an AvoidBackgroundThreads call after this one returns is
  // fatal rather than contradicting an answer already given.
  has_been_checked.store(true, std::memory_order_release);
  return is_safe.load(std::memory_order_acquire);
}

void DeprecatedThreadControl::AvoidBackgroundThreads() {
  if (has_been_checked.load(std::memory_order_acquire)) {
    LOG(FATAL) << "Error: Attempt to make single threaded after threads started";
  }
  is_safe.store(false, std::memory_order_release);
}

void SetFlagIfDefault(const char* name, const char* value) {
  SetCommandLineOptionWithMode(name == nullptr ? "" : name, value == nullptr ? "" : value,
                               SET_FLAG_IF_DEFAULT);
}

CpuSubContainer* CpuSubContainer::Create(const Options& /*options*/, const std::string& /*name*/) {
  return nullptr;
}

size_t StackSizeForInterpreter(size_t requested, const char* label) {
  // A weak symbol that nothing defines has a null address, so it is tested before the call.
  if (&TOLVAx_InterpreterThreadStackSize == nullptr) return requested;
  return TOLVAx_InterpreterThreadStackSize(requested, label);
}

}  // namespace thread
