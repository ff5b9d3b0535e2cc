#include "nlp/quend/utils/portable_init_ostrand.h"

#include <atomic>

#include "absl/base/call_once.h"
#include "base/init/init_ostrand.h"
#include "base/init/ostrand_initializer.h"

namespace {

// Set by the module below, so whichever caller initialised the process sets
// it. Atomic and paired with the call-once: two first callers must not both
// start initialisation, which is fatal the second time.
std::atomic<bool> kInitOstrandDone{false};

}  // namespace

REGISTER_MODULE_INITIALIZER(CheckOstrandInitDone, {
  kInitOstrandDone.store(true, std::memory_order_release);
});

namespace nlp_quend {
namespace utils {

void PortableInitOstrand() {
  if (!kInitOstrandDone.load(std::memory_order_acquire)) {
    static absl::once_flag once;
    absl::call_once(once, [] {
      if (kInitOstrandDone.load(std::memory_order_acquire)) return;
      static char usage[] = "util_cc";
      static char* args[] = {usage, nullptr};
      int argc = 1;
      char** argv = args;
      InitOstrand(usage, &argc, &argv, /*remove_flags=*/true);
    });
  }
  // The module above runs part-way through start-up, so a caller that saw
  // it may still be ahead of the rest: every caller waits for the end.
  base::InitOstrandState::Wait();
}

}  // namespace utils
}  // namespace nlp_quend
