/*
 * Publishes facts about the running process as monitoring variables. SetupGlobalExportedVariables
 * holds one mutex throughout: each call may extend the version text, but only the first goes on to
 * create the variables, parse the flag and register the limit exporter. The variables are not
 * deleted here, so whatever they point at, such as the numbers at file level and the version
 * string, must last as long as they do. Resource limits take another path: they have no stored
 * copy and are read with getrlimit each time the exporter runs.
 */
#include "stats/io/global_exported_variables.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "base/flags/build_data.h"
#include "base/context/callback.h"
#include "base/context/to_callback.h"
#include "base/flags/commandline.h"
#include "base/time/cycle_timer.h"
#include "re2/re2.h"
#include "stats/io/exported_variable.h"
#include "stats/io/exported_variable_map.h"

DEFINE_V1_string(static_exported_variables, "",
                 "Constant exported variables, name=value separated by commas.");

namespace {

// Serialises the setups and guards the version text; also the mutex of the
// "version" variable, so never destroyed.
absl::Mutex* SetupMutex() {
  static absl::Mutex* const mutex = new absl::Mutex;
  return mutex;
}

// Null until the first setup allocates it. After that the string may grow but must not be
// replaced, because the "version" variable keeps this pointer.
std::string* version_text ABSL_GUARDED_BY(SetupMutex()) = nullptr;
bool setup_done ABSL_GUARDED_BY(SetupMutex()) = false;
// Exported by address, so the numbers need static storage.
long long clock_speed = 0;
int debug_status = 0;
int address_size = 0;

// Each variable lives as long as the process.
template <typename T, typename Source>
void Export(absl::string_view name, Source source, const char* docstring) {
  // The source is either a function or the address of a number, and the caller names T because it
  // cannot be deduced. The null stands where "version" passes its mutex: these sources are given
  // no lock.
  new ExportedVariable<T>(name, nullptr, source, docstring);
}

// The view does not copy the characters, so the text that the source returns has to stay valid
// after the call.
void ExportBuildText(absl::string_view name, const char* (*source)(), const char* docstring) {
  Export<absl::string_view>(name, std::function<absl::string_view()>(source), docstring);
}

// A text that does not parse is logged, not fatal, and the pairs before the bad part are still
// exported. For "x=1,=2" the variable x is made and the log names "=2".
void ExportStaticVariables(absl::string_view spec) {
  std::vector<std::pair<std::string, std::string>> variables;
  std::string remainder;
  if (!ParseStaticExportedVariables(spec, &variables, &remainder)) {
    LOG(ERROR) << "Cannot parse --static_exported_variables, remainder: " << remainder;
  }
  for (const auto& [name, value] : variables) {
    // The pair belongs to a local vector, so the variable gets a heap copy that outlasts this
    // function.
    new ExportedVariable<std::string>(
        name, nullptr, new std::string(value),
        EV_DOC("Auto-generated /varz variable from flag --static_exported_variables"));
  }
}

// Linux's unlimited value (all ones) and anything beyond int64 export as
// "rlimit-infinity", so that the two compare equal.
int64_t LimitValue(rlim_t value) {
  constexpr int64_t kInfinity = std::numeric_limits<int64_t>::max();
  // The comparison is made in the unsigned rlim_t. A plain cast would turn the all-ones value into
  // -1, whereas here it becomes 9223372036854775807; a limit of 1024 passes through unchanged.
  if (value == RLIM_INFINITY || value > static_cast<rlim_t>(kInfinity)) return kInfinity;
  return static_cast<int64_t>(value);
}

// One resource and the two names under which its soft (current) and hard (maximum) limits appear;
// both share the docstring.
struct LimitRow {
  int resource;
  const char* current;
  const char* maximum;
  const char* docstring;
};

// The order of the rows is the order of the output. Ten rows give twenty variables when every
// limit can be read, and the test counts them, so a new row changes its totals.
constexpr LimitRow kLimits[] = {
    {RLIMIT_AS, "rlimit-virtual-memory-bytes-current", "rlimit-virtual-memory-bytes-maximum",
     EV_DOC("(bytes) Maximum size of this process's virtual memory.")},
    {RLIMIT_CORE, "rlimit-core-file-bytes-current", "rlimit-core-file-bytes-maximum",
     EV_DOC("(bytes) Maximum size of core file.")},
    {RLIMIT_CPU, "rlimit-cpu-seconds-current", "rlimit-cpu-seconds-maximum",
     EV_DOC("(seconds) CPU time limit.")},
    {RLIMIT_DATA, "rlimit-data-segment-bytes-current", "rlimit-data-segment-bytes-maximum",
     EV_DOC("(bytes) Maximum size of this process's data segment.")},
    {RLIMIT_FSIZE, "rlimit-file-size-bytes-current", "rlimit-file-size-bytes-maximum",
     EV_DOC("(bytes) Maximum size of files that this process may create.")},
    {RLIMIT_MEMLOCK, "rlimit-memory-lock-bytes-current", "rlimit-memory-lock-bytes-maximum",
     EV_DOC("(bytes) Maximum memory that may be locked into RAM.")},
    {RLIMIT_NOFILE, "rlimit-open-files-current", "rlimit-open-files-maximum",
     EV_DOC("Maximum number of files that can be opened by this process.")},
    {RLIMIT_NPROC, "rlimit-processes-for-user-current", "rlimit-processes-for-user-maximum",
     EV_DOC("Maximum number of processes that can be created by this user.")},
    {RLIMIT_RSS, "rlimit-resident-set-size-bytes-current",
     "rlimit-resident-set-size-bytes-maximum",
     EV_DOC("(pages) Maximum number of virtual pages that may be resident in RAM for this "
            "process.")},
    {RLIMIT_STACK, "rlimit-stack-size-bytes-current", "rlimit-stack-size-bytes-maximum",
     EV_DOC("(bytes) Maximum size of the process stack.")},
};

}  // namespace

// Takes one pair at a time off the front until nothing is left, so an empty text succeeds with no
// pairs. The pairs are added to whatever the vector already holds, and the remainder is written
// only on failure.
bool ParseStaticExportedVariables(absl::string_view spec,
                                  std::vector<std::pair<std::string, std::string>>* variables,
                                  std::string* remainder) {
  // A name has no = or { outside its label; the label in braces is optional and may hold = and
  // commas. The value runs to the next comma and cannot be empty. So "b{x=y}=two" gives "b{x=y}"
  // and "two", and "a=1=2" gives "a" and "1=2". The comma after the value is optional, which lets
  // the text end with or without one.
  static const RE2* const kVariable = new RE2("([^={]+(?:\\{[^}]+\\})?)=([^,]+),?");
  re2::StringPiece rest(spec.data(), spec.size());
  std::string name, value;
  while (!rest.empty()) {
    // A match moves the start of rest past the pair, by at least three characters as in "a=1", so
    // the loop ends. A failed match moves nothing, so rest still begins at the bad pair.
    if (!RE2::Consume(&rest, *kVariable, &name, &value)) {
      remainder->assign(rest.data(), rest.size());
      return false;
    }
    variables->emplace_back(name, value);
  }
  return true;
}

void SetupOtherGlobalExportedVariables() {}

void ResourceLimitExporter(expvar::ListProto* out) {
  for (const LimitRow& row : kLimits) {
    struct rlimit limit;
    // A limit that cannot be read is left out rather than shown as a value.
    if (getrlimit(static_cast<__rlimit_resource_t>(row.resource), &limit) != 0) continue;
    expvar::AddInt(row.current, LimitValue(limit.rlim_cur), out, row.docstring);
    expvar::AddInt(row.maximum, LimitValue(limit.rlim_max), out, row.docstring);
  }
  // Added whether or not any limit could be read, so that a reader has the value to compare with.
  expvar::AddInt("rlimit-infinity", std::numeric_limits<int64_t>::max(), out,
                 EV_DOC("Value of infinity, for an rlimit"));
}

void ResourceLimitExportVariables() {
  // Each call registers a further callback, so this belongs in the part of the setup that runs
  // once.
  expvar::ExporterCallback* callback = ToCallback(&ResourceLimitExporter);
  expvar::RegisterExporter(callback);
}

void ExportBuildLabelVariables(absl::string_view label) {
  if (label.empty()) return;
  // The lambda owns a copy of the label, as the caller's text may be gone when the variable is
  // read. The view it returns points into that copy.
  Export<absl::string_view>(
      "build-label",
      std::function<absl::string_view()>(
          [text = std::string(label)] { return absl::string_view(text); }),
      EV_DOC("a build label for this binary"));
  auto* map = new ExportedVariableMap(
      "build-label-map", "version",
      EV_DOC("a build label for this binary, as a label the cluster monitoring can read"));
  // The information is in the key; the value 1 is only a constant to go with it.
  map->SetValue(label, 1);
}

// May be called again and from several threads: a second caller waits until the first has made
// everything. absl::Mutex is not reentrant, so nothing called below may lock SetupMutex again.
void SetupGlobalExportedVariables(const char* version) {
  absl::MutexLock lock(SetupMutex());
  if (version_text == nullptr) version_text = new std::string;
  // This looks for a substring, not a whole entry. With the text "1.0; 2.0", the version "1"
  // counts as present and adds nothing, while "3.0" makes it "1.0; 2.0; 3.0".
  if (version != nullptr && *version != '\0' &&
      version_text->find(version) == std::string::npos) {
    if (!version_text->empty()) version_text->append("; ");
    version_text->append(version);
  }
  // A later call has done its part once its version is added. Going on would create the variables
  // a second time under the same names.
  if (setup_done) return;
  setup_done = true;

  // The variable is given the string itself, not a copy, so versions added by later calls show in
  // it. The mutex passed along is the one held during those appends.
  new ExportedVariable<std::string>("version", SetupMutex(), version_text,
                                    EV_DOC("this binary's version string"));
  ExportBuildText("build-timestamp", &TOLVAx_BuildData::Timestamp,
                  EV_DOC("the time at which the binary was built, as a human-readable string"));
  Export<long>("build-timestamp-as-int", std::function<long()>(&TOLVAx_BuildData::TimestampAsInt),
               EV_DOC("(time_t) the time at which the binary was built"));
  ExportBuildText("build-changelist", &TOLVAx_BuildData::Changelist,
                  EV_DOC("the P4 changelist at which the binary was built"));
  Export<int>("build-baseline-changelist",
              std::function<int()>(
                  [] { return static_cast<int>(TOLVAx_BuildData::BaselineChangelist()); }),
              EV_DOC("the baseline changelist with which the binary was built"));
  ExportBuildText("build-client-status", &TOLVAx_BuildData::ClientStatus,
                  EV_DOC("the status of the P4 client in which the binary was built"));
  ExportBuildText("build-target", &TOLVAx_BuildData::BuildTarget,
                  EV_DOC("the file path for where this binary was originally built (usually "
                         "relative to Vesk)"));
  ExportBuildText("build-id", &TOLVAx_BuildData::BuildId, EV_DOC("Vesk build ID for the binary"));
  new ExportedVariable<std::string>("argv", nullptr, std::function<std::string()>(&base::GetArgv),
                                    EV_DOC("the full argument vector used to start the process"));
  Export<unsigned int>("argv-sum", std::function<unsigned int()>(&base::GetArgvSum),
                       EV_DOC("a checksum of the argument vector"));
  ExportBuildText("target-name", &TOLVAx_BuildData::TargetName,
                  EV_DOC("the Vesk build target name for this binary"));
  ExportBuildText("version-info", &TOLVAx_BuildData::TargetName,
                  EV_DOC("DEPRECATED: identical to target-name"));
  // The test expects this name to be absent from PrintAll yet present when "hidden" is printed, so
  // keep the prefix if it is renamed.
  ExportBuildText("hidden-build-info", &TOLVAx_BuildData::BuildInfo,
                  EV_DOC("who and where built this binary"));
  ExportBuildText("hidden-build-tool", &TOLVAx_BuildData::BuildTool,
                  EV_DOC("the tool used to build this binary"));
  ExportBuildText("hidden-build-id", &TOLVAx_BuildData::BuildId,
                  EV_DOC("the Build ID of this binary"));
  ExportBuildText("build-fdo-type", &TOLVAx_BuildData::FdoType,
                  EV_DOC("fdo type with which this binary was built"));
  ExportBuildText("build-lto-type", &TOLVAx_BuildData::LtoType,
                  EV_DOC("the LTO type (such as ThinLTO) with which this binary was built"));
  ExportBuildText("build-propeller-type", &TOLVAx_BuildData::PropellerType,
                  EV_DOC("the Propeller optimisation type with which this binary was built"));
  Export<bool>("build-has-pdproto", std::function<bool()>(&TOLVAx_BuildData::HasPdproto),
               EV_DOC("whether this binary was built with profile-driven protobuf "
                      "optimisation"));
  ExportBuildText("qplatform", &TOLVAx_BuildData::CompilerAndTargetCpu,
                  EV_DOC("the compiler/target-cpu combination used to compile this binary"));
  Export<int>("debug-binary", &debug_status, EV_DOC("1 if this is a debug binary, 0 otherwise"));
  ExportBuildLabelVariables(TOLVAx_BuildData::BuildLabel());
  // An empty stamp makes no variable at all, rather than one with an empty value. The first
  // character is read, so the stamp must not be null.
  if (*TOLVAx_BuildData::DepotPath() != '\0') {
    ExportBuildText("build-depot-path", &TOLVAx_BuildData::DepotPath,
                    EV_DOC("the perforce depot path of source code tree"));
  }
  if (*TOLVAx_BuildData::ClientName() != '\0') {
    ExportBuildText("build-client", &TOLVAx_BuildData::ClientName,
                    EV_DOC("perforce client name"));
  }
  CycleTimerRoot::Init();
  // Cycles per microsecond times 1e6 is cycles per second. A rate of 2400.5 gives 2400500000,
  // which is too large for a 32-bit int, hence the long long.
  clock_speed = std::llround(CycleTimerRoot::cycles_per_usec() * 1e6);
  Export<long long>("cpu-speed", &clock_speed, EV_DOC("the clock speed of the system's CPU(s)"));
  address_size = 64;
  Export<int>("memory-address-size", &address_size, EV_DOC("64 for a 64-bit binary, 32 otherwise"));

  // A flag that does not parse only logs, so the steps below still run.
  ExportStaticVariables(FLAGS_static_exported_variables);
  SetupOtherGlobalExportedVariables();
  ResourceLimitExportVariables();
}
