/*
 * Registers the "tflite" device driver through a once flag and remembers the kernel thread count
 * it was given. The first caller's count wins: after a call with 1, a call with 4 changes nothing.
 */
#include "translating/offline/translator/vnmtv2/tflite_driver_register.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "absl/log/check.h"
#include "base/sync/call_once.h"
#include "tensorflow/lite/kernels/register.h"
#include "vantor/device/inference/driver/device_driver_registry.h"
#include "vantor/device/inference/driver/tflite/tflite_driver.h"
#include "vantor/device/ops/random_uniform.h"

namespace translating {
namespace offline {
namespace translator {
namespace vnmtv2 {
namespace {

std::atomic<uint32_t> driver_once{0};
std::atomic<int> driver_threads{0};

void RegisterDriverOnce(void* num_threads) {
  const int tflite_kernel_threads = *static_cast<int*>(num_threads);
  // A driver already registered elsewhere is kept, and driver_threads then stays 0.
  if (vantor::device::inference::DeviceDriverRegistry::Get()->HasDriver("tflite")) return;
  auto op_resolver =
      std::make_shared<tflite::ops::builtin::BuiltinOpResolverWithXNNPACK>(false);
  // The custom op goes in before the resolver is moved into the driver below.
  op_resolver->AddCustom("RandomUniform", vantor::ops::Register_RANDOM_UNIFORM(), 1);
  CHECK_OK(vantor::device::inference::RegisterTfliteDriver(std::move(op_resolver),
                                                           tflite_kernel_threads))
      << "vantor::device::inference::RegisterTfliteDriver( std::move(op_resolver), "
         "tflite_kernel_threads) is OK";
  driver_threads.store(tflite_kernel_threads, std::memory_order_release);
}

}  // namespace

// Passing the parameter's address works because the callback runs before CallOnce returns.
void RegisterTfliteDriver(int tflite_kernel_threads) {
  ::base::CallOnce(&driver_once, &RegisterDriverOnce, &tflite_kernel_threads);
}

// Returns 0 until a registration made here has succeeded.
int RegisteredTfliteDriverThreads() {
  return driver_threads.load(std::memory_order_acquire);
}

}  // namespace vnmtv2
}  // namespace translator
}  // namespace offline
}  // namespace translating
