#include "translating/offline/translator/vnmtv2/tflite_driver_register.h"

#include <atomic>
#include <cstdint>

#include "base/call_once.h"

namespace translating {
namespace offline {
namespace translator {
namespace vnmtv2 {
namespace {

std::atomic<uint32_t> driver_once{0};
std::atomic<int> driver_threads{0};

void RegisterDriverOnce(void* num_threads) {
  driver_threads.store(*static_cast<int*>(num_threads),
                       std::memory_order_release);
}

}  // namespace

void RegisterTfliteDriver(int num_threads) {
  base::CallOnce(&driver_once, &RegisterDriverOnce, &num_threads);
}

int RegisteredTfliteDriverThreads() {
  return driver_threads.load(std::memory_order_acquire);
}

}  // namespace vnmtv2
}  // namespace translator
}  // namespace offline
}  // namespace translating
