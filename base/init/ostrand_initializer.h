// Start-up work declared by static initialisers and run later, once, after
// the work it depends on. A library declares a "module" initialiser at file
// scope; process initialisation runs every module (RunInitializers), and code
// that needs one earlier requires it.
//
//   REGISTER_MODULE_INITIALIZER(mem, { RegisterMemFileFactory(); });
//   REGISTER_MODULE_INITIALIZER(file, { ExportDataDir(); });
//   REGISTER_MODULE_INITIALIZER_SEQUENCE(mem, file);   // "file" after "mem"
//   ...
//   REQUIRE_MODULE_INITIALIZED(mem);                   // runs it now if needed
//
// Declarations happen in an order the program cannot control, so the
// registry only records them. A library that declares initialisers must be
// linked whole (ALWAYSLINK), or its declarations are dropped.
#ifndef TOLVA_BASE_INIT_OSTRAND_INITIALIZER_H_
#define TOLVA_BASE_INIT_OSTRAND_INITIALIZER_H_

#include <set>

#include "absl/strings/string_view.h"

namespace base {
namespace internal {

// Marks the arguments that must be string literals: the registry keeps
// views of them for the life of the process.
struct LiteralTag {};

}  // namespace internal
}  // namespace base

class OstrandInitializer {
 public:
  // Names an initialiser that must run first. `initializer` may point to an
  // object whose constructor has not run yet; it may be null when no object
  // of that name is known (running the dependent then dies).
  struct Dependency {
    const char* name;
    OstrandInitializer* initializer;
  };

  // Records that `dependency` runs before the initialiser `name` of `type`.
  class DependencyRegisterer {
   public:
    DependencyRegisterer(base::internal::LiteralTag, const char* type, const char* name,
                         OstrandInitializer* initializer, const Dependency& dependency);
  };

  // Registers `function` as the initialiser `name` of `type`. Two objects of
  // one name are fatal.
  OstrandInitializer(base::internal::LiteralTag, const char* type, const char* name,
                     void (*function)());
  OstrandInitializer(const OstrandInitializer&) = delete;
  OstrandInitializer& operator=(const OstrandInitializer&) = delete;

  // Runs every initialiser of `type` not yet done, each after its
  // dependencies, in name order otherwise. A type nobody named does nothing.
  // Runs of one type belong to one thread at a time; that thread may nest.
  static void RunInitializers(base::internal::LiteralTag, const char* type);

  // Runs this initialiser, dependencies first, unless it is done.
  void Require();
  // The same for the initialiser `name` of `type`; dies when no object of
  // that name has been constructed.
  static void RequireNamed(base::internal::LiteralTag, const char* type, const char* name);

  const char* type() const { return type_; }
  const char* name() const { return name_; }
  bool done() const { return done_; }

  // The registry of one type; internal.
  class TypeData;

 private:
  const char* type_;
  const char* name_;
  void (*function_)();
  bool done_;       // its function has returned
  bool is_active_;  // it or its dependencies are being run
};

// Replaces *out with the names of the "module" initialisers whose functions
// are running right now.
void OstrandInitializerGetModuleRunning(std::set<absl::string_view>* out);

// Declares, at global scope, the module initialiser `name` (an identifier)
// running `body`: the function ostrand_init_module_<name> and the object
// ostrand_initializer_module_<name>.
#define REGISTER_MODULE_INITIALIZER(name, body)                                                  \
  void ostrand_init_module_##name() { body; }                                                    \
  OstrandInitializer ostrand_initializer_module_##name(::base::internal::LiteralTag(), "module", \
                                                       #name, ostrand_init_module_##name)

// Declares, at global scope, that the module `first` runs before the module
// `second`. Both must be declared somewhere in the program.
#define REGISTER_MODULE_INITIALIZER_SEQUENCE(first, second)                                        \
  extern OstrandInitializer ostrand_initializer_module_##first;                                    \
  extern OstrandInitializer ostrand_initializer_module_##second;                                   \
  static OstrandInitializer::DependencyRegisterer ostrand_initializer_sequence_##first##_##second( \
      ::base::internal::LiteralTag(), "module", #second, &ostrand_initializer_module_##second,     \
      OstrandInitializer::Dependency{#first, &ostrand_initializer_module_##first})

// Runs the module `name` now, dependencies first, unless it has run.
#define REQUIRE_MODULE_INITIALIZED(name) \
  ::OstrandInitializer::RequireNamed(::base::internal::LiteralTag(), "module", #name)

#endif  // TOLVA_BASE_INIT_OSTRAND_INITIALIZER_H_
