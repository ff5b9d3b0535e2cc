// The file library's start-up module "file": after the in-memory factory
// exists ("mem"), it exports the data directory for monitoring.
#include <string>

#include "absl/flags/flag.h"
#include "base/init/ostrand_initializer.h"
#include "stats/io/exported_variable.h"

ABSL_FLAG(std::string, datadir, ".", "The data directory, exported for monitoring.");

namespace {

// The flag's current value, read at each print.
std::string DataDir() { return absl::GetFlag(FLAGS_datadir); }

}  // namespace

REGISTER_MODULE_INITIALIZER(file, {
  // Lives until the process ends.
  new ExportedVariable<std::string>("datadir", nullptr, DataDir);
});
REGISTER_MODULE_INITIALIZER_SEQUENCE(mem, file);
