// The logging layer's flags, for code that reads or sets them directly;
// see absl/log/flags.h for what each does.
#ifndef TOLVA_COMPAT_ABSL_LOG_INTERNAL_FLAGS_H_
#define TOLVA_COMPAT_ABSL_LOG_INTERNAL_FLAGS_H_

#include <string>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(int, stderrthreshold);
ABSL_DECLARE_FLAG(int, minloglevel);
// OpenFst's library defines a plain int FLAGS_v, which the VLOG of its
// headers reads by that name, in its library and in every unit of ours that
// includes them. Our flag object takes another linkage name, so that no
// link, static or dynamic, binds OpenFst's name to it (OpenFst would read
// the start of this object, pointer bits, as its verbosity).
extern absl::Flag<int> FLAGS_v __asm__("tolva_absl_log_flag_v");
ABSL_DECLARE_FLAG(int, v);
ABSL_DECLARE_FLAG(std::string, vmodule);
ABSL_DECLARE_FLAG(bool, logtostderr);
ABSL_DECLARE_FLAG(bool, alsologtostderr);

#endif  // TOLVA_COMPAT_ABSL_LOG_INTERNAL_FLAGS_H_
