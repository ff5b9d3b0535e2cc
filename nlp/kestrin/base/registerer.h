// The phrase-based decoder's registry of products made by name: each
// registration names a class, an alias that configurations use, the source
// file that registered it and a metadata value. Products are created by
// alias.
//
//   using ShapeRegisterer = kestrin::base::FactoryRegisterer<Shape, int, ShapeSpec>;
//   using ShapeClasses = kestrin::base::ClassRegisterer<Shape, int, ShapeSpec>;
//
//   // circle.cc: a static object, linked whole (tolva_library(... ALWAYSLINK))
//   static kestrin::base::RegistererWrapper<ShapeRegisterer> circle(
//       "Circle", "CIRCLE", __FILE__, 0, &ShapeClasses::Create<Circle>);
//
//   std::unique_ptr<Shape> s = ShapeRegisterer::CreateByAlias("CIRCLE", spec);
//
// There is one registry per (product, metadata, argument) triple. A name or
// an alias registered twice stops the process, and so does creating by an
// alias nobody registered: aliases come from the program's own
// configurations, never from outside data. A registration lives as long as
// its registerer object; the registry itself is never destroyed.
#ifndef TOLVA_NLP_KESTRIN_BASE_REGISTERER_H_
#define TOLVA_NLP_KESTRIN_BASE_REGISTERER_H_

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/call_once.h"
#include "absl/base/thread_annotations.h"
#include "absl/container/node_hash_map.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"

namespace kestrin {
namespace base {

// Registration of one creator under a name and an alias for as long as the
// object lives.
template <typename Product, typename Meta, typename Arg>
class Registerer {
 public:
  using Creator = std::function<Product*(Arg)>;
  using MetaType = Meta;

  // Stops the process when `name` or `alias` is registered already.
  Registerer(absl::string_view name, absl::string_view alias, absl::string_view file,
             const Meta& meta, Creator creator)
      : name_(name), alias_(alias), mu_(&registry().mu) {
    Registry& r = registry();
    absl::MutexLock lock(mu_);
    const bool object_added =
        r.objects.emplace(name_, std::make_pair(std::move(creator), std::string(file))).second;
    CHECK(object_added) << "Object " << name_ << " is defined in multiple files.";
    const bool alias_added = r.aliases.emplace(alias_, name_).second;
    CHECK(alias_added) << "Alias " << alias_ << " registered twice.";
    CHECK(r.metadata.emplace(name_, meta).second);
  }
  Registerer(const Registerer&) = delete;
  Registerer& operator=(const Registerer&) = delete;

  ~Registerer() {
    Registry& r = registry();
    absl::MutexLock lock(mu_);
    r.objects.erase(name_);
    r.metadata.erase(name_);
    r.aliases.erase(alias_);
  }

  // The creator registered under `alias`; stops the process when there is
  // none. The reference lives as long as the registration.
  static const Creator& GetByAlias(absl::string_view alias) {
    Registry& r = registry();
    absl::ReaderMutexLock lock(&r.mu);
    const auto al = r.aliases.find(alias);
    CHECK(al != r.aliases.end()) << "Undefined alias \"" << alias << "\"";
    const auto it = r.objects.find(al->second);
    CHECK(it != r.objects.end()) << "Undefined object \"" << al->second << "\".";
    return it->second.first;
  }

  // One registration as it was made.
  struct Entry {
    std::string name;
    std::string alias;
    std::string file;
    Meta meta;
  };
  // Every registration, in ascending order of name.
  static std::vector<Entry> GetEntries() {
    Registry& r = registry();
    std::vector<Entry> entries;
    {
      absl::ReaderMutexLock lock(&r.mu);
      for (const auto& [alias, name] : r.aliases) {
        const auto object = r.objects.find(name);
        const auto meta = r.metadata.find(name);
        if (object == r.objects.end() || meta == r.metadata.end()) continue;
        entries.push_back(Entry{name, alias, object->second.second, meta->second});
      }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
  }

  // Every registered alias, in ascending byte order.
  static std::vector<std::string> GetAliases() {
    Registry& r = registry();
    std::vector<std::string> aliases;
    {
      absl::ReaderMutexLock lock(&r.mu);
      for (const auto& [alias, name] : r.aliases) aliases.push_back(alias);
    }
    std::sort(aliases.begin(), aliases.end());
    return aliases;
  }

 private:
  struct Registry {
    absl::Mutex mu;
    // Name -> (creator, registering source file).
    absl::node_hash_map<std::string, std::pair<Creator, std::string>> objects ABSL_GUARDED_BY(mu);
    // Alias -> name.
    absl::node_hash_map<std::string, std::string> aliases ABSL_GUARDED_BY(mu);
    // Name -> the value given at registration; kept for the registrants.
    absl::node_hash_map<std::string, Meta> metadata ABSL_GUARDED_BY(mu);
  };

  // Made once, on first use, and never destroyed: registerers of static
  // objects unregister at exit, after other statics may be gone.
  static Registry& registry() {
    static absl::once_flag once;
    static Registry* r = nullptr;
    absl::call_once(once, [] { r = new Registry(); });
    return *r;
  }

  std::string name_;
  std::string alias_;
  absl::Mutex* mu_;
};

// A registerer of a plain creating function, and creation by alias.
template <typename Product, typename Meta, typename Arg>
class FactoryRegisterer : public Registerer<Product, Meta, Arg> {
 public:
  using Function = Product* (*)(Arg);

  // A null `function` registers an empty creator, which fails when called.
  FactoryRegisterer(absl::string_view name, absl::string_view alias, absl::string_view file,
                    const Meta& meta, Function function)
      : Registerer<Product, Meta, Arg>(
            name, alias, file, meta,
            function == nullptr ? typename Registerer<Product, Meta, Arg>::Creator()
                                : typename Registerer<Product, Meta, Arg>::Creator(function)) {}

  // A new product made from a copy of `arg` by the creator of `alias`;
  // stops the process when `alias` is not registered.
  static std::unique_ptr<Product> CreateByAlias(absl::string_view alias, const Arg& arg) {
    return std::unique_ptr<Product>(Registerer<Product, Meta, Arg>::GetByAlias(alias)(Arg(arg)));
  }
};

// The creating function of a class T derived from Product and constructed
// from Arg.
template <typename Product, typename Meta, typename Arg>
struct ClassRegisterer {
  template <typename T>
  static Product* Create(Arg arg) {
    return new T(std::move(arg));
  }
};

// The static object through which a source file registers one class; the
// registration ends when the object is destroyed at exit.
template <typename R>
class RegistererWrapper {
 public:
  RegistererWrapper(absl::string_view name, absl::string_view alias, absl::string_view file,
                    const typename R::MetaType& meta, typename R::Function creator)
      : registerer_(name, alias, file, meta, creator) {}

 private:
  R registerer_;
};

}  // namespace base
}  // namespace kestrin

#endif  // TOLVA_NLP_KESTRIN_BASE_REGISTERER_H_
