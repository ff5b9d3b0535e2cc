/*
 * Hands out type ids and per-type slot indices, and sizes and frees the sets that hold workspaces.
 * A registry turns a type id and a name into an index; WorkspaceSet::Reset then builds a table
 * with one null slot for each registered name, which those indices address. Names requested after
 * a Reset have no slot until the next one.
 */
#include "nlp/pomar/components/common/mobile/workspace.h"

#include <algorithm>
#include <atomic>

namespace nlp_pomar {
namespace mobile {

int32_t GetFreshTypeId() {
  // Atomic, so threads asking at the same time get different ids.
  static std::atomic<int32_t> next_type_id{0};
  return next_type_id.fetch_add(1);
}

int WorkspaceRegistry::RequestByTypeId(int32_t type_id, const std::string& type_name,
                                       absl::string_view name) {
  max_type_id_ = std::max(max_type_id_, type_id);
  type_names_[type_id] = type_name;
  std::vector<std::string>& names = workspace_names_[type_id];
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  names.emplace_back(name);
  return static_cast<int>(names.size()) - 1;
}

std::string WorkspaceRegistry::DebugString() const {
  std::string text;
  for (const auto& [type_id, names] : workspace_names_) {
    auto type_name = type_names_.find(type_id);
    for (const std::string& name : names) {
      text += "\n  ";
      if (type_name != type_names_.end()) text += type_name->second;
      text += " :: ";
      text += name;
    }
  }
  return text;
}

void WorkspaceSet::Clear() {
  for (std::vector<Workspace*>& slots : workspaces_) {
    // Unfilled slots are null, and deleting null does nothing.
    for (Workspace* workspace : slots) delete workspace;
  }
  workspaces_.clear();
}

void WorkspaceSet::Reset(const WorkspaceRegistry& registry) {
  Clear();
  // Type ids index the outer vector directly, hence highest id + 1 entries; types without requests
  // get an empty one.
  workspaces_.resize(registry.max_workspace_type_id() + 1);
  for (const auto& [type_id, names] : registry.WorkspaceNames()) {
    workspaces_[type_id].assign(names.size(), nullptr);
  }
}

}  // namespace mobile
}  // namespace nlp_pomar
