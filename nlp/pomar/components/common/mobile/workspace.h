// Workspaces: per-object caches that feature functions fill while
// preprocessing an object and read while extracting its features.
//
//   // Model set-up: each function asks for its workspaces once.
//   int index = registry.Request<VectorIntWorkspace>(name());
//   // Per sentence:
//   workspaces.Reset(registry);
//   if (!workspaces.Has<VectorIntWorkspace>(index)) {
//     workspaces.Set(index, new VectorIntWorkspace(n, 5));
//   }
//   int v = workspaces.Get<VectorIntWorkspace>(index).element(i);
//
// A workspace class derives from TypedWorkspace<itself> and names itself
// with a static TypeName(). Indices come from Request on the registry the
// set was reset to; bounds are the caller's responsibility.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_WORKSPACE_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_WORKSPACE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace nlp_pomar {
namespace mobile {

// A process-wide counter from 0, one value per call (atomic).
int32_t GetFreshTypeId();

class Workspace {
 public:
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  virtual ~Workspace() = default;
};

// Gives a workspace class W its type id, drawn once on first use (safe
// also from other start-up initialisers).
template <class W>
class TypedWorkspace : public Workspace {
 public:
  static int32_t TypeId() {
    static const int32_t type_id = GetFreshTypeId();
    return type_id;
  }
};

// One int32 per token of a sentence.
class VectorIntWorkspace : public TypedWorkspace<VectorIntWorkspace> {
 public:
  explicit VectorIntWorkspace(int size) : elements_(size) {}
  VectorIntWorkspace(int size, int value) : elements_(size, value) {}
  explicit VectorIntWorkspace(const std::vector<int>& elements) : elements_(elements) {}

  static std::string TypeName() { return "Vector"; }

  int element(int i) const { return elements_[i]; }
  void set_element(int i, int value) { elements_[i] = value; }
  int size() const { return static_cast<int>(elements_.size()); }

 private:
  std::vector<int> elements_;
};

// The workspaces a model's functions asked for, by type and name.
class WorkspaceRegistry {
 public:
  // The index of the workspace of class W named `name`: the position of the
  // name among the names requested for W, appended when new.
  template <class W>
  int Request(absl::string_view name) {
    return RequestByTypeId(W::TypeId(), W::TypeName(), name);
  }

  // "\n  " + type name + " :: " + workspace name, for every type and name.
  std::string DebugString() const;

  const std::map<int32_t, std::vector<std::string>>& WorkspaceNames() const {
    return workspace_names_;
  }
  int32_t max_workspace_type_id() const { return max_type_id_; }

 private:
  int RequestByTypeId(int32_t type_id, const std::string& type_name, absl::string_view name);

  std::map<int32_t, std::string> type_names_;
  std::map<int32_t, std::vector<std::string>> workspace_names_;
  int32_t max_type_id_ = 0;
};

// The workspaces of one object, by type id and index; owns them.
class WorkspaceSet {
 public:
  WorkspaceSet() = default;
  WorkspaceSet(const WorkspaceSet&) = delete;
  WorkspaceSet& operator=(const WorkspaceSet&) = delete;
  ~WorkspaceSet() { Clear(); }

  // Deletes every workspace, then makes one empty entry per registered name.
  void Reset(const WorkspaceRegistry& registry);

  template <class W>
  bool Has(int index) const {
    const int32_t id = W::TypeId();
    return id < static_cast<int32_t>(workspaces_.size()) && workspaces_[id][index] != nullptr;
  }

  template <class W>
  const W& Get(int index) const {
    return *static_cast<const W*>(workspaces_[W::TypeId()][index]);
  }

  // Takes ownership; the entry must be empty (a replaced workspace would not
  // be deleted).
  template <class W>
  void Set(int index, W* workspace) {
    workspaces_[W::TypeId()][index] = workspace;
  }

  // The number of type slots.
  int size() const { return static_cast<int>(workspaces_.size()); }
  int size(int32_t type_id) const { return static_cast<int>(workspaces_[type_id].size()); }

 private:
  void Clear();

  std::vector<std::vector<Workspace*>> workspaces_;
};

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_WORKSPACE_H_
