/*
 * Keeps one registry per type name, filled by static constructors and later walked depth first so
 * that a function runs after its dependencies. Constructors and dependency declarations both go
 * through GetInitializerData, which creates entries by name in whatever order they arrive. A run
 * enters through RunAll or RunOne, claims the type for its thread in BeginRun, and recurses in
 * RunIfNecessary, which lifts table_lock only around the function itself. The depth count, not the
 * lock, then keeps other threads from running the same type.
 */
#include "base/init/ostrand_initializer.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "absl/base/const_init.h"
#include "absl/log/check.h"
#include "absl/log/internal/globals.h"
#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"
#include "base/flags/startup_flags.h"

namespace {

// Constant-initialised, because static constructors in other files may take it before this file's
// dynamic initialisation. The table pointers start null and are filled on demand for the same
// reason.
ABSL_CONST_INIT absl::Mutex table_lock(absl::kConstInit);

// Names of the "module" initialisers whose functions run right now.
std::set<absl::string_view>* module_running ABSL_GUARDED_BY(table_lock) = nullptr;

// An initialiser that takes this long is reported even when verbose logging
// is off.
constexpr int64_t kSlowInitializerMs = 101;

}  // namespace

class OstrandInitializer::TypeData {
 public:
  struct InitializerData {
    // Null until an object of the name is known (a dependency may name one
    // whose constructor has not run yet).
    OstrandInitializer* initializer_obj = nullptr;
    std::set<absl::string_view> dependencies;
    bool initializer_obj_constructed = false;
  };

  InitializerData* GetInitializerData(const char* type, const char* name, OstrandInitializer* init)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock);
  void RunAll(const char* type) ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock);
  void RunOne(const char* type, const char* name) ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock);

 private:
  // Carries the waiting thread's id, since a Mutex condition may be evaluated by another thread as
  // it releases the lock, and asking for the current id there would give the wrong one.
  struct State {
    const TypeData* data;
    std::thread::id self;
    bool CanRun() const { return data->run_depth_ == 0 || data->running_thread_ == self; }
  };

  void BeginRun() ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock);
  void RunIfNecessary(const char* type, absl::string_view name)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock);

  std::map<absl::string_view, InitializerData> initializer_by_name_;
  OstrandInitializer* current_ = nullptr;
  bool has_run_ = false;
  int run_depth_ = 0;
  // Meaningful only while run_depth_ is above zero; it is not cleared when a run ends.
  std::thread::id running_thread_;
};

namespace {

std::map<absl::string_view, OstrandInitializer::TypeData*>* type_table ABSL_GUARDED_BY(table_lock) =
    nullptr;

}  // namespace

// Finds or creates the registry of one type. Never freed.
static OstrandInitializer::TypeData* InitializerTypeData(const char* type)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock) {
  if (type_table == nullptr) {
    type_table = new std::map<absl::string_view, OstrandInitializer::TypeData*>;
  }
  OstrandInitializer::TypeData*& data = (*type_table)[type];
  if (data == nullptr) data = new OstrandInitializer::TypeData;
  return data;
}

OstrandInitializer::TypeData::InitializerData* OstrandInitializer::TypeData::GetInitializerData(
    const char* type, const char* name, OstrandInitializer* init) {
  // Only a report: the entry is still added, and a later run can pick it up.
  if (has_run_) {
    LOG(ERROR) << "Registering initializer '" << name << "' too late: some initializers of type '"
               << type << "' have executed";
  }
  InitializerData* idata = &initializer_by_name_[name];
  if (idata->initializer_obj == nullptr) {
    idata->initializer_obj = init;
  } else if (init != nullptr) {
    // A constructor and a dependency declaration may both supply the address, in either order, as
    // long as it is the same one. A null init leaves the stored pointer alone.
    CHECK(idata->initializer_obj == init)
        << "There is more than one initializer with name '" << name << "'";
  }
  return idata;
}

void OstrandInitializer::TypeData::BeginRun() {
  const State state{this, std::this_thread::get_id()};
  // Await gives up table_lock while it waits, so the owning thread can go on. If the owner is two
  // runs deep, another thread waits until the depth falls from 2 to 0; the owner itself passes at
  // once.
  table_lock.Await(absl::Condition(&state, &State::CanRun));
  if (run_depth_ == 0) running_thread_ = state.self;
  ++run_depth_;
}

void OstrandInitializer::TypeData::RunAll(const char* type) {
  BeginRun();
  // Entries added while a function runs (unlocked) keep the iterators valid.
  for (auto it = initializer_by_name_.begin(); it != initializer_by_name_.end(); ++it) {
    RunIfNecessary(type, it->first);
  }
  --run_depth_;
}

void OstrandInitializer::TypeData::RunOne(const char* type, const char* name) {
  BeginRun();
  if (current_ != nullptr) {
    VLOG(4) << "Requiring     " << type << ":" << name << " from " << type << ":"
            << current_->name_;
  } else {
    VLOG(4) << "Requiring     " << type << ":" << name;
  }
  RunIfNecessary(type, name);
  --run_depth_;
}

void OstrandInitializer::TypeData::RunIfNecessary(const char* type, absl::string_view name) {
  // The entry is looked up before the object is touched: a dependency may
  // name an object that was never constructed.
  auto it = initializer_by_name_.find(name);
  const bool registered =
      it != initializer_by_name_.end() && it->second.initializer_obj_constructed;
  OstrandInitializer* init = registered ? it->second.initializer_obj : nullptr;
  // An object still active here is further up the call chain, reached again through a dependency
  // or through a Require made inside its own function.
  CHECK(init == nullptr || !init->is_active_)
      << ": Cycle involving initializer '" << name << "'of type " << type;
  CHECK(it != initializer_by_name_.end() && it->second.initializer_obj_constructed)
      << ": Wow! We've managed to attempt to run initializer '" << name << "' of type " << type
      << " before it has been registered via "
      << "its global OstrandInitializer object constructor execution.";
  if (init->done_) return;

  VLOG(4) << "Initializing  " << type << ":" << name;
  init->is_active_ = true;
  // Durations come from the monotonic clock: the wall clock may be slewed.
  const auto start = std::chrono::steady_clock::now();
  OstrandInitializer* const previous = current_;
  has_run_ = true;
  current_ = init;
  for (absl::string_view dependency : it->second.dependencies) {
    VLOG(4) << "Dependency on " << type << ":" << dependency << " from " << type << ":" << name;
    auto dep_init = initializer_by_name_.find(dependency);
    // Holds because DependencyRegisterer creates an entry for the dependency too; whether an
    // object stands behind it is checked in the recursive call.
    CHECK(dep_init != initializer_by_name_.end());
    RunIfNecessary(type, dependency);
  }

  const bool is_module = std::strcmp(type, "module") == 0;
  // Entered after the declared dependencies are done, so a module waiting for those is not listed,
  // while one that requires another from its function stays listed beside it.
  if (is_module) {
    if (module_running == nullptr) module_running = new std::set<absl::string_view>;
    module_running->insert(name);
  }
  // The function may register, require or query initialisers, and each of those takes table_lock,
  // which is not reentrant. run_depth_ stays above zero meanwhile, so other threads still cannot
  // run this type.
  table_lock.Unlock();
  init->function_();
  table_lock.Lock();
  if (is_module) module_running->erase(name);

  current_ = previous;
  init->done_ = true;
  init->is_active_ = false;
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
  // The time includes dependencies run above. Fractions are cut off, so 100.9 ms counts as 100 and
  // stays verbose, while 101 is reported.
  if (ms >= kSlowInitializerMs && absl::log_internal::IsInitialized() && !FLAGS_silent_init) {
    LOG(INFO) << "Finished      " << type << ":" << name << " in " << ms << " ms";
  } else {
    VLOG(4) << "Finished      " << type << ":" << name << " in " << ms << " ms";
  }
}

OstrandInitializer::OstrandInitializer(base::internal::LiteralTag, const char* type,
                                       const char* name, void (*function)()) {
  absl::MutexLock lock(&table_lock);
  type_ = type;
  name_ = name;
  function_ = function;
  done_ = false;
  is_active_ = false;
  TypeData::InitializerData* idata =
      InitializerTypeData(type)->GetInitializerData(type, name, this);
  // GetInitializerData has already refused a different object, so this catches one address being
  // constructed twice.
  CHECK(!idata->initializer_obj_constructed)
      << ": Multiple occurrences of initializer '" << name << "'";
  idata->initializer_obj_constructed = true;
}

OstrandInitializer::DependencyRegisterer::DependencyRegisterer(base::internal::LiteralTag,
                                                               const char* type, const char* name,
                                                               OstrandInitializer* initializer,
                                                               const Dependency& dependency) {
  absl::MutexLock lock(&table_lock);
  TypeData* data = InitializerTypeData(type);
  // The object addresses are only stored and compared here, so they may point to objects not yet
  // constructed.
  TypeData::InitializerData* idata = data->GetInitializerData(type, name, initializer);
  if (!idata->dependencies.insert(dependency.name).second) {
    LOG(ERROR) << "Repeated dependency declaration to run '" << dependency.name << "' before '"
               << name << "'";
  }
  data->GetInitializerData(type, dependency.name, dependency.initializer);
}

void OstrandInitializer::RunInitializers(base::internal::LiteralTag, const char* type) {
  absl::MutexLock lock(&table_lock);
  if (type_table == nullptr) return;
  auto it = type_table->find(type);
  if (it == type_table->end()) return;
  it->second->RunAll(type);
}

void OstrandInitializer::Require() {
  absl::MutexLock lock(&table_lock);
  InitializerTypeData(type_)->RunOne(type_, name_);
}

void OstrandInitializer::RequireNamed(base::internal::LiteralTag, const char* type,
                                      const char* name) {
  absl::MutexLock lock(&table_lock);
  // An unknown type gets an empty registry here, and RunOne then dies because the name is not
  // found.
  InitializerTypeData(type)->RunOne(type, name);
}

void OstrandInitializerGetModuleRunning(std::set<absl::string_view>* out) {
  absl::MutexLock lock(&table_lock);
  if (module_running == nullptr) {
    out->clear();
  } else {
    *out = *module_running;
  }
}
