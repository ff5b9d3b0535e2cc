// The chart's message form: the payload hooks of its graph and the
// whole-chart Serialize and Deserialize.
#include <memory>
#include <vector>

#include "absl/log/check.h"
#include "nlp/kestrin/mt/chart.h"

namespace kestrin_mt {

using kestrin_base::EdgePB;
using kestrin_base::NodePB;

// MutableExtension creates chart_node even when the hook writes nothing, so the extension is
// present on each node message.
void Chart::SerializeNode(const ChartNode& node, NodePB* pb) const {
  SerializePayload(node, pb->MutableExtension(chart_node));
}

void Chart::SerializeEdge(const ChartEdge& edge, EdgePB* pb) const {
  ChartEdgePB* out = pb->MutableExtension(chart_edge);
  // A null phrase leaves its field absent. The payload hook comes last and sees the other fields
  // already filled.
  if (edge.src_phrase != nullptr) edge.src_phrase->Serialize(out->mutable_src_phrase());
  if (edge.trg_phrase != nullptr) edge.trg_phrase->Serialize(out->mutable_trg_phrase());
  out->mutable_span()->set_begin(edge.span.begin);
  out->mutable_span()->set_end(edge.span.end);
  out->set_score(edge.score);
  SerializePayload(edge, out);
}

void Chart::DeserializeNode(const NodePB& pb, ChartNode* node) {
  DeserializePayload(pb.GetExtension(chart_node), node);
}

void Chart::DeserializeEdge(const EdgePB& pb, ChartEdge* edge) {
  const ChartEdgePB& in = pb.GetExtension(chart_edge);
  CHECK(pt_ != nullptr) << " a chart edge without a tablet";
  // The message's phrases serve only as lookup keys. The edge ends up pointing at the map keys of
  // the restored tablet, which is why Deserialize sets pt_ before it reads the graph.
  SrcPhrase src;
  src.Deserialize(in.src_phrase());
  auto kv = pt_->phrases().find(src);
  CHECK(kv != pt_->phrases().end());
  TrgPhrase trg;
  trg.Deserialize(in.trg_phrase());
  auto p = kv->second.find(trg);
  CHECK(p != kv->second.end());
  edge->src_phrase = &kv->first;
  edge->trg_phrase = &p->first;
  ReadEdge(in, edge);
}

// Shared with the pseudo edges, which skip the tablet lookup. An absent span or score reads as 0.
void Chart::ReadEdge(const ChartEdgePB& pb, ChartEdge* edge) {
  edge->span = Span{pb.span().begin(), pb.span().end()};
  edge->score = static_cast<float>(pb.score());
  DeserializePayload(pb, edge);
}

void Chart::Serialize(ChartPB* pb) const {
  pb->Clear();
  *pb->mutable_spec() = spec_;
  if (pt_ != nullptr) pt_->Serialize(pb->mutable_pt());
  SerializeEdge(initial_, pb->mutable_initial());
  SerializeEdge(final_, pb->mutable_final());
  Graph::Serialize(pb->mutable_chart());
}

void Chart::Deserialize(const ChartPB& pb) {
  spec_ = pb.spec();
  // Everything pointing into the old tablet goes before it does.
  filtered_.clear();
  Clear();
  // Holds pointers to nodes of the graph just cleared; TopoSort fills it again at the end.
  backbone_.clear();
  pt_ = pb.has_pt() ? std::make_unique<PhraseTablet>(pb.pt()) : nullptr;
  // Sized from the feature functions of the tablet just set, so it has to follow that assignment.
  SizePseudoFeatures();
  // The pseudo phrases are the chart's own, whatever the tablet holds.
  ReadEdge(pb.initial().GetExtension(chart_edge), &initial_);
  ReadEdge(pb.final().GetExtension(chart_edge), &final_);
  Graph::Deserialize<ChartNode, ChartEdge>(pb.chart());
  TopoSort(&backbone_);
}

}  // namespace kestrin_mt
