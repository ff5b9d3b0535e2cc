// The translation graph: the search lattice of the phrase-based decoder, an
// NLP lattice whose nodes carry the source coverage of a search state and
// whose edges carry the phrase pair and source span of a step, with the
// names of the sparse feature keys.
//
//   kestrin_mt::MT_Graph graph;
//   kestrin_mt::MT_Node state;
//   state.coverage = {true, false};
//   auto* a = graph.NewNode(state);
//   ...
//   kestrin_base::GraphPB pb;
//   graph.Serialize(&pb);
//   if (absl::Status s = kestrin_mt::MT_Graph::Validate(pb_from_elsewhere); s.ok())
//     copy.Deserialize(pb_from_elsewhere);
#ifndef TOLVA_NLP_KESTRIN_MT_MT_GRAPH_H_
#define TOLVA_NLP_KESTRIN_MT_MT_GRAPH_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "nlp/kestrin/mt/mt_graph.pb.h"
#include "nlp/kestrin/mt/phrase_tablet.h"
#include "nlp/kestrin/nlp/nlp_graph.h"
#include "schemas/graph.pb.h"

namespace kestrin_mt {

struct ChartEdge;

class MT_Node : public kestrin_nlp::NLP_Node {
 public:
  // Empty for the empty state and for the final node.
  std::vector<bool> coverage;
};

class MT_Edge : public kestrin_nlp::NLP_Edge {
 public:
  SrcPhrase src_phrase;
  TrgPhrase trg_phrase;
  // The source span [start, end).
  int32_t start = 0;
  int32_t end = 0;
  // The chart option the step used; not owned, and null once read back.
  const ChartEdge* chart_edge = nullptr;
};

class MT_Graph : public kestrin_nlp::NLP_Graph {
 public:
  // The lattice, then one `mt_graph` item per feature name, in key order.
  void Serialize(kestrin_base::GraphPB* out) const;
  // Replaces the content; items are MT_Node and MT_Edge. A feature key named
  // twice, like a malformed graph, stops the process: a message from
  // outside passes Validate first.
  void Deserialize(const kestrin_base::GraphPB& in);
  // OK when Deserialize can read `in` without stopping, else an
  // invalid-argument error naming the first fault.
  static absl::Status Validate(const kestrin_base::GraphPB& in);

  // Sparse feature key to feature name.
  const std::map<uint64_t, std::string>& ff_map() const { return ff_map_; }
  std::map<uint64_t, std::string>* mutable_ff_map() { return &ff_map_; }

 protected:
  // The NLP payload, then the MT payload nested in it. Items that are not
  // MT items write and read only the NLP payload.
  void SerializeNode(const kestrin_nlp::NLP_Node& item, kestrin_base::NodePB* out) const override;
  void SerializeEdge(const kestrin_nlp::NLP_Edge& item, kestrin_base::EdgePB* out) const override;
  void DeserializeNode(const kestrin_base::NodePB& in, kestrin_nlp::NLP_Node* item) override;
  void DeserializeEdge(const kestrin_base::EdgePB& in, kestrin_nlp::NLP_Edge* item) override;

 private:
  std::map<uint64_t, std::string> ff_map_;
};

}  // namespace kestrin_mt

#endif  // TOLVA_NLP_KESTRIN_MT_MT_GRAPH_H_
