// Serialized translation graphs. A message Validate refuses is refused as
// invalid; one it accepts reads without stopping, keeps every node and edge,
// and the graph read back from what it writes writes the same nodes, edges
// and feature names again (compared without the numbering, which follows
// the writing graph's collection order).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "nlp/kestrin/mt/mt_graph.h"
#include "nlp/kestrin/mt/mt_graph.pb.h"
#include "schemas/graph.pb.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

// For a message Serialize wrote (node k has id k): each node's payload, and
// each edge as its tail's, its head's and its own payload, sorted; then the
// feature names.
std::string MtGraphCanonical(const kestrin_base::GraphPB& pb) {
  std::vector<std::string> nodes;
  for (const kestrin_base::NodePB& node : pb.node()) {
    nodes.push_back(node.GetExtension(kestrin_nlp::nlp_node).SerializeAsString());
  }
  std::vector<std::string> edges;
  for (const kestrin_base::EdgePB& edge : pb.edge()) {
    const std::string payload = edge.GetExtension(kestrin_nlp::nlp_edge).SerializeAsString();
    edges.push_back(nodes[edge.tail(0)] + '\x01' + nodes[edge.head()] + '\x01' +
                    payload);
  }
  std::sort(nodes.begin(), nodes.end());
  std::sort(edges.begin(), edges.end());
  std::string out;
  for (const std::string& n : nodes) out += n + '\x02';
  for (const std::string& e : edges) out += e + '\x03';
  return out + pb.GetExtension(kestrin_mt::mt_graph).SerializeAsString();
}

}  // namespace

TOLVA_FUZZ_TARGET(mt_graph_fuzzer) {
  tolva_fuzz::QuietLogs();
  kestrin_base::GraphPB pb;
  if (!pb.ParsePartialFromArray(data, static_cast<int>(size))) return 0;

  const absl::Status status = kestrin_mt::MT_Graph::Validate(pb);
  if (!status.ok()) {
    FUZZ_CHECK(status.code() == absl::StatusCode::kInvalidArgument) << status;
    return 0;
  }
  kestrin_mt::MT_Graph graph;
  graph.Deserialize(pb);
  FUZZ_CHECK(graph.Nodes().size() == static_cast<size_t>(pb.node_size()));
  FUZZ_CHECK(graph.Edges().size() == static_cast<size_t>(pb.edge_size()));

  kestrin_base::GraphPB once;
  graph.Serialize(&once);
  FUZZ_CHECK(kestrin_mt::MT_Graph::Validate(once).ok());
  kestrin_mt::MT_Graph again;
  again.Deserialize(once);
  kestrin_base::GraphPB twice;
  again.Serialize(&twice);
  FUZZ_CHECK(MtGraphCanonical(once) == MtGraphCanonical(twice));
  for (int k = 0; k < twice.node_size(); ++k) FUZZ_CHECK(twice.node(k).id() == k);
  return 0;
}
