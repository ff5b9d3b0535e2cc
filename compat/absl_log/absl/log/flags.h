// The flags that configure logging at run time. They are named flags, so a
// program's command line sets them (--v=2 --vmodule=file=3); a change, from
// the command line or from absl::SetFlag, takes effect at once.
//
//   --v=N                  the global VLOG level; starts at TOLVA_V, else 0
//   --vmodule=PAT=N,...    VLOG levels by file, replacing earlier ones; the
//                          patterns match as described in absl/log/globals.h;
//                          starts at TOLVA_VMODULE, else ""
//   --stderrthreshold=N    records from severity N up go to standard error (0)
//   --minloglevel=N        records below severity N are dropped (0)
//   --logtostderr          every record goes to standard error: sets the
//   --alsologtostderr      standard-error threshold to INFO when turned on
//
// Declarations are in absl/log/internal/flags.h.
#ifndef TOLVA_COMPAT_ABSL_LOG_FLAGS_H_
#define TOLVA_COMPAT_ABSL_LOG_FLAGS_H_

#include "absl/log/internal/flags.h"

#endif  // TOLVA_COMPAT_ABSL_LOG_FLAGS_H_
