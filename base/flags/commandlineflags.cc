/*
 * Puts flags that are plain program variables into Abseil's flag registry. A FlagRegisterer wraps
 * the variable and its default in a CommandLineV1Flag, registers it by name and records it by
 * address. Functions taking a name go through the registry and Abseil's flag interface, so they
 * also serve Abseil's own flags; validators are attached through the address map. Since a program
 * may assign such a variable directly, the flag compares value and default at certain points and
 * then marks itself modified. Saved states hold a copy of the value and write it back through the
 * same flag.
 */
#include "base/flags/commandlineflags.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "absl/base/internal/fast_type_id.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/thread_annotations.h"
#include "absl/flags/commandlineflag.h"
#include "absl/flags/internal/commandlineflag.h"
#include "absl/flags/internal/flag.h"
#include "absl/flags/internal/parse.h"
#include "absl/flags/internal/private_handle_accessor.h"
#include "absl/flags/internal/registry.h"
#include "absl/flags/reflection.h"
#include "absl/flags/usage_config.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"

namespace {

namespace fi = absl::flags_internal;
using fi::FlagOp;
using fi::FlagOpFn;

// Selects the concrete type for comparing values and calling validators; copying, parsing and
// printing go through the FlagOpFn instead.
enum class V1Type { kBool, kInt32, kInt64, kUint64, kDouble, kString, kUnknown };

// A flag of a type this layer does not know holds no value: its text is
// empty, copies do nothing and nothing parses.
struct UnknownTypeValue {};

// Follows the calling convention of Abseil's flag operations, in which one function serves all
// operations and each result travels as a pointer, even the size. The object to delete arrives in
// v2.
void* UnknownTypeOps(FlagOp op, const void* v1, void* v2, void* v3) {
  switch (op) {
    case FlagOp::kAlloc:
      return new UnknownTypeValue;
    case FlagOp::kDelete:
      delete static_cast<UnknownTypeValue*>(v2);
      return nullptr;
    case FlagOp::kSizeof:
      return reinterpret_cast<void*>(static_cast<uintptr_t>(sizeof(UnknownTypeValue)));
    case FlagOp::kFastTypeId:
      return const_cast<void*>(absl::base_internal::FastTypeId<UnknownTypeValue>());
    case FlagOp::kRuntimeTypeId:
      return const_cast<std::type_info*>(&typeid(UnknownTypeValue));
    default:
      return nullptr;  // copies do nothing, parsing fails, the text is ""
  }
}

// Ties a type's registered name to both ways of handling it. `type` and `op` must describe the
// same C++ type, because values are cast according to the one and copied by the other.
struct V1TypeEntry {
  const char* name;
  V1Type type;
  FlagOpFn op;
};

// A new type needs an entry here, a V1Type value and cases in ValuesDiffer() and
// InvokeValidator().
constexpr V1TypeEntry kV1Types[] = {
    {"bool", V1Type::kBool, &fi::FlagOps<bool>},
    {"int32", V1Type::kInt32, &fi::FlagOps<int32_t>},
    {"int64", V1Type::kInt64, &fi::FlagOps<int64_t>},
    {"uint64", V1Type::kUint64, &fi::FlagOps<uint64_t>},
    {"double", V1Type::kDouble, &fi::FlagOps<double>},
    {"string", V1Type::kString, &fi::FlagOps<std::string>},
};

using GenericValidator = void (*)();

class CommandLineV1Flag;

// A snapshot of one flag, made by SaveState(). It owns its copy of the value but not the flag,
// which has to outlive it.
class V1FlagState final : public fi::FlagStateInterface {
 public:
  V1FlagState(CommandLineV1Flag* flag, int64_t counter, GenericValidator validator, bool modified,
              bool on_command_line, void* value, FlagOpFn op)
      : flag_(flag),
        counter_(counter),
        validator_(validator),
        modified_(modified),
        on_command_line_(on_command_line),
        value_(value),
        op_(op) {}
  // The value was allocated by fi::Clone with the same operations, so it is released through them
  // too.
  ~V1FlagState() override { fi::Delete(op_, value_); }

  void Restore() const override;

 private:
  friend class CommandLineV1Flag;

  CommandLineV1Flag* flag_;
  // The flag's change count at the time of saving. Restore() compares it to tell whether anything
  // was stored in between.
  int64_t counter_;
  GenericValidator validator_;
  bool modified_;
  bool on_command_line_;
  void* value_;
  FlagOpFn op_;
};

// Presents a program variable as an Abseil flag. The value lives in the program's own storage, so
// code reading or assigning the variable directly bypasses mu_; the lock orders only accesses made
// through this class. Name, file name and help are kept as pointers and must outlive the flag.
class CommandLineV1Flag final : public absl::CommandLineFlag {
 public:
  CommandLineV1Flag(const char* name, const char* filename, const V1TypeEntry& type,
                    const char* help, void* current, void* default_value)
      : name_(name),
        filename_(filename),
        op_(type.op),
        type_(type.type),
        type_name_(type.name),
        help_(help),
        current_(current),
        default_(default_value) {}

  absl::string_view Name() const override { return name_ == nullptr ? "" : name_; }
  // The path is normalised at each call, so the result follows the usage configuration installed
  // at that moment.
  std::string Filename() const override {
    return fi::GetUsageConfig().normalize_filename(filename_);
  }
  std::string Help() const override { return help_; }
  std::string DefaultValue() const override {
    absl::MutexLock lock(&mu_);
    return fi::Unparse(op_, default_);
  }
  std::string CurrentValue() const override {
    absl::MutexLock lock(&mu_);
    return fi::Unparse(op_, current_);
  }

  // The packaged CommandLineFlag has no slots for these three.
  bool IsAbseilFlag() const { return false; }
  bool IsModified() const {
    absl::MutexLock lock(&mu_);
    return modified_;
  }
  // While the flag is modified its default is not in use, so the validator is not asked and the
  // result is true.
  bool ValidateDefaultValue() const {
    absl::MutexLock lock(&mu_);
    return modified_ || InvokeValidator(default_);
  }

  const char* type_name() const { return type_name_; }
  // The variable's address also serves as the flag's key in FlagAddressMap.
  const void* current_storage() const { return current_; }
  bool has_validator() const {
    absl::MutexLock lock(&mu_);
    return validator_ != nullptr;
  }

  // A variable assigned directly differs from its default while the flag
  // is not marked modified.
  void NoteDirectChange() const {
    absl::MutexLock lock(&mu_);
    NoteDirectChangeLocked();
  }

  bool SetValidator(GenericValidator validator) {
    absl::MutexLock lock(&mu_);
    return SetValidatorLocked(validator);
  }

  // Puts back a saved value, its marks and its validator. A value that fails validation is still
  // restored and only logged.
  void Restore(const V1FlagState& state) {
    {
      absl::MutexLock lock(&mu_);
      modified_ = state.modified_;
      on_command_line_ = state.on_command_line_;
      // The counter reveals stores and validator changes made through this class, and the
      // comparison reveals direct assignments, so both must agree before the copy is skipped. The
      // two marks were already put back above.
      if (counter_ == state.counter_ && !ValuesDiffer(current_, state.value_)) return;
      fi::Copy(op_, state.value_, current_);
      ++counter_;
      // A different validator registered since the save stays in place, since SetValidatorLocked()
      // refuses to replace one non-null function by another.
      SetValidatorLocked(state.validator_);
    }
    // CurrentValue() and ValidateInputValue() take mu_ themselves, and absl::Mutex is not
    // reentrant, so the block above must have released it.
    const std::string value = CurrentValue();
    if (!ValidateInputValue(value)) {
      LOG(WARNING) << "Saved value " << value << " did not pass validation for flag " << Name();
    }
    LOG(INFO) << "Restore saved value of " << Name() << " to: " << value;
  }

 private:
  bool ParseFrom(absl::string_view value, fi::FlagSettingMode mode, fi::ValueSource source,
                 std::string& error) override {
    absl::MutexLock lock(&mu_);
    // Has to come before the mode is looked at. If the default is 0 and the program assigned 5,
    // SET_FLAG_IF_DEFAULT with "7" must find the flag modified and leave the 5 alone.
    NoteDirectChangeLocked();
    switch (mode) {
      case fi::SET_FLAGS_VALUE:
        if (!ParseIntoLocked(current_, value, &error)) return false;
        modified_ = true;
        // A value set by the program leaves this mark as it was, so it records only the command
        // line as a source.
        if (source == fi::kCommandLine) on_command_line_ = true;
        return true;
      case fi::SET_FLAG_IF_DEFAULT:
        // Succeeds without parsing, so unparsable text goes unreported when the flag is already
        // modified.
        if (modified_) return true;
        if (!ParseIntoLocked(current_, value, &error)) return false;
        modified_ = true;
        return true;
      case fi::SET_FLAGS_DEFAULT:
        if (!ParseIntoLocked(default_, value, &error)) return false;
        // An unmodified flag follows its default. Without this copy the two would differ and the
        // next NoteDirectChangeLocked() would take that for a direct assignment.
        if (!modified_) fi::Copy(op_, default_, current_);
        return true;
    }
    return true;
  }

  fi::FlagFastTypeId TypeId() const override { return fi::FastTypeId(op_); }

  std::unique_ptr<fi::FlagStateInterface> SaveState() override {
    absl::MutexLock lock(&mu_);
    // The state gets its own clone, so later changes to the variable do not reach it.
    return std::make_unique<V1FlagState>(this, counter_, validator_, modified_, on_command_line_,
                                         fi::Clone(op_, current_), op_);
  }

  void Read(void* dst) const override {
    absl::ReaderMutexLock lock(&mu_);
    // `dst` is raw memory for the flag's type; the value is constructed there, not assigned.
    fi::CopyConstruct(op_, current_, dst);
  }

  bool IsSpecifiedOnCommandLine() const override {
    absl::MutexLock lock(&mu_);
    return on_command_line_;
  }

  // Works on a scratch copy, so neither the flag's value nor its marks change. The validator runs
  // with mu_ held, here and when parsing, so it must not call back into locking methods of the
  // same flag.
  bool ValidateInputValue(absl::string_view value) const override {
    absl::MutexLock lock(&mu_);
    void* parsed = fi::Clone(op_, default_);
    std::string error;
    const bool valid = fi::Parse(op_, value, parsed, &error) && InvokeValidator(parsed);
    fi::Delete(op_, parsed);
    return valid;
  }

  // The default arrives as a typed value and not as text, and no round trip through text is
  // checked.
  void CheckDefaultValueParsingRoundtrip() const override {}

  // The mark goes one way: it is set on a difference and not cleared when the values agree again.
  // Assigning a value equal to the default goes unnoticed.
  void NoteDirectChangeLocked() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
    if (!modified_ && ValuesDiffer(current_, default_)) modified_ = true;
  }

  // Registering the same function again succeeds, and null removes the validator. To exchange one
  // validator for another, the old one has to be removed first.
  bool SetValidatorLocked(GenericValidator validator) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
    if (validator == validator_) return true;
    if (validator != nullptr && validator_ != nullptr) {
      ABSL_RAW_LOG(WARNING, "Ignoring SetValidator() for flag '%s': validate-fn already registered",
                   name_);
      return false;
    }
    // Counted as a change so that Restore() does not skip a flag whose value is the same but whose
    // validator is not.
    ++counter_;
    validator_ = validator;
    return true;
  }

  // Parses into a copy of the default, validates it, then stores it.
  bool ParseIntoLocked(void* storage, absl::string_view text, std::string* error)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
    void* parsed = fi::Clone(op_, default_);
    std::string parse_error;
    bool ok = fi::Parse(op_, text, parsed, &parse_error);
    // A failure leaves `storage` and the counter untouched. For an int32 flag "a" and the text "x"
    // the message starts "Illegal value 'x' specified for int32 flag 'a'"; the conditional space
    // avoids a double one when the type name is empty.
    if (!ok) {
      *error = absl::StrCat("Illegal value '", text, "' specified for",
                            *type_name_ == '\0' ? "" : " ", type_name_, " flag '", Name(), "'",
                            parse_error.empty() ? "" : "; ", parse_error);
    } else if (!InvokeValidator(parsed)) {
      ok = false;
      *error = absl::StrCat("Failed validation of new value '", fi::Unparse(op_, parsed),
                            "' for flag '", Name(), "'");
    } else {
      ++counter_;
      fi::Copy(op_, parsed, storage);
    }
    // Reached on success and on both failures, since the scratch copy is owned here throughout.
    fi::Delete(op_, parsed);
    return ok;
  }

  // Both pointers must hold the type named by type_. For doubles, 0.0 and -0.0 compare equal, so
  // assigning -0.0 over a default of 0.0 does not count as a change.
  bool ValuesDiffer(const void* a, const void* b) const {
    switch (type_) {
      case V1Type::kBool:
        return *static_cast<const bool*>(a) != *static_cast<const bool*>(b);
      case V1Type::kInt32:
        return *static_cast<const int32_t*>(a) != *static_cast<const int32_t*>(b);
      case V1Type::kInt64:
        return *static_cast<const int64_t*>(a) != *static_cast<const int64_t*>(b);
      case V1Type::kUint64:
        return *static_cast<const uint64_t*>(a) != *static_cast<const uint64_t*>(b);
      case V1Type::kDouble:  // a NaN always counts as changed
        return !(*static_cast<const double*>(a) == *static_cast<const double*>(b));
      case V1Type::kString:
        return *static_cast<const std::string*>(a) != *static_cast<const std::string*>(b);
      // There is no value to compare, so a flag of unknown type is not marked modified by this
      // route.
      case V1Type::kUnknown:
        return false;
    }
    return false;
  }

  // Casts the stored pointer back to the signature it was registered with, which C++ requires
  // before the call. The registering overload must therefore match the flag's type. Without a
  // validator every value passes.
  bool InvokeValidator(const void* value) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
    if (validator_ == nullptr) return true;
    const char* name = name_ == nullptr ? "" : name_;
    switch (type_) {
      case V1Type::kBool:
        return reinterpret_cast<bool (*)(const char*, bool)>(validator_)(
            name, *static_cast<const bool*>(value));
      case V1Type::kInt32:
        return reinterpret_cast<bool (*)(const char*, int32_t)>(validator_)(
            name, *static_cast<const int32_t*>(value));
      case V1Type::kInt64:
        return reinterpret_cast<bool (*)(const char*, int64_t)>(validator_)(
            name, *static_cast<const int64_t*>(value));
      case V1Type::kUint64:
        return reinterpret_cast<bool (*)(const char*, uint64_t)>(validator_)(
            name, *static_cast<const uint64_t*>(value));
      case V1Type::kDouble:
        return reinterpret_cast<bool (*)(const char*, double)>(validator_)(
            name, *static_cast<const double*>(value));
      case V1Type::kString:
        return reinterpret_cast<bool (*)(const char*, const std::string&)>(validator_)(
            name, *static_cast<const std::string*>(value));
      case V1Type::kUnknown:
        break;
    }
    // Ends the process: no signature is known through which such a validator could be called.
    ABSL_RAW_LOG(FATAL, "Flag '%s' of encapsulated type should not have a validator", name);
    return false;
  }

  const char* const name_;
  const char* const filename_;
  const FlagOpFn op_;
  const V1Type type_;
  const char* const type_name_;
  const char* const help_;
  mutable absl::Mutex mu_;
  // Mutable so that const queries can record a direct assignment they come across.
  mutable bool modified_ ABSL_GUARDED_BY(mu_) = false;
  bool on_command_line_ ABSL_GUARDED_BY(mu_) = false;
  // The constructor's caller keeps ownership of both storages. The pointers are fixed, while the
  // values behind them are read and written here under mu_.
  void* const current_;
  void* const default_;
  // Goes up with each store into the value or the default and with each validator change;
  // SET_FLAGS_DEFAULT's follow-on copy adds nothing more.
  int64_t counter_ ABSL_GUARDED_BY(mu_) = 0;
  GenericValidator validator_ ABSL_GUARDED_BY(mu_) = nullptr;
};

void V1FlagState::Restore() const { flag_->Restore(*this); }

// V1 flags by the address of their variable, for validator registration.
class FlagAddressMap {
 public:
  static constexpr size_t kBuckets = 163;

  void Add(CommandLineV1Flag* flag) {
    absl::MutexLock lock(&mu_);
    std::vector<CommandLineV1Flag*>& bucket = buckets_[Bucket(flag->current_storage())];
    // Reserves about a quarter more instead of leaving growth to push_back. A full bucket of 4
    // gives 5.5, cut to 5. For sizes 0 and 1 the result is no larger than the size, so push_back
    // grows those itself.
    if (bucket.size() == bucket.capacity()) {
      const size_t grown = static_cast<size_t>(bucket.size() * 1.25 + 0.5);
      if (grown > bucket.size()) bucket.reserve(grown);
    }
    bucket.push_back(flag);
  }

  CommandLineV1Flag* Find(const void* storage) {
    absl::MutexLock lock(&mu_);
    // Different addresses can share a bucket, so the full address is compared. If two flags were
    // registered for one variable, the one added first is found.
    for (CommandLineV1Flag* flag : buckets_[Bucket(storage)]) {
      if (flag->current_storage() == storage) return flag;
    }
    return nullptr;
  }

 private:
  static size_t Bucket(const void* address) {
    return reinterpret_cast<uintptr_t>(address) % kBuckets;
  }

  absl::Mutex mu_;
  std::vector<CommandLineV1Flag*> buckets_[kBuckets] ABSL_GUARDED_BY(mu_);
};

// Created on first use, because flags may register from static initialisers that run before this
// file's own statics. It is never freed, so it also outlasts static destruction.
FlagAddressMap& AddressMap() {
  static FlagAddressMap* map = new FlagAddressMap;
  return *map;
}

const V1TypeEntry& TypeEntryFor(const char* type) {
  static const V1TypeEntry kUnknown = {"", V1Type::kUnknown, &UnknownTypeOps};
  absl::string_view name = type == nullptr ? "" : type;
  const size_t colon = name.rfind(':');
  // Drops qualifiers up to the last colon, so "std::string" is looked up as "string". A null type
  // counts as an empty name.
  if (colon != absl::string_view::npos) name.remove_prefix(colon + 1);
  for (const V1TypeEntry& entry : kV1Types) {
    if (name == entry.name) return entry;
  }
  // The flag is still registered after this error, with operations that hold no value, so it can
  // be found by name but not set.
  LOG(ERROR) << "Unknown flag type '" << (type == nullptr ? "" : type) << "'";
  return kUnknown;
}

// Null for flags of another class, such as Abseil's own. The cast removes const because the
// registry hands out mutable flags, while callers may hold const references.
CommandLineV1Flag* AsV1(const absl::CommandLineFlag& flag) {
  return dynamic_cast<CommandLineV1Flag*>(const_cast<absl::CommandLineFlag*>(&flag));
}

// The named flag, or null when there is none or it is retired.
absl::CommandLineFlag* FindLiveFlag(absl::string_view name) {
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
  if (flag == nullptr || flag->IsRetired()) return nullptr;
  return flag;
}

// Each reading takes the flag's lock separately, so a change made meanwhile can show in some
// fields and not in others. For a flag that is not V1, `type` is left as the caller passed it.
void FillCommandLineFlagInfo(const absl::CommandLineFlag& flag, CommandLineFlagInfo* out) {
  out->name = std::string(flag.Name());
  out->description = flag.Help();
  out->filename = flag.Filename();
  const CommandLineV1Flag* v1 = AsV1(flag);
  if (v1 != nullptr) {
    // Done before IsModified() is read below, so that a directly assigned variable is not reported
    // as default.
    v1->NoteDirectChange();
    out->type = v1->type_name();
    out->has_validator_fn = v1->has_validator();
  } else {
    out->has_validator_fn = false;
  }
  out->current_value = flag.CurrentValue();
  out->default_value = flag.DefaultValue();
  if (v1 != nullptr) {
    out->is_default = !v1->IsModified();
    out->flag_ptr = v1->current_storage();
  } else {
    // The packaged Abseil does not say whether one of its flags was set;
    // a flag that reads as its default and was not on the command line is
    // taken as not modified.
    out->is_default = out->current_value == out->default_value &&
                      !fi::PrivateHandleAccessor::IsSpecifiedOnCommandLine(flag);
    out->flag_ptr = nullptr;
  }
}

// The flag must already be registered, which matters for validators attached during static
// initialisation: the address is looked up once and not remembered for later.
bool RegisterValidatorAt(const void* storage, GenericValidator validator,
                         absl::SourceLocation location) {
  CommandLineV1Flag* flag = AddressMap().Find(storage);
  if (flag == nullptr) {
    LOG(WARNING) << location.file_name() << ":" << location.line()
                 << " Ignoring RegisterValidateFunction() for flag address " << storage
                 << ": no flag found at that address";
    return false;
  }
  return flag->SetValidator(validator);
}

}  // namespace

FlagRegisterer::FlagRegisterer(const char* name, const char* type, const char* help,
                               const char* filename, void* current_storage,
                               void* default_storage) {
  // The flag is not deleted anywhere in this file, so the pointers held by the registry, the
  // address map and saved states stay valid.
  auto* flag = new CommandLineV1Flag(name, filename, TypeEntryFor(type),
                                     help == nullptr ? "" : help, current_storage,
                                     default_storage);
  fi::RegisterCommandLineFlag(*flag, nullptr);
  AddressMap().Add(flag);
}

// On failure `*value` is left unchanged.
bool GetCommandLineOption(absl::string_view name, std::string* value) {
  if (value == nullptr) return false;
  absl::CommandLineFlag* flag = FindLiveFlag(name);
  if (flag == nullptr) return false;
  *value = flag->CurrentValue();
  return true;
}

// Returns an empty string on failure and otherwise a line such as "a set to 5". That line gives
// the value now in force, so SET_FLAG_IF_DEFAULT on a modified flag reports the old value and not
// the one passed in.
std::string SetCommandLineOptionWithMode(absl::string_view name, absl::string_view value,
                                         FlagSettingMode mode) {
  absl::CommandLineFlag* flag = FindLiveFlag(name);
  if (flag == nullptr) return "";
  std::string error;
  // The cast relies on both mode enumerations using the same numbers. The programmatic source
  // keeps the flag from being marked as given on the command line.
  if (!fi::PrivateHandleAccessor::ParseFrom(*flag, value, static_cast<fi::FlagSettingMode>(mode),
                                            fi::kProgrammaticChange, error)) {
    // The second argument makes the report non-fatal, so the caller can go on after a bad value.
    fi::ReportUsageError(error, false);
    return "";
  }
  return absl::StrCat(flag->Name(), " set to ", flag->CurrentValue(), "\n");
}

std::string SetCommandLineOption(absl::string_view name, absl::string_view value) {
  return SetCommandLineOptionWithMode(name, value, SET_FLAGS_VALUE);
}

bool GetCommandLineFlagInfo(absl::string_view name, CommandLineFlagInfo* out) {
  if (out == nullptr) return false;
  absl::CommandLineFlag* flag = FindLiveFlag(name);
  if (flag == nullptr) return false;
  FillCommandLineFlagInfo(*flag, out);
  return true;
}

// The process ends when the flag is missing or retired, so a caller that gets a result need not
// check it.
CommandLineFlagInfo GetCommandLineFlagInfoOrDie(absl::string_view name) {
  CommandLineFlagInfo info;
  if (!GetCommandLineFlagInfo(name, &info)) {
    LOG(FATAL) << "OSTRAND_COMMANDLINEFLAGS_FULL_API=0 in this build; "
                  "GetCommandLineFlagInfoOrDie() should not be called.";
  }
  return info;
}

void GetAllFlags(std::vector<CommandLineFlagInfo>* out) {
  // Described outside the registry's lock: describing a flag takes locks of
  // its own.
  std::vector<absl::CommandLineFlag*> flags;
  fi::ForEachFlag([&flags](absl::CommandLineFlag& flag) {
    if (!flag.IsRetired()) flags.push_back(&flag);
  });
  for (absl::CommandLineFlag* flag : flags) {
    // Entries are appended, so what the caller's vector held before stays and takes part in the
    // sort below.
    FillCommandLineFlagInfo(*flag, &out->emplace_back());
  }
  std::sort(out->begin(), out->end(),
            [](const CommandLineFlagInfo& a, const CommandLineFlagInfo& b) {
              // The name settles ties within a file, which makes the order independent of
              // registration order.
              if (a.filename != b.filename) return a.filename < b.filename;
              return a.name < b.name;
            });
}

std::string CommandlineFlagsIntoString() {
  std::vector<CommandLineFlagInfo> flags;
  GetAllFlags(&flags);
  std::string out;
  for (const CommandLineFlagInfo& info : flags) {
    // Flags at their default are written too, and values appear as their plain text without
    // quoting, as in "--a=5".
    absl::StrAppend(&out, "--", info.name, "=", info.current_value, "\n");
  }
  return out;
}

// The overloads differ in the variable's type, which forces the validator's parameter to agree
// with it at compile time. The signature is then erased for storage and put back by
// InvokeValidator().
bool RegisterFlagValidator(const bool* flag, bool (*validate)(const char*, bool),
                           absl::SourceLocation location) {
  return RegisterValidatorAt(flag, reinterpret_cast<GenericValidator>(validate), location);
}
bool RegisterFlagValidator(const int32_t* flag, bool (*validate)(const char*, int32_t),
                           absl::SourceLocation location) {
  return RegisterValidatorAt(flag, reinterpret_cast<GenericValidator>(validate), location);
}
bool RegisterFlagValidator(const int64_t* flag, bool (*validate)(const char*, int64_t),
                           absl::SourceLocation location) {
  return RegisterValidatorAt(flag, reinterpret_cast<GenericValidator>(validate), location);
}
bool RegisterFlagValidator(const uint64_t* flag, bool (*validate)(const char*, uint64_t),
                           absl::SourceLocation location) {
  return RegisterValidatorAt(flag, reinterpret_cast<GenericValidator>(validate), location);
}
bool RegisterFlagValidator(const double* flag, bool (*validate)(const char*, double),
                           absl::SourceLocation location) {
  return RegisterValidatorAt(flag, reinterpret_cast<GenericValidator>(validate), location);
}
bool RegisterFlagValidator(const std::string* flag,
                           bool (*validate)(const char*, const std::string&),
                           absl::SourceLocation location) {
  return RegisterValidatorAt(flag, reinterpret_cast<GenericValidator>(validate), location);
}

namespace base {

bool IsAbseilFlag(const absl::CommandLineFlag& flag) {
  // Abseil's typed flags derive from FlagImpl, while V1 flags derive straight from
  // CommandLineFlag, so the cast tells them apart.
  return dynamic_cast<const fi::FlagImpl*>(&flag) != nullptr;
}

// For a flag that is not V1 the answer is false, since validators are stored only in
// CommandLineV1Flag.
bool FlagHasValidatorFn(const absl::CommandLineFlag& flag) {
  const CommandLineV1Flag* v1 = AsV1(flag);
  return v1 != nullptr && v1->has_validator();
}

bool IsValidFlagValue(absl::string_view name, absl::string_view value) {
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
  if (flag == nullptr) return false;
  // Retired flags accept any text, so this looks the flag up directly: FindLiveFlag() would make a
  // retired name look the same as an unknown one.
  if (flag->IsRetired()) return true;
  return fi::PrivateHandleAccessor::ValidateInputValue(*flag, value);
}

bool WasPresentOnCommandLine(absl::string_view name) {
  return fi::WasPresentOnCommandLine(name);
}

}  // namespace base
