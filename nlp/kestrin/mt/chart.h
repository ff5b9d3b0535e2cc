// The decoding chart of one sentence: a graph whose nodes are the boundaries
// between source words and whose edges are the usable translation options
// of the sentence's phrase tablet, an edge from node j to node j + k
// standing for one target phrase of the source words j to j + k - 1. Beside
// the graph: the sentence-begin and sentence-end pseudo edges, the filtered
// options, the longest usable phrase at each word, and the reordering
// constraints (a zone per word, "rifts", and a forward-jump limit per word,
// "walls").
//
//   kestrin_mt::Chart chart(spec);            // once
//   absl::Status s = chart.Reset(tablet);     // per sentence
//   for (const auto* node : chart.Backbone()) ... node->OutEdges() ...
//   rift.Reset(chart.rift(), chart.wall());
//   kestrin_mt::ChartPB pb;
//   chart.Serialize(&pb);                     // spec, tablet, pseudo edges, graph
//
// Edges point into the chart's own tablet copy and pseudo phrases, so a
// chart stays in place and unchanged while a search uses it.
#ifndef TOLVA_NLP_KESTRIN_MT_CHART_H_
#define TOLVA_NLP_KESTRIN_MT_CHART_H_

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/types/span.h"
#include "nlp/kestrin/base/graph.h"
#include "nlp/kestrin/mt/chart.pb.h"
#include "nlp/kestrin/mt/chart_messages.pb.h"
#include "nlp/kestrin/mt/ff_spec.pb.h"
#include "nlp/kestrin/mt/phrase_tablet.h"
#include "schemas/graph.pb.h"

namespace kestrin_mt {

// Source words [begin, end).
struct Span {
  int32_t begin = 0;
  int32_t end = 0;
};

struct ChartNode {};

// One option: pointers into the chart's tablet copy or its pseudo phrases.
struct ChartEdge {
  const SrcPhrase* src_phrase = nullptr;
  const TrgPhrase* trg_phrase = nullptr;
  float score = 0;
  Span span;
};

// "SRC: <source words> TRG: <target words> SPAN: <begin> <end>".
std::ostream& operator<<(std::ostream& os, const ChartEdge& edge);

class Chart : public kestrin_base::Graph<ChartNode, ChartEdge> {
 public:
  static constexpr char kSentBeg[] = "<S>";
  static constexpr char kSentEnd[] = "</S>";

  // Empty: no tablet, no nodes. Two configs whose labels give one
  // configuration id stop the process ("duplicate key: <id>"), as does a
  // label that is not a configuration text.
  explicit Chart(const ChartSpec& spec);
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;

  // Copies (takes) the tablet and builds; the reordering lock goes back to 0.
  // An out-of-range error when the tablet's segment places a token outside
  // its tokens; the chart is then empty.
  absl::Status Reset(const PhraseTablet& pt);
  absl::Status Reset(PhraseTablet&& pt);
  absl::Status Build();
  // Zones and walls for the tablet's surface words; `surface` holds one
  // entry per backbone position but the last.
  absl::Status ReorderingConstraints(absl::Span<const std::string> surface);
  // Words at which a reordering zone starts besides those of the zone
  // tokens, one flag per surface word of the tablets to come (a shorter
  // list starts none past its end); no word moves across such a start.
  void set_zone_starts(std::vector<bool> starts) { zone_starts_ = std::move(starts); }

  // Clears `pb`, then writes the spec, the tablet (none before the first
  // Reset), the two pseudo edges and the graph through the hooks below.
  void Serialize(ChartPB* pb) const;
  // Restores the spec, the tablet (none when `pt` is absent), the pseudo
  // edges, the graph and the backbone, in the graph's topological order. The
  // pseudo edges keep the chart's own sentence-begin and sentence-end
  // phrases; a graph edge's phrases must be among the restored tablet's,
  // else the process stops. The filtered options go (they pointed into the
  // old tablet); zone tokens, phrase lengths, rifts and walls stay as they
  // were.
  void Deserialize(const ChartPB& pb);

  // Node p is position p, 0 to n.
  const std::vector<const Node*>& Backbone() const { return backbone_; }
  // The tablet's feature functions, in its order.
  const std::vector<FF>& FFs() const;

  const ChartSpec& spec() const { return spec_; }
  const ChartEdge& initial() const { return initial_; }
  const ChartEdge& final() const { return final_; }
  // Options whose target phrase is filtered, in build order; not graph edges.
  const std::vector<std::unique_ptr<ChartEdge>>& filtered() const { return filtered_; }
  // Null before the first Reset.
  const PhraseTablet* pt() const { return pt_.get(); }
  const std::map<uint32_t, std::set<std::string>>& zone_tokens() const { return zone_tokens_; }
  // Per word, the longest source phrase starting there with an unfiltered
  // target; 0 when none.
  const std::vector<int>& max_len_at() const { return max_len_at_; }
  // n + 2 entries: the sentence begin, each word, the sentence end.
  const std::vector<int>& rift() const { return rift_; }
  const std::vector<int>& wall() const { return wall_; }
  int max_phrase_len() const { return max_phrase_len_; }
  // 1 or more makes the search use a jump width of 0.
  int reordering_lock() const { return reordering_lock_; }
  void set_reordering_lock(int lock) { reordering_lock_ = lock; }

 protected:
  // The graph's payload hooks: each node carries an empty `chart_node`, each
  // edge a `chart_edge` with its phrases, span and score; then the payload
  // hooks below add what a derived chart keeps.
  void SerializeNode(const ChartNode& node, kestrin_base::NodePB* pb) const override;
  void SerializeEdge(const ChartEdge& edge, kestrin_base::EdgePB* pb) const override;
  void DeserializeNode(const kestrin_base::NodePB& pb, ChartNode* node) override;
  void DeserializeEdge(const kestrin_base::EdgePB& pb, ChartEdge* edge) override;

  // For derived charts, in extensions of the payload messages; nothing here.
  virtual void SerializePayload(const ChartNode& node, ChartNodePB* pb) const {}
  virtual void SerializePayload(const ChartEdge& edge, ChartEdgePB* pb) const {}
  virtual void DeserializePayload(const ChartNodePB& pb, ChartNode* node) {}
  virtual void DeserializePayload(const ChartEdgePB& pb, ChartEdge* edge) {}

 private:
  void ClearSentence();
  // The pseudo target phrases get a dense feature per weight of the
  // tablet's feature functions.
  void SizePseudoFeatures();
  // Span, score and payload of an edge message.
  void ReadEdge(const ChartEdgePB& pb, ChartEdge* edge);

  ChartSpec spec_;
  ChartEdge initial_;
  ChartEdge final_;
  SrcPhrase initial_src_;
  TrgPhrase initial_trg_;
  SrcPhrase final_src_;
  TrgPhrase final_trg_;
  std::vector<std::unique_ptr<ChartEdge>> filtered_;
  std::unique_ptr<PhraseTablet> pt_;
  std::map<uint32_t, std::set<std::string>> zone_tokens_;
  std::vector<bool> zone_starts_;
  std::vector<const Node*> backbone_;
  std::vector<int> max_len_at_;
  std::vector<int> rift_;
  std::vector<int> wall_;
  int max_phrase_len_ = 0;
  int reordering_lock_ = 0;
};

}  // namespace kestrin_mt

#endif  // TOLVA_NLP_KESTRIN_MT_CHART_H_
