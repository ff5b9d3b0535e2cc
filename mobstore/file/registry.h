// Registry: owned objects by name, filled once and then only read. The file
// storage keeps its backends and transforms in two of them.
//
//   Registry<Backend> backends;
//   absl::Status s = backends.Register("file", std::make_unique<PosixBackend>());
//   const Backend* b = backends.Get("file");
//
// A name can be registered once; an entry holding null counts as absent for
// Get() but still blocks the name. Nothing is ever removed. No lock: finish
// registering before sharing.
#ifndef TOLVA_MOBSTORE_FILE_REGISTRY_H_
#define TOLVA_MOBSTORE_FILE_REGISTRY_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"

namespace mobstore {

template <typename T>
class Registry {
 public:
  // ALREADY_EXISTS when the name is taken; `object` is then destroyed.
  absl::Status Register(absl::string_view name, std::unique_ptr<T> object) {
    auto [it, inserted] = entries_.try_emplace(name);
    if (!inserted) return AlreadyRegistered(name);
    it->second = std::move(object);
    return absl::OkStatus();
  }

  // Calls `factory` once, only when the name is free.
  absl::Status Register(absl::string_view name,
                        absl::FunctionRef<std::unique_ptr<T>()> factory) {
    if (entries_.contains(name)) return AlreadyRegistered(name);
    entries_.try_emplace(name, factory());
    return absl::OkStatus();
  }

  // Null when absent.
  T* Get(absl::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.get();
  }

  // In the map's order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& [name, object] : entries_) names.push_back(name);
    return names;
  }

 private:
  static absl::Status AlreadyRegistered(absl::string_view name) {
    return absl::AlreadyExistsError(absl::StrCat("Factory for ", name, " already registered"));
  }

  absl::flat_hash_map<std::string, std::unique_ptr<T>> entries_;
};

}  // namespace mobstore

#endif  // TOLVA_MOBSTORE_FILE_REGISTRY_H_
