/*
 * Checks a graph message in two passes and returns at the first fault: node ids are marked in
 * `defined` first, so that edge ends can then be looked up there.
 */
#include "nlp/kestrin/base/graph.h"

#include <vector>

#include "absl/strings/str_cat.h"

namespace kestrin_base {

absl::Status ValidateGraphPB(const GraphPB& graph) {
  const int nodes = graph.node_size();
  // A repeated node id leaves another id's slot empty.
  std::vector<bool> defined(nodes, false);
  for (const NodePB& node : graph.node()) {
    if (node.id() < 0 || node.id() >= nodes) {
      return absl::InvalidArgumentError(
          absl::StrCat("node id ", node.id(), " outside the ", nodes, " nodes"));
    }
    defined[node.id()] = true;
  }
  auto check_node = [&](const char* role, int32_t id) {
    // The range tests must precede `defined[id]`, which would otherwise be indexed out of bounds.
    // Two nodes both numbered 0 give {true, false}, so an edge naming 1 is refused.
    if (id < 0 || id >= nodes || !defined[id]) {
      return absl::InvalidArgumentError(
          absl::StrCat("edge ", role, " ", id, " names no node of the ", nodes));
    }
    return absl::OkStatus();
  };
  for (const EdgePB& edge : graph.edge()) {
    if (edge.id() < 0 || edge.id() >= graph.edge_size()) {
      return absl::InvalidArgumentError(
          absl::StrCat("edge id ", edge.id(), " outside the ", graph.edge_size(), " edges"));
    }
    if (edge.tail_size() != 1) {
      return absl::InvalidArgumentError(
          absl::StrCat("edge ", edge.id(), " has ", edge.tail_size(), " tails, not 1"));
    }
    // `tail(0)` exists only because the tail count was tested just above.
    if (absl::Status s = check_node("tail", edge.tail(0)); !s.ok()) return s;
    if (absl::Status s = check_node("head", edge.head()); !s.ok()) return s;
  }
  return absl::OkStatus();
}

}  // namespace kestrin_base
