// The logging layer's flags, for code that reads or sets them directly;
// see absl/log/flags.h for what each does.
#ifndef TOLVA_COMPAT_ABSL_LOG_INTERNAL_FLAGS_H_
#define TOLVA_COMPAT_ABSL_LOG_INTERNAL_FLAGS_H_

#include <string>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(int, stderrthreshold);
ABSL_DECLARE_FLAG(int, minloglevel);
// OpenFst's shared library defines a plain int FLAGS_v of its own and reads
// it for its VLOG: ours stays out of the dynamic symbol table, or OpenFst
// would read the start of this flag object as its verbosity.
#pragma GCC visibility push(hidden)
ABSL_DECLARE_FLAG(int, v);
#pragma GCC visibility pop
ABSL_DECLARE_FLAG(std::string, vmodule);
ABSL_DECLARE_FLAG(bool, logtostderr);
ABSL_DECLARE_FLAG(bool, alsologtostderr);

#endif  // TOLVA_COMPAT_ABSL_LOG_INTERNAL_FLAGS_H_
