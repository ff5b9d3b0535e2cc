/*
 * Converts the translation lattice to and from its message by extending the NLP lattice. The base
 * class handles the graph, and the four item hooks call their base version first, then treat the
 * MT payload nested in the NLP extension. The feature names travel in a graph-level extension of
 * their own. Input from outside goes through Validate before Deserialize, which stops the process
 * on a repeated key.
 */
#include "nlp/kestrin/mt/mt_graph.h"

#include "absl/container/flat_hash_set.h"
#include "absl/log/check.h"
#include "absl/strings/str_cat.h"

namespace kestrin_mt {

using kestrin_base::EdgePB;
using kestrin_base::GraphPB;
using kestrin_base::NodePB;
using kestrin_nlp::nlp_edge;
using kestrin_nlp::nlp_node;

void MT_Graph::Serialize(GraphPB* out) const {
  NLP_Graph::Serialize(out);
  MT_GraphPB* pb = out->MutableExtension(mt_graph);
  for (const auto& [fp, name] : ff_map_) {
    MT_GraphPB::Item* item = pb->add_item();
    item->set_fp(fp);
    item->set_name(name);
  }
}

void MT_Graph::Deserialize(const GraphPB& in) {
  // The type arguments make the base build MT items, so the casts in the item hooks succeed here.
  NLP_Graph::Deserialize<MT_Node, MT_Edge>(in);
  ff_map_.clear();
  for (const MT_GraphPB::Item& item : in.GetExtension(mt_graph).item()) {
    CHECK(ff_map_.emplace(item.fp(), item.name()).second);
  }
}

absl::Status MT_Graph::Validate(const GraphPB& in) {
  if (absl::Status s = kestrin_base::ValidateGraphPB(in); !s.ok()) return s;
  // Collects the keys as Deserialize would, so that a message passing here cannot trip its CHECK
  // on them.
  absl::flat_hash_set<uint64_t> fps;
  for (const MT_GraphPB::Item& item : in.GetExtension(mt_graph).item()) {
    if (!fps.insert(item.fp()).second) {
      return absl::InvalidArgumentError(
          absl::StrCat("feature key ", item.fp(), " is named twice"));
    }
  }
  return absl::OkStatus();
}

void MT_Graph::SerializeNode(const kestrin_nlp::NLP_Node& item, NodePB* out) const {
  NLP_Graph::SerializeNode(item, out);
  const auto* node = dynamic_cast<const MT_Node*>(&item);
  if (node == nullptr) return;
  // MutableExtension marks the extension as present, so it must stay behind the cast check: a
  // plain node would otherwise gain an empty MT payload.
  MT_NodePB* pb = out->MutableExtension(nlp_node)->MutableExtension(mt_node);
  for (bool covered : node->coverage) pb->add_coverage(covered);
}

void MT_Graph::SerializeEdge(const kestrin_nlp::NLP_Edge& item, EdgePB* out) const {
  NLP_Graph::SerializeEdge(item, out);
  const auto* edge = dynamic_cast<const MT_Edge*>(&item);
  if (edge == nullptr) return;
  MT_EdgePB* pb = out->MutableExtension(nlp_edge)->MutableExtension(mt_edge);
  edge->src_phrase.Serialize(pb->mutable_src_phrase());
  edge->trg_phrase.Serialize(pb->mutable_trg_phrase());
  pb->mutable_span()->set_start(edge->start);
  pb->mutable_span()->set_end(edge->end);
}

void MT_Graph::DeserializeNode(const NodePB& in, kestrin_nlp::NLP_Node* item) {
  NLP_Graph::DeserializeNode(in, item);
  auto* node = dynamic_cast<MT_Node*>(item);
  if (node == nullptr) return;
  const MT_NodePB& pb = in.GetExtension(nlp_node).GetExtension(mt_node);
  node->coverage.assign(pb.coverage().begin(), pb.coverage().end());
}

void MT_Graph::DeserializeEdge(const EdgePB& in, kestrin_nlp::NLP_Edge* item) {
  NLP_Graph::DeserializeEdge(in, item);
  auto* edge = dynamic_cast<MT_Edge*>(item);
  if (edge == nullptr) return;
  const MT_EdgePB& pb = in.GetExtension(nlp_edge).GetExtension(mt_edge);
  edge->src_phrase.Deserialize(pb.src_phrase());
  edge->trg_phrase.Deserialize(pb.trg_phrase());
  edge->start = pb.span().start();
  edge->end = pb.span().end();
  // An address has no meaning in a message, and a reused edge must not keep its old one.
  edge->chart_edge = nullptr;
}

}  // namespace kestrin_mt
