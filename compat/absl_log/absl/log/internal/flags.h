// The logging layer's flags, for code that reads or sets them directly;
// see absl/log/flags.h for what each does.
#ifndef TOLVA_COMPAT_ABSL_LOG_INTERNAL_FLAGS_H_
#define TOLVA_COMPAT_ABSL_LOG_INTERNAL_FLAGS_H_

#include <string>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(int, stderrthreshold);
ABSL_DECLARE_FLAG(int, minloglevel);
ABSL_DECLARE_FLAG(int, v);
ABSL_DECLARE_FLAG(std::string, vmodule);
ABSL_DECLARE_FLAG(bool, logtostderr);
ABSL_DECLARE_FLAG(bool, alsologtostderr);

#endif  // TOLVA_COMPAT_ABSL_LOG_INTERNAL_FLAGS_H_
