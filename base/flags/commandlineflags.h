// The older flag interface, laid over Abseil's flag registry: typed flags
// registered at load time from a name, a type name and two storage
// variables (V1 flags), read and set by name, described, dumped, and
// checked by validator functions.
//
//   DEFINE_V1_int32(retry_limit, 3, "How often a load is retried.");
//   ...
//   if (attempts > FLAGS_retry_limit) ...
//   SetCommandLineOption("retry_limit", "5");          // "retry_limit set to 5\n"
//   std::string value;
//   GetCommandLineOption("retry_limit", &value);       // "5"
//
// The name-based operations reach every flag in Abseil's registry (the
// tree's ABSL_FLAGs too); a retired flag counts as absent. A V1 flag's
// variable may be read directly; writes go through the operations here so
// that the flag knows it was modified.
#ifndef TOLVA_BASE_FLAGS_COMMANDLINEFLAGS_H_
#define TOLVA_BASE_FLAGS_COMMANDLINEFLAGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/flags/commandlineflag.h"
#include "absl/strings/string_view.h"
#include "absl/types/source_location.h"

// Makes the V1 flag `name` with its variable `current_storage` and the
// variable holding its default, `default_storage` (neither owned; both live
// as long as the process). `type` is one of "bool", "int32", "int64",
// "uint64", "double", "string" (only the text after the last ':' counts);
// any other type is logged and makes a flag that never takes a value.
class FlagRegisterer {
 public:
  FlagRegisterer(const char* name, const char* type, const char* help, const char* filename,
                 void* current_storage, void* default_storage);
};

// How a set operation treats the flag (Abseil's numbering).
enum FlagSettingMode {
  SET_FLAGS_VALUE = 0,      // set the value
  SET_FLAG_IF_DEFAULT = 1,  // set the value unless the flag was modified
  SET_FLAGS_DEFAULT = 2,    // set the default, and the value when not modified
};

struct CommandLineFlagInfo {
  std::string name;
  std::string type;  // V1 flags only
  std::string description;
  std::string current_value;
  std::string default_value;
  std::string filename;
  bool has_validator_fn = false;
  bool is_default = true;
  const void* flag_ptr = nullptr;  // a V1 flag's variable
};

// False when `value` is null or no flag has that name.
bool GetCommandLineOption(absl::string_view name, std::string* value);

// Sets the flag from text. Returns name + " set to " + the new value + "\n",
// or "" when no flag has that name or the text does not parse or validate
// (the error is reported as a usage error, the flag unchanged).
std::string SetCommandLineOptionWithMode(absl::string_view name, absl::string_view value,
                                         FlagSettingMode mode);
std::string SetCommandLineOption(absl::string_view name, absl::string_view value);

bool GetCommandLineFlagInfo(absl::string_view name, CommandLineFlagInfo* out);
// Ends the process when no flag has that name.
CommandLineFlagInfo GetCommandLineFlagInfoOrDie(absl::string_view name);

// Appends every flag that is not retired, then sorts the whole vector by
// file name and then flag name.
void GetAllFlags(std::vector<CommandLineFlagInfo>* out);
// "--name=value\n" for every flag, in the order of GetAllFlags.
std::string CommandlineFlagsIntoString();

// Attaches `validate` to the V1 flag whose variable is at `flag`; a new
// value the validator rejects is refused. A second, different validator is
// ignored (false); null removes the validator. An address that is no V1
// flag's variable is logged and ignored (false).
bool RegisterFlagValidator(const bool* flag, bool (*validate)(const char*, bool),
                           absl::SourceLocation location = absl::SourceLocation::current());
bool RegisterFlagValidator(const int32_t* flag, bool (*validate)(const char*, int32_t),
                           absl::SourceLocation location = absl::SourceLocation::current());
bool RegisterFlagValidator(const int64_t* flag, bool (*validate)(const char*, int64_t),
                           absl::SourceLocation location = absl::SourceLocation::current());
bool RegisterFlagValidator(const uint64_t* flag, bool (*validate)(const char*, uint64_t),
                           absl::SourceLocation location = absl::SourceLocation::current());
bool RegisterFlagValidator(const double* flag, bool (*validate)(const char*, double),
                           absl::SourceLocation location = absl::SourceLocation::current());
bool RegisterFlagValidator(const std::string* flag,
                           bool (*validate)(const char*, const std::string&),
                           absl::SourceLocation location = absl::SourceLocation::current());

namespace base {

// Whether the flag is one of Abseil's own (false for V1 flags).
bool IsAbseilFlag(const absl::CommandLineFlag& flag);
// Whether the flag is a V1 flag with a validator.
bool FlagHasValidatorFn(const absl::CommandLineFlag& flag);
// False for an unknown name, true for a retired one; otherwise whether the
// flag would accept the text.
bool IsValidFlagValue(absl::string_view name, absl::string_view value);
bool WasPresentOnCommandLine(absl::string_view name);

}  // namespace base

// Defines a V1 flag at file scope: the variable FLAGS_<name> and its
// registration. Declare it elsewhere with DECLARE_V1_<type>(name).
#define TOLVA_DEFINE_V1_FLAG(cpp_type, type_name, name, value, help)      \
  cpp_type FLAGS_##name = value;                                         \
  static cpp_type tolva_v1_flag_default_##name = value;                  \
  static ::FlagRegisterer tolva_v1_flag_registerer_##name(               \
      #name, type_name, help, __FILE__, &FLAGS_##name, &tolva_v1_flag_default_##name)

#define DEFINE_V1_bool(name, value, help) TOLVA_DEFINE_V1_FLAG(bool, "bool", name, value, help)
#define DEFINE_V1_int32(name, value, help) \
  TOLVA_DEFINE_V1_FLAG(int32_t, "int32", name, value, help)
#define DEFINE_V1_int64(name, value, help) \
  TOLVA_DEFINE_V1_FLAG(int64_t, "int64", name, value, help)
#define DEFINE_V1_uint64(name, value, help) \
  TOLVA_DEFINE_V1_FLAG(uint64_t, "uint64", name, value, help)
#define DEFINE_V1_double(name, value, help) \
  TOLVA_DEFINE_V1_FLAG(double, "double", name, value, help)
#define DEFINE_V1_string(name, value, help) \
  TOLVA_DEFINE_V1_FLAG(std::string, "string", name, value, help)

#define DECLARE_V1_bool(name) extern bool FLAGS_##name
#define DECLARE_V1_int32(name) extern int32_t FLAGS_##name
#define DECLARE_V1_int64(name) extern int64_t FLAGS_##name
#define DECLARE_V1_uint64(name) extern uint64_t FLAGS_##name
#define DECLARE_V1_double(name) extern double FLAGS_##name
#define DECLARE_V1_string(name) extern std::string FLAGS_##name

#endif  // TOLVA_BASE_FLAGS_COMMANDLINEFLAGS_H_
