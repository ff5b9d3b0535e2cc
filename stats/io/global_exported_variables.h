// The monitoring variables that describe the program itself: its version
// texts, the build stamps, the command line, the processor speed, the
// address size, constant variables given by --static_exported_variables and
// an exporter of the process's resource limits. A process's start-up code
// calls SetupGlobalExportedVariables; nothing in the tree does it for it.
//
//   SetupGlobalExportedVariables("1.0");   // "version" is "1.0", every variable made
//   SetupGlobalExportedVariables("2.0");   // "version" is "1.0; 2.0"
//
// The variables live until the process ends.
#ifndef TOLVA_STATS_IO_GLOBAL_EXPORTED_VARIABLES_H_
#define TOLVA_STATS_IO_GLOBAL_EXPORTED_VARIABLES_H_

#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "base/flags/commandlineflags.h"
#include "stats/io/expvar.pb.h"

// Constant variables "name=value,name{label=x}=value"; read by the first
// SetupGlobalExportedVariables.
DECLARE_V1_string(static_exported_variables);

// Adds `version` (null or empty adds nothing) to the version text unless the
// text already holds it, and makes the variables on the first call.
void SetupGlobalExportedVariables(const char* version);

// Platform variables, made at the end of the first setup; none here.
void SetupOtherGlobalExportedVariables();

// Registers ResourceLimitExporter for the life of the process.
void ResourceLimitExportVariables();

// Appends the soft and hard limit of each resource, then "rlimit-infinity"
// (9223372036854775807, which every unlimited value exports as too).
void ResourceLimitExporter(expvar::ListProto* out);

// The name/value pairs of a --static_exported_variables text, in order.
// False, with the text not understood in *remainder, when part of it does
// not parse; the pairs before that part are kept.
bool ParseStaticExportedVariables(absl::string_view spec,
                                  std::vector<std::pair<std::string, std::string>>* variables,
                                  std::string* remainder);

// "build-label" and "build-label-map" ("map:version LABEL:1 ") for a label
// that is not empty; the setup passes the build stamp's label.
void ExportBuildLabelVariables(absl::string_view label);

#endif  // TOLVA_STATS_IO_GLOBAL_EXPORTED_VARIABLES_H_
