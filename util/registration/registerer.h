// Create-by-name class registries: classes register under a name (and
// optional aliases) at program load, and are later created by name from
// configuration.
//
//   // shape.h
//   class Shape { public: virtual ~Shape() = default; ... };
//   using ShapeRegisterer = util_registration::ClassRegisterer<Shape, int>;
//
//   // circle.cc
//   class Circle : public Shape { public: explicit Circle(int size); ... };
//   TOLVA_REGISTER_CLASS(ShapeRegisterer, Circle, "Circle");
//   TOLVA_REGISTER_ALIAS(ShapeRegisterer, "round", "Circle");
//
//   // user.cc
//   absl::StatusOr<std::unique_ptr<Shape>> s =
//       ShapeRegisterer::CreateByNameOrAlias(name_from_config, 3);
//
// There is one registry per creator signature. Registering one name from two
// different source files ends the process; registering it again from the
// same file keeps the first creator. The ...OrDie look-ups end the process
// for names that are not registered: use them only for names the program
// itself guarantees. Names read from downloaded packages or other outside
// data go through `Contains`, `GetByName`, `CreateByName` or
// `CreateByNameOrAlias`, which report a missing name as NotFound.
//
// A library whose classes only register themselves must be linked whole
// (`tolva_library(... ALWAYSLINK)`), or the linker drops the registrations.
#ifndef TOLVA_UTIL_REGISTRATION_REGISTERER_H_
#define TOLVA_UTIL_REGISTRATION_REGISTERER_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "util/qtl/lockfree_hashtable.h"

namespace util_registration {
namespace internal {

// Name -> creator for one creator signature. Look-ups take no lock and may
// run while other threads still register. Registries are never destroyed.
class alignas(64) Registry {
 public:
  struct ObjectAndMetadata {
    void* object;          // the heap-held creator
    std::string filename;  // cleaned path of the registering source file
  };

  Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // True when inserted. False when `name` is already registered from the
  // same file (after path cleaning); the caller then frees `object`. A name
  // registered from another file ends the process.
  bool Insert(absl::string_view name, void* object, absl::string_view filename);

  // The entry of `name`; ends the process when it is not registered.
  const ObjectAndMetadata& Lookup(absl::string_view name) const;
  // The entry of `name`, or null.
  const ObjectAndMetadata* Find(absl::string_view name) const;
  bool Contains(absl::string_view name) const;
  // The object registered under `name` (now owned by the caller), or null.
  void* Erase(absl::string_view name);
  // All names in ascending byte order.
  std::vector<std::string> GetNames() const;

  // Every registry of the process, newest first.
  static std::vector<Registry*> GetAllRegistries();

 private:
  using ObjectMap = qtl::internal_lockfree_hashtable::LockFreeHashTable<
      qtl::internal_lockfree_hashmap::LockFreeHashMapPolicy<std::string,
                                                            ObjectAndMetadata>>;
  ObjectMap objects_;
  Registry* next_ = nullptr;
};

// Alias -> registered name, one per interface.
class AliasRegistry {
 public:
  AliasRegistry();
  AliasRegistry(const AliasRegistry&) = delete;
  AliasRegistry& operator=(const AliasRegistry&) = delete;

  // Repeating an alias from the same file for the same name does nothing;
  // the same alias for another name, or from another file, ends the process.
  void Insert(absl::string_view alias, absl::string_view name,
              absl::string_view filename);
  // The name `alias` stands for; ends the process when it is not defined.
  const std::string& Lookup(absl::string_view alias) const;
  // The name `alias` stands for, or null.
  const std::string* Find(absl::string_view alias) const;
  bool Contains(absl::string_view alias) const;
  // Fills `*aliases` (not null) with every alias in ascending order.
  void GetAliases(std::vector<std::string>* aliases) const;

 private:
  // alias -> (name, cleaned file name)
  using AliasMap = qtl::internal_lockfree_hashtable::LockFreeHashTable<
      qtl::internal_lockfree_hashmap::LockFreeHashMapPolicy<
          std::string, std::pair<std::string, std::string>>>;
  AliasMap aliases_;
};

// Kept in a static variable so that a registration runs at program load.
struct StaticRegistrationToken {};

// The registry of one creator type, made on first use.
template <typename Function>
Registry& GetRegistry() {
  static Registry* const registry = new Registry();
  return *registry;
}

// The alias registry of one interface, made on first use.
template <typename Interface>
AliasRegistry& GetAliasRegistry() {
  static AliasRegistry* const registry = new AliasRegistry();
  return *registry;
}

// NotFound naming `name` (and the alias that led to it, when not empty).
absl::Status NotRegisteredError(absl::string_view name,
                                absl::string_view alias);

// Registers a copy of `creator` under `name` for `filename` (the
// registering source file; `line` is its line, for diagnostics).
template <typename RegistererType>
StaticRegistrationToken RegisterStatically(
    absl::string_view name, absl::string_view filename, int line,
    const typename RegistererType::Function& creator) {
  using Function = typename RegistererType::Function;
  auto* object = new Function(creator);
  if (!GetRegistry<Function>().Insert(name, object, filename)) delete object;
  return StaticRegistrationToken();
}

template <typename RegistererType>
StaticRegistrationToken RegisterAliasStatically(absl::string_view alias,
                                                absl::string_view name,
                                                absl::string_view filename) {
  GetAliasRegistry<typename RegistererType::Interface>().Insert(alias, name,
                                                                filename);
  return StaticRegistrationToken();
}

}  // namespace internal

template <typename Signature>
class Registerer;

// Look-up of the creators of one signature.
template <typename R, typename... Args>
class Registerer<R(Args...)> {
 public:
  using Function = std::function<R(Args...)>;
  using Interface = R;

  // The creator of `name`; ends the process when it is not registered.
  static const Function& GetByNameOrDie(absl::string_view name) {
    return *static_cast<const Function*>(registry().Lookup(name).object);
  }
  // The creator of `name`, or NotFound.
  static absl::StatusOr<const Function*> GetByName(absl::string_view name) {
    const internal::Registry::ObjectAndMetadata* entry = registry().Find(name);
    if (entry == nullptr) return internal::NotRegisteredError(name, "");
    return static_cast<const Function*>(entry->object);
  }
  static bool Contains(absl::string_view name) {
    return registry().Contains(name);
  }
  static std::vector<std::string> GetNames() { return registry().GetNames(); }

  static bool ContainsAlias(absl::string_view alias) {
    return aliases().Contains(alias);
  }
  static std::vector<std::string> GetAliases() {
    std::vector<std::string> result;
    aliases().GetAliases(&result);
    return result;
  }

  // The registered name for a configured type name: the name itself when
  // registered, else the name an alias stands for when that is registered,
  // else NotFound.
  static absl::StatusOr<std::string> ResolveName(absl::string_view name) {
    if (Contains(name)) return std::string(name);
    const std::string* target = aliases().Find(name);
    if (target == nullptr) return internal::NotRegisteredError(name, "");
    if (!Contains(*target)) return internal::NotRegisteredError(*target, name);
    return *target;
  }

 protected:
  static internal::Registry& registry() {
    return internal::GetRegistry<Function>();
  }
  static internal::AliasRegistry& aliases() {
    return internal::GetAliasRegistry<Interface>();
  }
};

// Creation by name for creators that return a new `Base` owned by the caller.
template <typename Base, typename... Args>
class FactoryRegisterer : public Registerer<Base*(Args...)> {
 public:
  // Ends the process when `name` is not registered.
  static Base* CreateByNameOrDie(absl::string_view name, Args... args) {
    return FactoryRegisterer::GetByNameOrDie(name)(std::forward<Args>(args)...);
  }

  // NotFound when `name` is not registered. The result holds whatever the
  // creator returned, null included.
  static absl::StatusOr<std::unique_ptr<Base>> CreateByName(
      absl::string_view name, Args... args) {
    auto creator = FactoryRegisterer::GetByName(name);
    if (!creator.ok()) return creator.status();
    return std::unique_ptr<Base>((**creator)(std::forward<Args>(args)...));
  }

  // As CreateByName, for a registered name or an alias of one.
  static absl::StatusOr<std::unique_ptr<Base>> CreateByNameOrAlias(
      absl::string_view name, Args... args) {
    absl::StatusOr<std::string> resolved = FactoryRegisterer::ResolveName(name);
    if (!resolved.ok()) return resolved.status();
    return CreateByName(*resolved, std::forward<Args>(args)...);
  }
};

// Adds the creator that constructs a concrete class with `new`.
template <typename Base, typename... Args>
class ClassRegisterer : public FactoryRegisterer<Base, Args...> {
 public:
  template <typename T>
  static Base* Create(Args... args) {
    return new T(std::forward<Args>(args)...);
  }
};

}  // namespace util_registration

#define TOLVA_REGISTRATION_CONCAT_INNER_(a, b) a##b
#define TOLVA_REGISTRATION_CONCAT_(a, b) TOLVA_REGISTRATION_CONCAT_INNER_(a, b)
#define TOLVA_REGISTRATION_TOKEN_                                      \
  static const ::util_registration::internal::StaticRegistrationToken \
      TOLVA_REGISTRATION_CONCAT_(tolva_registration_token_, __COUNTER__) \
      [[maybe_unused]]

// Registers `creator` (callable as the registerer's Function) under `name`.
// At namespace scope of a .cc file.
#define TOLVA_REGISTER_FACTORY(registerer, name, creator)                  \
  TOLVA_REGISTRATION_TOKEN_ =                                               \
      ::util_registration::internal::RegisterStatically<registerer>(       \
          name, __FILE__, __LINE__, creator)

// Registers class `cls` under `name` with a ClassRegisterer.
#define TOLVA_REGISTER_CLASS(registerer, cls, name) \
  TOLVA_REGISTER_FACTORY(registerer, name, &registerer::template Create<cls>)

// Makes `alias` stand for the registered `name`.
#define TOLVA_REGISTER_ALIAS(registerer, alias, name)                         \
  TOLVA_REGISTRATION_TOKEN_ =                                                \
      ::util_registration::internal::RegisterAliasStatically<registerer>(     \
          alias, name, __FILE__)

#endif  // TOLVA_UTIL_REGISTRATION_REGISTERER_H_
