/*
 * Defines the trace flags and turns a request to save a trace into a single logged warning;
 * nothing is recorded, so flushing has no work to do.
 */
#include "vantor/device/base/tracing_disabled.h"

#include "absl/flags/flag.h"
#include "absl/log/log.h"

ABSL_FLAG(std::string, vantor_save_pelto, "", "Where to save a trace; not built in.");
ABSL_FLAG(int32_t, vantor_save_pelto_period, 0, "Period of trace saving; not built in.");

namespace vantor {
namespace device {

void InitializeTracing() {
  if (!absl::GetFlag(FLAGS_vantor_save_pelto).empty()) {
    LOG(WARNING) << "PELTO trace save requested but PELTO is not compiled in. "
                 << "Enable by building with --define=GLOBAL_PELTO_ENABLE=1.";
  }
}

void FlushTrace() {}

}  // namespace device
}  // namespace vantor
