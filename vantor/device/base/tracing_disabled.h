// Trace saving is not part of this build: the flags that would ask for it
// exist so that setting them is harmless, and the start-up check warns
// when one is set.
//
//   vantor::device::InitializeTracing();   // warns when --vantor_save_pelto is set
#ifndef TOLVA_VANTOR_DEVICE_BASE_TRACING_DISABLED_H_
#define TOLVA_VANTOR_DEVICE_BASE_TRACING_DISABLED_H_

#include <cstdint>
#include <string>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(std::string, vantor_save_pelto);
ABSL_DECLARE_FLAG(int32_t, vantor_save_pelto_period);

namespace vantor {
namespace device {

void InitializeTracing();
void FlushTrace();

}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_BASE_TRACING_DISABLED_H_
