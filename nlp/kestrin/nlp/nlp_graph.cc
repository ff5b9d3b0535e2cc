/*
 * Copies an edge's features, text and both scores to and from its `nlp_edge` extension; since the
 * total travels too, a lattice read back still carries the results of its last global pass.
 */
#include "nlp/kestrin/nlp/nlp_graph.h"

namespace kestrin_nlp {

void NLP_Graph::SerializeEdge(const NLP_Edge& item, kestrin_base::EdgePB* out) const {
  NLP_EdgePB* pb = out->MutableExtension(nlp_edge);
  item.features.Serialize(pb->mutable_ff_values());
  pb->set_text(item.text);
  pb->set_score(item.score);
  pb->set_total(item.total);
}

void NLP_Graph::DeserializeEdge(const kestrin_base::EdgePB& in, NLP_Edge* item) {
  const NLP_EdgePB& pb = in.GetExtension(nlp_edge);
  item->features.Deserialize(pb.ff_values());
  item->text = pb.text();
  item->score = pb.score();
  item->total = pb.total();
}

}  // namespace kestrin_nlp
